// Key-pair contexts: binding, the key-state table, the fixed order of the
// checks, import, export, derivation and the masking of the private key.
#include <functional>

#include "gost28147.h"
#include "int256.h"
#include "random_secure.h"
#include "sign_fixture.h"

namespace {

constexpr std::uint32_t NONE = GOST_R3410_BOUND;
constexpr std::uint32_t PRIV = GOST_R3410_BOUND | GOST_R3410_HAS_PRIVATE;
constexpr std::uint32_t PUB = GOST_R3410_BOUND | GOST_R3410_HAS_PUBLIC;
constexpr std::uint32_t BOTH = PRIV | PUB;

// Every operation on a key-pair context, with its buffers; `null_buffer`
// passes null for the first required buffer instead.
struct Op {
    const char* name;
    enum Shape { init, clear, use, key_clear } shape;
    bool has_buffer;
    std::function<sultra_status(GOST_R3410*, bool null_buffer)> run;
};

std::uint8_t scratch[64];
const Bytes32 example_d = num(EXAMPLE_D);
const Bytes32 example_qx = num(EXAMPLE_QX);
const Bytes32 example_qy = num(EXAMPLE_QY);
const Bytes64 one_one = concat(num("01"), num("01"));

std::uint8_t* buf(bool null_buffer) {
    return null_buffer ? nullptr : scratch;
}

const std::vector<Op>& all_ops() {
    static const std::vector<Op> ops = {
        {"init", Op::init, false, [](GOST_R3410* c, bool) { return GOST_R3410_init(c, nullptr, nullptr); }},
        {"clear", Op::clear, false, [](GOST_R3410* c, bool) { return GOST_R3410_clear(c); }},
        {"gen_private_key", Op::use, false, [](GOST_R3410* c, bool) { return GOST_R3410_gen_private_key(c); }},
        {"set_private_key", Op::use, true,
         [](GOST_R3410* c, bool n) { return GOST_R3410_set_private_key(c, n ? nullptr : example_d.data()); }},
        {"get_private_key", Op::use, true,
         [](GOST_R3410* c, bool n) { return GOST_R3410_get_private_key(c, buf(n)); }},
        {"gen_public_key", Op::use, false, [](GOST_R3410* c, bool) { return GOST_R3410_gen_public_key(c); }},
        {"set_public_key", Op::use, true,
         [](GOST_R3410* c, bool n) {
             return GOST_R3410_set_public_key(c, n ? nullptr : example_qx.data(), example_qy.data());
         }},
        {"set_public_key y", Op::use, true,
         [](GOST_R3410* c, bool n) {
             return GOST_R3410_set_public_key(c, example_qx.data(), n ? nullptr : example_qy.data());
         }},
        {"get_public_key", Op::use, true,
         [](GOST_R3410* c, bool n) { return GOST_R3410_get_public_key(c, buf(n), scratch + 32); }},
        {"get_public_key y", Op::use, true,
         [](GOST_R3410* c, bool n) { return GOST_R3410_get_public_key(c, scratch, n ? nullptr : scratch + 32); }},
        {"sign", Op::use, true,
         [](GOST_R3410* c, bool n) { return GOST_R3410_sign(c, example_d.data(), buf(n)); }},
        {"sign digest", Op::use, true,
         [](GOST_R3410* c, bool n) { return GOST_R3410_sign(c, n ? nullptr : example_d.data(), scratch); }},
        {"verify", Op::use, true,
         [](GOST_R3410* c, bool n) { return GOST_R3410_verify(c, example_d.data(), n ? nullptr : one_one.data()); }},
        {"verify digest", Op::use, true,
         [](GOST_R3410* c, bool n) { return GOST_R3410_verify(c, n ? nullptr : example_d.data(), one_one.data()); }},
        {"clear_private_key", Op::key_clear, false,
         [](GOST_R3410* c, bool) { return GOST_R3410_clear_private_key(c); }},
        {"clear_public_key", Op::key_clear, false,
         [](GOST_R3410* c, bool) { return GOST_R3410_clear_public_key(c); }},
    };
    return ops;
}

const Op& op_named(const std::string& name) {
    for (const Op& op : all_ops())
        if (name == op.name) return op;
    throw std::runtime_error("no operation " + name);
}

void enter_state(KeyPair& kp, std::uint32_t bits) {
    if (bits & GOST_R3410_HAS_PRIVATE) {
        ASSERT_EQ(GOST_R3410_set_private_key(kp.get(), example_d.data()), STATUS_OK);
    }
    if (bits & GOST_R3410_HAS_PUBLIC) {
        ASSERT_EQ(GOST_R3410_set_public_key(kp.get(), example_qx.data(), example_qy.data()), STATUS_OK);
    }
    ASSERT_EQ(kp->flag, bits);
}

std::string bits_name(std::uint32_t bits) {
    switch (bits) {
        case NONE: return "no key";
        case PRIV: return "private";
        case PUB: return "public";
        case BOTH: return "both";
        default: return std::to_string(bits);
    }
}

Bytes32 be_of(const int256& v) {
    Bytes32 out{};
    int256_convert(out.data(), &v);
    return out;
}

}  // namespace

