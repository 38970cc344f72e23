// Key-pair contexts on arbitrary curve parameters: six 32-byte numbers from
// the input set the curve, then a fuzz-chosen sequence of key, signing,
// verification and clear calls runs against a model of the context's state.
// Every call's status must be one its shape allows, a failing call must
// leave the context, the random state and its outputs untouched, and the
// generator must advance exactly by the draws of the successful calls.
//
// Input: p q a b x y (6 x 32 bytes), 8 random lanes (32 bytes), then
// operations, one selector byte each followed by its arguments.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>

#include "test_support.h"
// The reference arithmetic is the unit-tested model; its bit loops and
// comparisons give libFuzzer nothing to steer by and were an eighth of the
// target's time, so they are built without coverage instrumentation. Its
// own includes come first, so that the attribute reaches its functions only.
#pragma clang attribute push(__attribute__((no_sanitize("coverage"))), apply_to = function)
#include "bignum_reference.h"
#pragma clang attribute pop
#include "keys.h"
#include "params.h"
#include "random.h"
#include "random_secure.h"
#include "sign.h"
#include "sultra_contexts.h"
#include "sultra_status.h"

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    bool more() const { return pos < size; }
    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
    // n bytes into out, zero-padded past the end.
    void bytes(std::uint8_t* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) out[i] = byte();
    }
};

[[noreturn]] void fail(const char* what, int op, int got, int want) {
    std::fprintf(stderr, "curve: %s (op %d): status %d, expected %d\n", what, op, got, want);
    std::abort();
}

void check(bool ok, const char* what, int op) {
    if (!ok) fail(what, op, -1, -1);
}

void expect(sultra_status got, sultra_status want, const char* what, int op) {
    if (got != want) fail(what, op, got, want);
}

// Big-endian bytes <-> words, independent of the library's conversion.
int256 from_be(const std::uint8_t* b) {
    int256 v{};
    for (int i = 0; i < 32; ++i) v.w[(31 - i) / 4] |= std::uint32_t{b[i]} << (8 * ((31 - i) % 4));
    return v;
}

void to_be(std::uint8_t* b, const int256& v) {
    for (int i = 0; i < 32; ++i) b[i] = static_cast<std::uint8_t>(v.w[(31 - i) / 4] >> (8 * ((31 - i) % 4)));
}

bool is_zero(const int256& v) { return ref::eq(v, int256{}); }

int256 one() {
    int256 v{};
    v.w[0] = 1;
    return v;
}

// The curves known to have a prime p and a base point of prime order q.
const char* const KNOWN[][6] = {
    {"8000000000000000000000000000000000000000000000000000000000000431",
     "8000000000000000000000000000000150FE8A1892976154C59CFC193ACCF5B3",
     "0000000000000000000000000000000000000000000000000000000000000007",
     "5FBFF498AA938CE739B8E022FBAFEF40563F6E6A3472FC2A514C0CE9DAE23B7E",
     "0000000000000000000000000000000000000000000000000000000000000002",
     "08E2A8A0E65147D4BD6316030E16D19C85C97F0A9CA267122B96ABBCEA7E8FC8"},
    {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFD97",
     "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF6C611070995AD10045841B09B761B893",
     "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFD94",
     "00000000000000000000000000000000000000000000000000000000000000A6",
     "0000000000000000000000000000000000000000000000000000000000000001",
     "8D91E471E0989CDA27DF505A453F2B7635294F2DDF23E3B122ACC99C9E9F1E14"},
    {"8000000000000000000000000000000000000000000000000000000000000C99",
     "800000000000000000000000000000015F700CFFF1A624E5E497161BCC8A198F",
     "8000000000000000000000000000000000000000000000000000000000000C96",
     "3E1AF419A269A5F866A7D3C25C3DF80AE979259373FF2B182F49D4CE7E1BBC8B",
     "0000000000000000000000000000000000000000000000000000000000000001",
     "3FA8124359F96680B83D1C3EB2C070E5C545C9858D03ECFB744BF8D717717EFC"},
    {"9B9F605F5A858107AB1EC85E6B41C8AACF846E86789051D37998F7B9022D759B",
     "9B9F605F5A858107AB1EC85E6B41C8AA582CA3511EDDFB74F02F3A6598980BB9",
     "9B9F605F5A858107AB1EC85E6B41C8AACF846E86789051D37998F7B9022D7598",
     "000000000000000000000000000000000000000000000000000000000000805A",
     "0000000000000000000000000000000000000000000000000000000000000000",
     "41ECE55743711A8C3CBF3783CD08C0EE4D4DC440D4641A8F366E550DFDB3BB67"},
};