TEST(KeyPair, ExampleKeyGivesTheExamplePublicKeyAndReadsBack) {
    KeyPair kp;
    kp.load_example();
    Bytes32 x{}, y{};
    ASSERT_EQ(GOST_R3410_get_public_key(kp.get(), x.data(), y.data()), STATUS_OK);
    EXPECT_EQ(to_hex(x.data(), 32), to_hex(example_qx.data(), 32));
    EXPECT_EQ(to_hex(y.data(), 32), to_hex(example_qy.data(), 32));
    EXPECT_EQ(kp.private_key(), example_d);
    EXPECT_EQ(kp->flag, BOTH);
}

TEST(KeyPair, KeyStateTable) {
    struct Row {
        const char* op;
        // Status and resulting state from no key, private, public, both.
        std::array<std::pair<sultra_status, std::uint32_t>, 4> from;
    };
    const std::pair<sultra_status, std::uint32_t> k3 = {STATUS_KEY_ABSENT, 0}, k4 = {STATUS_KEY_PRESENT, 0};
    const Row rows[] = {
        {"gen_private_key", {{{0, PRIV}, k4, k4, k4}}},
        {"set_private_key", {{{0, PRIV}, k4, k4, k4}}},
        {"gen_public_key", {{k3, {0, BOTH}, k4, k4}}},
        {"set_public_key", {{{0, PUB}, {0, BOTH}, k4, k4}}},
        {"get_private_key", {{k3, {0, PRIV}, k3, {0, BOTH}}}},
        {"get_public_key", {{k3, k3, {0, PUB}, {0, BOTH}}}},
        {"sign", {{k3, {0, PRIV}, k3, {0, BOTH}}}},
        {"verify", {{k3, k3, {STATUS_SIGNATURE_MISMATCH, PUB}, {STATUS_SIGNATURE_MISMATCH, BOTH}}}},
        {"clear_private_key", {{{0, NONE}, {0, NONE}, {0, PUB}, {0, PUB}}}},
        {"clear_public_key", {{{0, NONE}, {0, PRIV}, {0, NONE}, {0, PRIV}}}},
        {"init", {{{1, NONE}, {1, PRIV}, {1, PUB}, {1, BOTH}}}},
    };
    const std::uint32_t states[] = {NONE, PRIV, PUB, BOTH};
    for (const Row& row : rows) {
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(std::string(row.op) + " from " + bits_name(states[i]));
            KeyPair kp;
            enter_state(kp, states[i]);
            const std::vector<std::uint8_t> before = kp.bytes();
            const auto [status, to] = row.from[i];
            EXPECT_EQ(op_named(row.op).run(kp.get(), false), status);
            if (status == STATUS_KEY_ABSENT || status == STATUS_KEY_PRESENT || status == 1) {
                EXPECT_EQ(kp.bytes(), before) << "a failing operation changed the context";
            } else {
                EXPECT_EQ(kp->flag, to);
            }
        }
    }
}