constexpr int KNOWN_COUNT = sizeof KNOWN / sizeof KNOWN[0];

// KNOWN as the 192 parameter bytes of each curve, converted once.
const std::uint8_t* known_bytes(int i) {
    static const auto bytes = [] {
        struct Table {
            std::uint8_t b[KNOWN_COUNT][192];
        } t{};
        for (int c = 0; c < KNOWN_COUNT; ++c)
            for (int j = 0; j < 6; ++j) to_be(t.b[c] + 32 * j, ref::from_hex(KNOWN[c][j]));
        return t;
    }();
    return bytes.b[i];
}

bool known_curve(const std::uint8_t* numbers) {
    for (int c = 0; c < KNOWN_COUNT; ++c)
        if (std::memcmp(known_bytes(c), numbers, 192) == 0) return true;
    return false;
}

// The curve a context is bound to, as plain numbers.
struct Curve {
    int256 p, q, a, b, x, y;
    bool known;  // prime p, base point of prime order q
};

Curve curve_of(const std::uint8_t* numbers) {
    Curve c{from_be(numbers),       from_be(numbers + 32),  from_be(numbers + 64),
            from_be(numbers + 96),  from_be(numbers + 128), from_be(numbers + 160), false};
    c.known = known_curve(numbers);
    return c;
}

bool on_curve(const Curve& c, const int256& x, const int256& y) {
    const int256 lhs = ref::mul_mod(y, y, c.p);
    const int256 x3 = ref::mul_mod(ref::mul_mod(x, x, c.p), x, c.p);
    const int256 rhs = ref::add_mod(ref::add_mod(x3, ref::mul_mod(c.a, x, c.p), c.p), c.b, c.p);
    return ref::eq(lhs, rhs);
}

// e as verification and signing form it.
int256 digest_value(const std::uint8_t* digest, const int256& q) {
    int256 e = ref::mod(from_be(digest), q);
    return is_zero(e) ? one() : e;
}

// On a sound curve an attempt with k != 0 still fails when r = x(k P) mod q
// or s = r d + k e mod q is 0: k = +-1 on a curve whose base point has
// x = 0 (CryptoPro-C) gives r = 0. Whether nonce k gives a signature, by the
// reference arithmetic (k = +-1 without the slow multiplication).
bool attempt_signs(const Curve& c, const int256& k, const int256& d, const int256& e) {
    int256 minus_one = c.q;
    ref::sub(minus_one, one());
    int256 x;
    if (ref::eq(k, one()) || ref::eq(k, minus_one)) {
        x = c.x;
    } else {
        const ref::Affine point = ref::mul(ref::Curve{c.p, c.a}, k, ref::Affine{c.x, c.y});
        if (point.infinity) return false;
        x = point.x;
    }
    const int256 r = ref::mod(x, c.q);
    if (is_zero(r)) return false;
    return !is_zero(ref::add_mod(ref::mul_mod(r, d, c.q), ref::mul_mod(k, e, c.q), c.q));
}

// The status verification must give before any arithmetic, or -1 when the
// signature is in range and only 0 or 5 are possible.
int range_status(const std::uint8_t* signature, const int256& q) {
    const int256 r = from_be(signature), s = from_be(signature + 32);
    if (ref::cmp(r, q) >= 0) return STATUS_SIGNATURE_R_RANGE;
    if (is_zero(r)) return STATUS_SIGNATURE_R_ZERO;
    if (ref::cmp(s, q) >= 0) return STATUS_SIGNATURE_S_RANGE;
    if (is_zero(s)) return STATUS_SIGNATURE_S_ZERO;
    return -1;
}

struct Snapshot {
    GOST_R3410 ctx;
    Random_State random;
};

// What the context should hold.
struct Model {
    bool tagged = false;     // the first word is the key-pair tag (not fresh memory)
    bool bound = false;
    const GOST_R3410_Params* params = nullptr;
    const Curve* curve = nullptr;
    bool has_private = false;
    bool has_public = false;
    int256 d{};
    int epoch = 0;           // changes whenever d does
    int public_epoch = -1;   // epoch of the d the public key was derived from
    bool public_set = false; // public key given as coordinates
    int256 set_x{}, set_y{};
    bool have_last = false;  // a signature made on this context
    int last_epoch = -1;
    std::uint8_t last_digest[32]{};
    std::uint8_t last_signature[64]{};
};

GOST_R3410_Params* new_params() {
    void* memory = ::operator new(sizeof(GOST_R3410_Params));
    std::memset(memory, 0, sizeof(GOST_R3410_Params));
    return static_cast<GOST_R3410_Params*>(memory);
}

// Setting a curve costs a table build (and a comb on the comb curves),
// far more than the operations after it, so built contexts are kept, keyed
// by the 192 parameter bytes. An entry is what params_clear and params_set
// on these bytes leave, and it is checked to be exactly that again after
// every input (the flag apart, which the input may clear): no call may
// write into the curve data, and a later params_set of the same numbers
// must rebuild the same bytes.
struct CachedParams {
    bool used = false;
    std::uint8_t numbers[192];
    GOST_R3410_Params* params = nullptr;  // handed to the calls
    GOST_R3410_Params* built = nullptr;   // as params_set left it
};

constexpr int PARAMS_CACHE = 4;

// What every build starts from: a context that held a comb curve and was
// cleared, so that each build overwrites the same stale tables (a set that
// misses a field shows) whatever the cache held before.
const GOST_R3410_Params& stale_params() {
    static const GOST_R3410_Params* stale = [] {
        GOST_R3410_Params* params = new_params();
        const std::uint8_t* n = known_bytes(1);
        if (GOST_R3410_params_set(params, n, n + 32, n + 64, n + 96, n + 128, n + 160) != STATUS_OK ||
            params->comb_ready != 1 || GOST_R3410_params_clear(params) != STATUS_OK)
            std::abort();
        return params;
    }();
    return *stale;
}

CachedParams& cached_params(const std::uint8_t* numbers, bool& fresh) {
    static CachedParams cache[PARAMS_CACHE];
    static int next = 0;
    for (auto& entry : cache)
        if (entry.used && std::memcmp(entry.numbers, numbers, 192) == 0) {
            fresh = false;
            return entry;
        }
    CachedParams& entry = cache[next];
    next = (next + 1) % PARAMS_CACHE;
    if (entry.params == nullptr) {
        entry.params = new_params();
        entry.built = new_params();
    }
    std::memcpy(entry.params, &stale_params(), sizeof(GOST_R3410_Params));
    entry.used = false;  // until built and checked
    std::memcpy(entry.numbers, numbers, 192);
    fresh = true;
    return entry;
}

// After an input: the curve data as built, and the flag back as built.
void settle_params(CachedParams& entry) {
    constexpr std::size_t flag_end = offsetof(GOST_R3410_Params, flag) + sizeof(std::uint32_t);
    const auto* got = reinterpret_cast<const std::uint8_t*>(entry.params);
    const auto* want = reinterpret_cast<const std::uint8_t*>(entry.built);
    check(entry.params->tag == entry.built->tag &&
              std::memcmp(got + flag_end, want + flag_end, sizeof(GOST_R3410_Params) - flag_end) == 0,
          "curve data changed by the input's calls", -1);
    check(entry.params->flag == 0 || entry.params->flag == entry.built->flag, "params flag", -1);
    entry.params->flag = entry.built->flag;
}

const Curve& example_curve() {
    static const Curve c = [] {
        std::uint8_t numbers[192];
        const std::uint8_t* parts[6] = {GOST_R3410_EXAMPLE_P, GOST_R3410_EXAMPLE_Q, GOST_R3410_EXAMPLE_A,
                                        GOST_R3410_EXAMPLE_B, GOST_R3410_EXAMPLE_X, GOST_R3410_EXAMPLE_Y};
        for (int i = 0; i < 6; ++i) std::memcpy(numbers + 32 * i, parts[i], 32);
        return curve_of(numbers);
    }();
    return c;
}