// The order of the checks: arguments, tag, binding, then the operation.
TEST(KeyPair, FailureOrderForEveryOperation) {
    enum Setup { fresh, below_family, above_family, family_first, family_last, params_tag, cleared, bits_unbound,
                 params_cleared };
    struct Case {
        const char* name;
        Setup setup;
        // Expected for init, clear, use and key clear.
        sultra_status init, clear, use, key_clear;
    };
    const Case cases[] = {
        {"fresh memory", fresh, 0, 0, 14, 14},
        {"first word 0x6ABCDEEF", below_family, 0, 0, 14, 14},
        {"first word 0x6ABCDF00", above_family, 0, 0, 14, 14},
        {"first word 0x6ABCDEF0", family_first, 14, 14, 14, 14},
        {"first word 0x6ABCDEFF", family_last, 14, 14, 14, 14},
        {"a parameters context's tag", params_tag, 14, 14, 14, 14},
        {"cleared", cleared, 0, 0, 2, 2},
        {"key bits without bit 0", bits_unbound, 0, 0, 2, 2},
        {"parameters cleared after binding", params_cleared, 1, 0, 2, 0},
    };
    for (const Case& c : cases) {
        for (const Op& op : all_ops()) {
            SCOPED_TRACE(std::string(c.name) + ": " + op.name);
            auto params = make_params(EXAMPLE_P, EXAMPLE_Q, "07",
                                      "5FBFF498AA938CE739B8E022FBAFEF40563F6E6A3472FC2A514C0CE9DAE23B7E", "02",
                                      "08E2A8A0E65147D4BD6316030E16D19C85C97F0A9CA267122B96ABBCEA7E8FC8");
            auto ctx = std::make_unique<GOST_R3410>();
            switch (c.setup) {
                case fresh: break;
                case below_family: ctx->tag = 0x6ABCDEEFu; break;
                case above_family: ctx->tag = 0x6ABCDF00u; break;
                case family_first: ctx->tag = 0x6ABCDEF0u; break;
                case family_last: ctx->tag = 0x6ABCDEFFu; break;
                case params_tag: ctx->tag = GOST_R3410_PARAMS_TAG; ctx->flag = 1; break;
                case cleared: ASSERT_EQ(GOST_R3410_clear(ctx.get()), STATUS_OK); break;
                case bits_unbound:
                case params_cleared:
                    ASSERT_EQ(GOST_R3410_init(ctx.get(), params.get(), nullptr), STATUS_OK);
                    ASSERT_EQ(GOST_R3410_set_private_key(ctx.get(), example_d.data()), STATUS_OK);
                    ASSERT_EQ(GOST_R3410_gen_public_key(ctx.get()), STATUS_OK);
                    if (c.setup == bits_unbound) ctx->flag = PRIV & ~GOST_R3410_BOUND;
                    else ASSERT_EQ(GOST_R3410_params_clear(params.get()), STATUS_OK);
                    break;
            }
            const sultra_status expected = op.shape == Op::init    ? c.init
                                           : op.shape == Op::clear ? c.clear
                                           : op.shape == Op::use   ? c.use
                                                                   : c.key_clear;
            // Arguments come first: null beats every other failure.
            EXPECT_EQ(op.run(nullptr, false), STATUS_BAD_ARGUMENT);
            if (op.has_buffer) {
                const auto before = std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(ctx.get()),
                                                              reinterpret_cast<std::uint8_t*>(ctx.get() + 1));
                EXPECT_EQ(op.run(ctx.get(), true), STATUS_BAD_ARGUMENT);
                EXPECT_EQ(0, std::memcmp(before.data(), ctx.get(), sizeof(GOST_R3410)));
            }
            const auto before = std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(ctx.get()),
                                                          reinterpret_cast<std::uint8_t*>(ctx.get() + 1));
            EXPECT_EQ(op.run(ctx.get(), false), expected);
            if (expected == STATUS_WRONG_CONTEXT || expected == STATUS_NOT_INITIALIZED || expected == 1) {
                EXPECT_EQ(0, std::memcmp(before.data(), ctx.get(), sizeof(GOST_R3410))) << "context changed";
            }
        }
    }
}

TEST(KeyPair, InitBindsAndRecords) {
    Random_State random = crafted_random_state();
    KeyPair first;
    auto second = std::make_unique<GOST_R3410>();
    // A first word outside the family is fresh memory and is taken over.
    second->tag = 0x12345678u;
    second->key_a[3] = 77;
    ASSERT_EQ(GOST_R3410_init(second.get(), nullptr, &random), STATUS_OK);
    const GOST_R3410_Params* built = nullptr;
    ASSERT_EQ(GOST_R3410_default_params(&built), STATUS_OK);
    EXPECT_EQ(first->params, built);
    EXPECT_EQ(second->params, built) << "the default curve context is built once and shared";
    EXPECT_EQ(second->tag, GOST_R3410_TAG);
    EXPECT_EQ(second->flag, NONE);
    EXPECT_EQ(second->random, &random);
    EXPECT_EQ(second->key_a[3], 0u);

    // A 0 random handle stays 0.
    auto third = std::make_unique<GOST_R3410>();
    ASSERT_EQ(GOST_R3410_init(third.get(), built, nullptr), STATUS_OK);
    EXPECT_EQ(third->random, nullptr);
}

TEST(KeyPair, InitRefusesParametersThatAreNotReady) {
    auto params = make_cryptopro_a();
    ASSERT_EQ(GOST_R3410_params_clear(params.get()), STATUS_OK);
    auto ctx = std::make_unique<GOST_R3410>();
    EXPECT_EQ(GOST_R3410_init(ctx.get(), params.get(), nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(ctx->tag, GOST_R3410_TAG) << "a fresh block is left cleared";
    EXPECT_EQ(ctx->flag, 0u);
    EXPECT_EQ(ctx->params, nullptr);

    // Another kind passed as the parameters context.
    KeyPair other;
    EXPECT_EQ(GOST_R3410_init(ctx.get(), reinterpret_cast<const GOST_R3410_Params*>(other.get()), nullptr),
              STATUS_BAD_ARGUMENT);
    // Clear, then init with good parameters succeeds.
    ASSERT_EQ(GOST_R3410_params_clear(params.get()), STATUS_OK);
    auto good = make_cryptopro_a();
    EXPECT_EQ(GOST_R3410_init(ctx.get(), good.get(), nullptr), STATUS_OK);
}

TEST(KeyPair, ImportReducesModuloQ) {
    const Bytes32 q = num(EXAMPLE_Q);
    const Bytes32 q_minus_1 = odd_minus_one(q);
    struct Case {
        const char* name;
        Bytes32 key;
        Bytes32 expected;
    };
    Bytes32 all_ones;
    all_ones.fill(0xFF);
    // 2^256 - 1 - q, since q < 2^256 - 1 < 2q.
    Bytes32 ones_minus_q{};
    {
        int256 a, b;
        int256_convert(&a, all_ones.data());
        int256_convert(&b, q.data());
        int256_reduce(&a, &b);
        int256_convert(ones_minus_q.data(), &a);
    }
    const Case cases[] = {
        {"q + 5", add_be(q, num("05")), num("05")},
        {"q", q, Bytes32{}},
        {"q - 1", q_minus_1, q_minus_1},
        {"2^256 - 1", all_ones, ones_minus_q},
        {"zero", Bytes32{}, Bytes32{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyPair kp;
        ASSERT_EQ(GOST_R3410_set_private_key(kp.get(), c.key.data()), STATUS_OK);
        EXPECT_EQ(to_hex(kp.private_key().data(), 32), to_hex(c.expected.data(), 32));
    }
}

TEST(KeyPair, ExportIsStableWhileTheSharesMove) {
    KeyPair kp;
    ASSERT_EQ(GOST_R3410_set_private_key(kp.get(), example_d.data()), STATUS_OK);
    std::uint32_t shares[16];
    std::memcpy(shares, kp->key_a, sizeof shares);
    // Neither share holds the key itself.
    int256 d;
    int256_convert(&d, example_d.data());
    EXPECT_NE(0, std::memcmp(kp->key_a, d.w, 32));
    EXPECT_NE(0, std::memcmp(kp->key_b, d.w, 32));
    const Bytes32 first = kp.private_key();
    EXPECT_NE(0, std::memcmp(shares, kp->key_a, sizeof shares));
    std::memcpy(shares, kp->key_a, sizeof shares);
    const Bytes32 second = kp.private_key();
    EXPECT_NE(0, std::memcmp(shares, kp->key_a, sizeof shares));
    EXPECT_EQ(first, example_d);
    EXPECT_EQ(second, example_d);
}

TEST(KeyPair, RefreshMovesPlainRandomWordsFromBToA) {
    Random_State random = crafted_random_state();
    Random_State copy = random;
    std::uint8_t r[32];
    Random(&copy, r, 32);
    std::uint32_t a[8], b[8];
    for (std::uint32_t i = 0; i < 8; ++i) {
        a[i] = 0x01020304u * (i + 1);
        b[i] = 0xA0B0C0D0u + i;
    }
    std::uint32_t a0[8], b0[8];
    std::memcpy(a0, a, 32);
    std::memcpy(b0, b, 32);
    GOST_R3410_key_refresh(&random, a, b);
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t w = sultra_load_le32(r + 4 * i);
        EXPECT_EQ(a[i], a0[i] + w) << i;
        EXPECT_EQ(b[i], b0[i] - w) << i;
    }
    EXPECT_EQ(0, std::memcmp(random.lanes, copy.lanes, sizeof random.lanes));
}

TEST(KeyPair, GenerationDrawsSecureThenPlainBytes) {
    KeyPair kp;
    const Random_State before = *kp.random;
    Random_State copy = before;
    std::uint8_t drawn[32];
    Random_Secure(&copy, drawn, 32);
    int256 expected;
    for (int i = 0; i < 8; ++i) expected.w[i] = sultra_load_le32(drawn + 4 * i);
    int256_reduce(&expected, &kp->params->q.n);

    ASSERT_EQ(GOST_R3410_gen_private_key(kp.get()), STATUS_OK);
    // 16 + 2 * 4 steps of Random_Secure, then 8 of the refresh's Random.
    EXPECT_EQ(steps_between(before, *kp.random), 32);
    Random_State after_secure = before;
    for (int i = 0; i < 24; ++i) Random_step(&after_secure);
    std::uint8_t refresh[32];
    Random(&after_secure, refresh, 32);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(kp->key_b[i], 0u - sultra_load_le32(refresh + 4 * i)) << i;
    EXPECT_EQ(kp->flag, PRIV);
    EXPECT_EQ(kp.private_key(), be_of(expected));
}

TEST(KeyPair, ZeroPrivateKeyIsHeldButGivesNoPublicKey) {
    for (const Bytes32& key : {Bytes32{}, num(EXAMPLE_Q)}) {
        KeyPair kp;
        ASSERT_EQ(GOST_R3410_set_private_key(kp.get(), key.data()), STATUS_OK);
        const std::vector<std::uint8_t> before = kp.bytes();
        EXPECT_EQ(GOST_R3410_gen_public_key(kp.get()), STATUS_BAD_ARGUMENT);
        EXPECT_EQ(kp.bytes(), before);
        EXPECT_EQ(kp.private_key(), Bytes32{});
    }
}

TEST(KeyPair, ImportedPublicKeyIsNeitherValidatedNorReducedAndLeavesThePrivateKey) {
    KeyPair kp;
    ASSERT_EQ(GOST_R3410_set_private_key(kp.get(), example_d.data()), STATUS_OK);
    std::uint32_t shares[16];
    std::memcpy(shares, kp->key_a, sizeof shares);
    // x = p + 2 is not reduced at import; export reduces it. (2, 3) is not on the curve.
    const Bytes32 x = add_be(num(EXAMPLE_P), num("02")), y = num("03");
    ASSERT_EQ(GOST_R3410_set_public_key(kp.get(), x.data(), y.data()), STATUS_OK);
    EXPECT_EQ(0, std::memcmp(shares, kp->key_a, sizeof shares)) << "a public import refreshes nothing";
    Bytes32 gx{}, gy{};
    ASSERT_EQ(GOST_R3410_get_public_key(kp.get(), gx.data(), gy.data()), STATUS_OK);
    EXPECT_EQ(gx, num("02"));
    EXPECT_EQ(gy, y);
}

TEST(KeyPair, ClearsWipeTheSharesAndKeepTheTable) {
    KeyPair kp;
    kp.load_example();
    const EC_Point entry = kp->public_table[5];
    ASSERT_EQ(GOST_R3410_clear_private_key(kp.get()), STATUS_OK);
    EXPECT_EQ(kp->flag, PUB);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(kp->key_a[i] | kp->key_b[i], 0u);

    ASSERT_EQ(GOST_R3410_set_private_key(kp.get(), example_d.data()), STATUS_KEY_PRESENT);
    ASSERT_EQ(GOST_R3410_clear_public_key(kp.get()), STATUS_OK);
    EXPECT_EQ(0, std::memcmp(&entry, &kp->public_table[5], sizeof entry)) << "the public table is not wiped";
    ASSERT_EQ(GOST_R3410_set_private_key(kp.get(), example_d.data()), STATUS_OK);

    ASSERT_EQ(GOST_R3410_clear(kp.get()), STATUS_OK);
    EXPECT_EQ(kp->tag, GOST_R3410_TAG);
    EXPECT_EQ(kp->flag, 0u);
    EXPECT_EQ(kp->random, nullptr);
    EXPECT_EQ(kp->params, nullptr);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(kp->key_a[i] | kp->key_b[i], 0u);
    EXPECT_EQ(0, std::memcmp(&entry, &kp->public_table[5], sizeof entry));
}