bool usable_modulus(const int256& n) { return (n.w[0] & 1u) != 0 && (n.w[7] >> 31) != 0; }

enum Op {
    OP_INIT,
    OP_INIT_DEFAULT,
    OP_GEN_PRIVATE,
    OP_SET_PRIVATE,
    OP_GET_PRIVATE,
    OP_GEN_PUBLIC,
    OP_SET_PUBLIC,
    OP_GET_PUBLIC,
    OP_VERIFY,
    OP_SIGN,
    OP_CLEAR_PUBLIC,
    OP_CLEAR_PRIVATE,
    OP_CLEAR,
    OP_PARAMS_CLEAR,
    OP_PARAMS_SET,
    OP_NULL_ARGUMENT,
    OP_COUNT
};

constexpr int MAX_OPS = 16;
constexpr int MAX_PARAMS_SETS = 2;  // each costs a table build

// The status shared by every key operation before its own key tests.
sultra_status use_status(const Model& m, bool need_params = true) {
    if (!m.tagged) return STATUS_WRONG_CONTEXT;
    if (!m.bound) return STATUS_NOT_INITIALIZED;
    if (need_params && m.params->flag == 0) return STATUS_NOT_INITIALIZED;
    return STATUS_OK;
}

void wipe_keys(Model& m) {
    m.has_private = false;
    m.d = int256{};
    ++m.epoch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 192 + 32) return -1;
    if (size > 4096) size = 4096;
    Reader in{data, size};
    std::uint8_t numbers[192];
    in.bytes(numbers, sizeof numbers);
    const Curve curve = curve_of(numbers);
    const std::uint8_t* p = numbers;
    const std::uint8_t* q = numbers + 32;
    const std::uint8_t *a = numbers + 64, *b = numbers + 96, *x = numbers + 128, *y = numbers + 160;

    const bool usable = usable_modulus(curve.p) && usable_modulus(curve.q);
    bool fresh = false;
    CachedParams& entry = cached_params(numbers, fresh);
    GOST_R3410_Params* params = entry.params;
    if (fresh) {
        expect(GOST_R3410_params_clear(params), STATUS_OK, "params_clear", -1);
        expect(GOST_R3410_params_set(params, p, q, a, b, x, y), usable ? STATUS_OK : STATUS_BAD_ARGUMENT,
               "params_set", -1);
        check(params->tag == GOST_R3410_PARAMS_TAG && params->flag == (usable ? 1u : 0u), "params state", -1);
        // The comb is built for the two comb curves only, over whatever the
        // context held before.
        const bool comb =
            std::memcmp(numbers, known_bytes(0), 192) == 0 || std::memcmp(numbers, known_bytes(1), 192) == 0;
        check(!usable || params->comb_ready == (comb ? 1u : 0u), "comb_ready", -1);
        if (usable) {
            std::uint8_t got[6][32];
            expect(GOST_R3410_params_get(params, got[0], got[1], got[2], got[3], got[4], got[5]), STATUS_OK,
                   "params_get", -1);
            const int256 want[6] = {curve.p, curve.q, ref::mod(curve.a, curve.p), ref::mod(curve.b, curve.p),
                                    ref::mod(from_be(x), curve.p), ref::mod(from_be(y), curve.p)};
            for (int i = 0; i < 6; ++i) check(ref::eq(from_be(got[i]), want[i]), "params_get value", -1);
        }
        std::memcpy(entry.built, params, sizeof(GOST_R3410_Params));
        entry.used = true;
    }
    int params_sets = 1;

    Random_State random{};
    for (auto& lane : random.lanes) {
        std::uint8_t w[4];
        in.bytes(w, 4);
        lane = std::uint32_t{w[0]} | std::uint32_t{w[1]} << 8 | std::uint32_t{w[2]} << 16 | std::uint32_t{w[3]} << 24;
    }
    random.seeded = 1;
    Random_State shadow = random;  // advanced by the draws the model expects

    GOST_R3410 ctx;
    std::memset(&ctx, 0, sizeof ctx);  // fresh memory: not a family tag
    Model m;

    for (int op_index = 0; op_index < MAX_OPS && in.more(); ++op_index) {
        const int op = in.byte() % OP_COUNT;
        Snapshot before;
        std::memcpy(&before.ctx, &ctx, sizeof ctx);
        before.random = random;
        sultra_status status = STATUS_OK;
        sultra_status want = STATUS_OK;
        bool read_only = false;  // the call must not touch the context even on success

        switch (op) {
        case OP_INIT:
        case OP_INIT_DEFAULT: {
            const GOST_R3410_Params* chosen = op == OP_INIT ? params : nullptr;
            status = GOST_R3410_init(&ctx, chosen, &random);
            if (m.bound) want = STATUS_ALREADY_INITIALIZED;
            else if (chosen != nullptr && chosen->flag == 0) want = STATUS_BAD_ARGUMENT;
            expect(status, want, "init", op);
            m.tagged = true;
            if (status == STATUS_OK) {
                const GOST_R3410_Params* bound_to = nullptr;
                if (chosen == nullptr) expect(GOST_R3410_default_params(&bound_to), STATUS_OK, "default", op);
                else bound_to = chosen;
                check(ctx.params == bound_to && ctx.random == &random, "init binding", op);
                m.bound = true;
                m.params = bound_to;
                m.curve = chosen == nullptr ? &example_curve() : &curve;
                m.has_public = false;
                m.public_epoch = -1;
                m.public_set = false;
                m.have_last = false;
                wipe_keys(m);
            } else if (status == STATUS_BAD_ARGUMENT) {
                // Fresh memory is taken over, so the context is left cleared.
                check(ctx.tag == GOST_R3410_TAG && ctx.flag == 0 && ctx.params == nullptr && ctx.random == nullptr,
                      "init refused: not cleared", op);
                std::memcpy(&before.ctx, &ctx, sizeof ctx);
            }
            break;
        }
        case OP_GEN_PRIVATE: {
            status = GOST_R3410_gen_private_key(&ctx);
            want = use_status(m);
            if (want == STATUS_OK && (m.has_private || m.has_public)) want = STATUS_KEY_PRESENT;
            expect(status, want, "gen_private_key", op);
            if (status == STATUS_OK) {
                std::uint8_t bytes[32];
                Random_Secure(&shadow, bytes, 32);
                int256 d{};
                for (int i = 0; i < 8; ++i)
                    d.w[i] = std::uint32_t{bytes[4 * i]} | std::uint32_t{bytes[4 * i + 1]} << 8 |
                             std::uint32_t{bytes[4 * i + 2]} << 16 | std::uint32_t{bytes[4 * i + 3]} << 24;
                Random(&shadow, bytes, 32);
                wipe_keys(m);
                m.d = ref::mod(d, m.curve->q);
                m.has_private = true;
            }
            break;
        }
        case OP_SET_PRIVATE: {
            std::uint8_t key[32];
            in.bytes(key, 32);
            status = GOST_R3410_set_private_key(&ctx, key);
            want = use_status(m);
            if (want == STATUS_OK && (m.has_private || m.has_public)) want = STATUS_KEY_PRESENT;
            expect(status, want, "set_private_key", op);
            if (status == STATUS_OK) {
                std::uint8_t bytes[32];
                Random(&shadow, bytes, 32);
                wipe_keys(m);
                m.d = ref::mod(from_be(key), m.curve->q);
                m.has_private = true;
            }
            break;
        }
        case OP_GET_PRIVATE: {
            std::uint8_t key[32], untouched[32];
            std::memset(key, 0xA5, 32);
            std::memcpy(untouched, key, 32);
            status = GOST_R3410_get_private_key(&ctx, key);
            want = use_status(m);
            if (want == STATUS_OK && !m.has_private) want = STATUS_KEY_ABSENT;
            expect(status, want, "get_private_key", op);
            if (status == STATUS_OK) {
                std::uint8_t bytes[32];
                Random(&shadow, bytes, 32);
                check(ref::eq(from_be(key), m.d), "get_private_key value", op);
            } else {
                check(std::memcmp(key, untouched, 32) == 0, "get_private_key wrote on failure", op);
            }
            break;
        }
        case OP_GEN_PUBLIC: {
            status = GOST_R3410_gen_public_key(&ctx);
            want = use_status(m);
            if (want == STATUS_OK && m.has_public) want = STATUS_KEY_PRESENT;
            else if (want == STATUS_OK && !m.has_private) want = STATUS_KEY_ABSENT;
            else if (want == STATUS_OK && is_zero(m.d)) want = STATUS_BAD_ARGUMENT;
            expect(status, want, "gen_public_key", op);
            if (status == STATUS_OK) {
                std::uint8_t bytes[32];
                Random(&shadow, bytes, 32);
                m.has_public = true;
                m.public_epoch = m.epoch;
                m.public_set = false;
            }
            break;
        }
        case OP_SET_PUBLIC: {
            std::uint8_t qx[32], qy[32];
            in.bytes(qx, 32);
            in.bytes(qy, 32);
            status = GOST_R3410_set_public_key(&ctx, qx, qy);
            want = use_status(m);
            if (want == STATUS_OK && m.has_public) want = STATUS_KEY_PRESENT;
            expect(status, want, "set_public_key", op);
            if (status == STATUS_OK) {
                m.has_public = true;
                m.public_epoch = -1;
                m.public_set = true;
                m.set_x = from_be(qx);
                m.set_y = from_be(qy);
            }
            break;
        }
        case OP_GET_PUBLIC: {
            std::uint8_t qx[32], qy[32], untouched[32];
            std::memset(qx, 0x5A, 32);
            std::memset(qy, 0x5A, 32);
            std::memcpy(untouched, qx, 32);
            status = GOST_R3410_get_public_key(&ctx, qx, qy);
            read_only = true;
            want = use_status(m);
            if (want == STATUS_OK && !m.has_public) want = STATUS_KEY_ABSENT;
            expect(status, want, "get_public_key", op);
            if (status == STATUS_OK) {
                const int256 X = from_be(qx), Y = from_be(qy);
                check(ref::cmp(X, m.curve->p) < 0 && ref::cmp(Y, m.curve->p) < 0, "public key not reduced", op);
                if (m.public_set)
                    check(ref::eq(X, ref::mod(m.set_x, m.curve->p)) && ref::eq(Y, ref::mod(m.set_y, m.curve->p)),
                          "public key differs from the one set", op);
                else if (m.curve->known)
                    check(on_curve(*m.curve, X, Y), "derived public key off the curve", op);
            } else {
                check(std::memcmp(qx, untouched, 32) == 0 && std::memcmp(qy, untouched, 32) == 0,
                      "get_public_key wrote on failure", op);
            }
            break;
        }
        case OP_VERIFY: {
            const std::uint8_t mode = in.byte();
            const std::uint8_t flip = in.byte();
            std::uint8_t digest[32], signature[64];
            const bool use_last = (mode & 1) != 0 && m.have_last;
            if (use_last) {
                std::memcpy(digest, m.last_digest, 32);
                std::memcpy(signature, m.last_signature, 64);
            } else {
                in.bytes(digest, 32);
                in.bytes(signature, 64);
            }
            const bool flipped = (mode & 2) != 0;
            const int256 e_before = m.bound ? digest_value(digest, m.curve->q) : int256{};
            if (flipped) {
                const int bit = flip % (96 * 8);
                std::uint8_t* target = bit < 256 ? digest + bit / 8 : signature + (bit - 256) / 8;
                *target ^= static_cast<std::uint8_t>(1u << (bit % 8));
            }
            status = GOST_R3410_verify(&ctx, digest, signature);
            read_only = true;
            want = use_status(m);
            if (want == STATUS_OK && !m.has_public) want = STATUS_KEY_ABSENT;
            if (want == STATUS_OK) {
                const int range = range_status(signature, m.curve->q);
                if (range >= 0) {
                    expect(status, range, "verify range", op);
                } else if (use_last && m.curve->known && m.last_epoch == m.public_epoch) {
                    // Our own signature under the matching public key: valid,
                    // unless a flip changed r, s or e. A signature for e is also
                    // one for q - e: negating e negates both scalars of the
                    // check, and -C has the x coordinate of C.
                    // Likewise (r, s) with s = r d + k e has a twin (r, r d - k e)
                    // = (r, 2 r d - s), the same nonce's signature of q - e: a
                    // flip of s that lands on it verifies (k e = -1: s + 2).
                    const int256 e_after = digest_value(digest, m.curve->q);
                    const int256& qn = m.curve->q;
                    const bool s_flip = flipped && (flip % 768) >= 512;
                    bool twin = false;
                    bool twin_known = true;
                    if (s_flip) {
                        if (m.epoch == m.last_epoch) {
                            const int256 rd = ref::mul_mod(from_be(signature), m.d, qn);
                            const int256 two_rd = ref::add_mod(rd, rd, qn);
                            twin = ref::eq(ref::sub_mod(two_rd, from_be(m.last_signature + 32), qn),
                                           from_be(signature + 32));
                        } else {
                            twin_known = false;  // the signing key is no longer known here
                        }
                    }
                    const bool changed = !flipped || (flip % 768) >= 256 ||
                                         (!ref::eq(e_before, e_after) &&
                                          !ref::eq(ref::sub_mod(int256{}, e_before, qn), e_after));
                    if (!twin_known) {
                        if (status != STATUS_OK && status != STATUS_SIGNATURE_MISMATCH)
                            fail("verify own", op, status, STATUS_SIGNATURE_MISMATCH);
                    } else {
                        expect(status, flipped && changed && !twin ? STATUS_SIGNATURE_MISMATCH : STATUS_OK,
                               "verify own", op);
                    }
                } else if (status != STATUS_OK && status != STATUS_SIGNATURE_MISMATCH) {
                    fail("verify in range", op, status, STATUS_SIGNATURE_MISMATCH);
                }
            } else {
                expect(status, want, "verify", op);
            }
            break;
        }
        case OP_SIGN: {
            const int count = in.byte() % (GOST_R3410_SIGN_ATTEMPTS + 1);
            std::uint8_t digest[32];
            in.bytes(digest, 32);
            static std::uint8_t nonces[32 * GOST_R3410_SIGN_ATTEMPTS];
            in.bytes(nonces, 32 * static_cast<std::size_t>(count));
            std::uint8_t signature[64], untouched[64];
            std::memset(signature, 0x3C, 64);
            std::memcpy(untouched, signature, 64);
            status = GOST_R3410_sign_with_nonces(&ctx, digest, signature, nonces, count);
            want = use_status(m);
            if (want == STATUS_OK && !m.has_private) want = STATUS_KEY_ABSENT;
            if (want != STATUS_OK) {
                expect(status, want, "sign", op);
                break;
            }
            bool any_nonzero = false;
            for (int i = 0; i < count && !any_nonzero; ++i) any_nonzero = !is_zero(ref::mod(from_be(nonces + 32 * i), m.curve->q));
            if (status != STATUS_OK)
                check(std::memcmp(signature, untouched, 64) == 0, "sign wrote on failure", op);
            if (!any_nonzero) {
                expect(status, STATUS_BAD_ARGUMENT, "sign without a usable nonce", op);
                break;
            }
            if (status == STATUS_BAD_ARGUMENT) {
                if (m.curve->known) {
                    const int256 e = digest_value(digest, m.curve->q);
                    for (int i = 0; i < count; ++i) {
                        const int256 k = ref::mod(from_be(nonces + 32 * i), m.curve->q);
                        check(is_zero(k) || !attempt_signs(*m.curve, k, m.d, e), "sign gave up on a sound curve", op);
                    }
                }
                break;
            }
            expect(status, STATUS_OK, "sign", op);
            const int256& qn = m.curve->q;
            const int256 r = from_be(signature), s = from_be(signature + 32);
            check(range_status(signature, qn) < 0, "signature out of range", op);
            // s = r d + k e mod q for the nonce of some attempt.
            const int256 e = digest_value(digest, qn);
            const int256 rd = ref::mul_mod(r, m.d, qn);
            bool matched = false;
            for (int i = 0; i < count && !matched; ++i) {
                const int256 k = ref::mod(from_be(nonces + 32 * i), qn);
                if (is_zero(k)) continue;
                matched = ref::eq(s, ref::add_mod(rd, ref::mul_mod(k, e, qn), qn));
            }
            check(matched, "s is not r d + k e for any nonce", op);
            std::uint8_t bytes[32];
            Random(&shadow, bytes, 32);
            m.have_last = true;
            m.last_epoch = m.epoch;
            std::memcpy(m.last_digest, digest, 32);
            std::memcpy(m.last_signature, signature, 64);
            break;
        }
        case OP_CLEAR_PUBLIC:
            status = GOST_R3410_clear_public_key(&ctx);
            expect(status, use_status(m, false), "clear_public_key", op);
            if (status == STATUS_OK) {
                m.has_public = false;
                m.public_epoch = -1;
                m.public_set = false;
            }
            break;
        case OP_CLEAR_PRIVATE:
            status = GOST_R3410_clear_private_key(&ctx);
            expect(status, use_status(m, false), "clear_private_key", op);
            if (status == STATUS_OK) wipe_keys(m);
            break;
        case OP_CLEAR:
            status = GOST_R3410_clear(&ctx);
            expect(status, STATUS_OK, "clear", op);
            check(ctx.tag == GOST_R3410_TAG && ctx.flag == 0 && ctx.params == nullptr && ctx.random == nullptr,
                  "clear state", op);
            for (int i = 0; i < 8; ++i) check(ctx.key_a[i] == 0 && ctx.key_b[i] == 0, "clear left key words", op);
            m = Model{};
            m.tagged = true;
            break;
        case OP_PARAMS_CLEAR:
            expect(GOST_R3410_params_clear(params), STATUS_OK, "params_clear", op);
            break;
        case OP_PARAMS_SET:
            if (params_sets >= MAX_PARAMS_SETS) break;
            ++params_sets;
            // A set context refuses with 1 before looking at the numbers.
            want = params->flag != 0 ? STATUS_ALREADY_INITIALIZED : usable ? STATUS_OK : STATUS_BAD_ARGUMENT;
            status = GOST_R3410_params_set(params, p, q, a, b, x, y);
            expect(status, want, "params_set again", op);
            status = STATUS_OK;  // the key-pair context is not the target of this call
            break;
        case OP_NULL_ARGUMENT: {
            // A null required buffer is refused first, whatever the state.
            std::uint8_t buffer[64] = {};
            const int which = in.byte() % 7;
            switch (which) {
            case 0: status = GOST_R3410_set_private_key(&ctx, nullptr); break;
            case 1: status = GOST_R3410_get_private_key(&ctx, nullptr); break;
            case 2: status = GOST_R3410_set_public_key(&ctx, buffer, nullptr); break;
            case 3: status = GOST_R3410_get_public_key(&ctx, nullptr, buffer); break;
            case 4: status = GOST_R3410_verify(&ctx, buffer, nullptr); break;
            case 5: status = GOST_R3410_sign_with_nonces(&ctx, nullptr, buffer, buffer, 1); break;
            default: status = GOST_R3410_sign_with_nonces(&ctx, buffer, buffer, buffer, -1); break;
            }
            expect(status, STATUS_BAD_ARGUMENT, "null argument", op);
            break;
        }
        }

        // A failing or read-only call leaves everything as it was.
        if (status != STATUS_OK || read_only) {
            check(std::memcmp(&before.ctx, &ctx, sizeof ctx) == 0, "context written by a failing or read-only call",
                  op);
            check(std::memcmp(&before.random, &random, sizeof random) == 0, "random state advanced", op);
        }
        // The state bits, the key's shares and the generator follow the model.
        if (m.bound) {
            const std::uint32_t bits = GOST_R3410_BOUND | (m.has_private ? GOST_R3410_HAS_PRIVATE : 0u) |
                                       (m.has_public ? GOST_R3410_HAS_PUBLIC : 0u);
            check(ctx.flag == bits, "state bits", op);
            if (m.has_private) {
                int256 d;
                for (int i = 0; i < 8; ++i) d.w[i] = ctx.key_a[i] + ctx.key_b[i];
                check(ref::eq(d, m.d), "shares do not sum to the key", op);
            }
        }
        check(std::memcmp(&shadow, &random, sizeof random) == 0, "generator steps differ from the draws", op);
    }
    settle_params(entry);
    return 0;
}
