#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "curve_fixture.h"

namespace {

using namespace curve_test;

TEST(Params, BuiltInCurveConstantsAreTheExample) {
    EXPECT_EQ(str(GOST_R3410_EXAMPLE_P), str(bytes(EXAMPLE.p).b));
    EXPECT_EQ(str(GOST_R3410_EXAMPLE_Q), str(bytes(EXAMPLE.q).b));
    EXPECT_EQ(str(GOST_R3410_EXAMPLE_A), str(bytes(EXAMPLE.a).b));
    EXPECT_EQ(str(GOST_R3410_EXAMPLE_B), str(bytes(EXAMPLE.b).b));
    EXPECT_EQ(str(GOST_R3410_EXAMPLE_X), str(bytes(EXAMPLE.x).b));
    EXPECT_EQ(str(GOST_R3410_EXAMPLE_Y), str(bytes(EXAMPLE.y).b));
    EXPECT_TRUE(on_curve(EXAMPLE, {ref::from_hex(EXAMPLE.x), ref::from_hex(EXAMPLE.y)}));
    EXPECT_TRUE(on_curve(CRYPTOPRO_A, {ref::from_hex(CRYPTOPRO_A.x), ref::from_hex(CRYPTOPRO_A.y)}));
}

TEST(Params, SetThenGetGivesTheNumbersBack) {
    for (const auto* c : {&EXAMPLE, &CRYPTOPRO_A}) {
        ParamsBox box;
        ASSERT_EQ(set(box.get(), *c), STATUS_OK);
        EXPECT_EQ(box.get()->tag, GOST_R3410_PARAMS_TAG);
        EXPECT_EQ(box.get()->flag, 1u);
        std::uint8_t p[32], q[32], a[32], b[32], x[32], y[32];
        ASSERT_EQ(GOST_R3410_params_get(box.get(), p, q, a, b, x, y), STATUS_OK);
        EXPECT_EQ(str(p), str(bytes(c->p).b));
        EXPECT_EQ(str(q), str(bytes(c->q).b));
        EXPECT_EQ(str(a), str(bytes(c->a).b));
        EXPECT_EQ(str(b), str(bytes(c->b).b));
        EXPECT_EQ(str(x), str(bytes(c->x).b));
        EXPECT_EQ(str(y), str(bytes(c->y).b));
        EXPECT_EQ(box.get()->a_is_minus_3, c == &CRYPTOPRO_A ? 1u : 0u);
        // Derived constants.
        int256 plain_half;
        mont_from(&plain_half, &box.get()->half, &box.get()->p);
        int256_reduce(&plain_half, &box.get()->p.n);
        EXPECT_EQ(ref::to_hex(ref::add_mod(plain_half, plain_half, box.get()->p.n)), ref::to_hex(INT256_ONE));
        int256 pm2 = ref::from_hex(c->p);
        ref::sub(pm2, INT256_TWO);
        EXPECT_TRUE(ref::eq(box.get()->p_minus_2, pm2));
    }
}

TEST(Params, CoefficientsComeBackReducedModP) {
    // a = p + 7, b = b + p: both below 2^256 for the example p.
    const int256 p = ref::from_hex(EXAMPLE.p);
    int256 a = ref::from_hex(EXAMPLE.a), b = ref::from_hex(EXAMPLE.b);
    int256_add_mod(&a, &p, &a, &p);
    int256_add_mod(&b, &p, &b, &p);
    const Bytes32 pb = bytes(EXAMPLE.p), qb = bytes(EXAMPLE.q), ab = bytes(a), bb = bytes(b), xb = bytes(EXAMPLE.x),
                  yb = bytes(EXAMPLE.y);
    ParamsBox box;
    ASSERT_EQ(GOST_R3410_params_set(box.get(), pb.b, qb.b, ab.b, bb.b, xb.b, yb.b), STATUS_OK);
    std::uint8_t out_a[32], out_b[32];
    ASSERT_EQ(GOST_R3410_params_get(box.get(), nullptr, nullptr, out_a, out_b, nullptr, nullptr), STATUS_OK);
    EXPECT_EQ(str(out_a), str(bytes(EXAMPLE.a).b));
    EXPECT_EQ(str(out_b), str(bytes(EXAMPLE.b).b));
}

TEST(Params, GetWritesOnlyTheRequestedOutputs) {
    ParamsBox box;
    ASSERT_EQ(set(box.get(), EXAMPLE), STATUS_OK);
    std::uint8_t p[32], q[32], a[32], b[32], y[32];
    std::memset(y, 0x5A, sizeof y);
    ASSERT_EQ(GOST_R3410_params_get(box.get(), p, q, a, b, nullptr, y), STATUS_OK);
    EXPECT_EQ(str(p), str(bytes(EXAMPLE.p).b));
    EXPECT_EQ(str(b), str(bytes(EXAMPLE.b).b));
    for (auto byte : y) EXPECT_EQ(byte, 0x5A);
    EXPECT_EQ(GOST_R3410_params_get(box.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), STATUS_OK);
}

TEST(Params, LifecycleAndChecks) {
    ParamsBox box;
    GOST_R3410_Params* ctx = box.get();
    const Bytes32 p = bytes(EXAMPLE.p), q = bytes(EXAMPLE.q), a = bytes(EXAMPLE.a), x = bytes(EXAMPLE.x),
                  y = bytes(EXAMPLE.y);
    std::uint8_t out[32];

    EXPECT_EQ(GOST_R3410_params_get(ctx, out, nullptr, nullptr, nullptr, nullptr, nullptr), STATUS_WRONG_CONTEXT);
    // A null b on fresh memory: taken over, left cleared.
    EXPECT_EQ(GOST_R3410_params_set(ctx, p.b, q.b, a.b, nullptr, x.b, y.b), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(ctx->tag, GOST_R3410_PARAMS_TAG);
    EXPECT_EQ(ctx->flag, 0u);
    EXPECT_EQ(GOST_R3410_params_get(ctx, out, nullptr, nullptr, nullptr, nullptr, nullptr), STATUS_NOT_INITIALIZED);

    ASSERT_EQ(set(ctx, EXAMPLE), STATUS_OK);
    EXPECT_EQ(set(ctx, CRYPTOPRO_A), STATUS_ALREADY_INITIALIZED);
    ASSERT_EQ(GOST_R3410_params_get(ctx, out, nullptr, nullptr, nullptr, nullptr, nullptr), STATUS_OK);
    EXPECT_EQ(str(out), str(p.b));
    // The null check of the inputs comes after the state check.
    EXPECT_EQ(GOST_R3410_params_set(ctx, nullptr, q.b, a.b, a.b, x.b, y.b), STATUS_ALREADY_INITIALIZED);

    ASSERT_EQ(GOST_R3410_params_clear(ctx), STATUS_OK);
    EXPECT_EQ(ctx->flag, 0u);
    ASSERT_EQ(set(ctx, CRYPTOPRO_A), STATUS_OK);
    ASSERT_EQ(GOST_R3410_params_get(ctx, out, nullptr, nullptr, nullptr, nullptr, nullptr), STATUS_OK);
    EXPECT_EQ(str(out), str(bytes(CRYPTOPRO_A.p).b));

    EXPECT_EQ(GOST_R3410_params_set(nullptr, p.b, q.b, a.b, a.b, x.b, y.b), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(GOST_R3410_params_get(nullptr, out, out, out, out, out, out), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(GOST_R3410_params_clear(nullptr), STATUS_BAD_ARGUMENT);

    // Another kind's tag, or an unused tag of the family, is refused.
    for (std::uint32_t tag : {GOST_R3410_TAG, 0x6ABCDEF0u, 0x6ABCDEFFu}) {
        ctx->tag = tag;
        ctx->flag = 1;
        EXPECT_EQ(GOST_R3410_params_clear(ctx), STATUS_WRONG_CONTEXT);
        EXPECT_EQ(set(ctx, EXAMPLE), STATUS_WRONG_CONTEXT);
        EXPECT_EQ(GOST_R3410_params_get(ctx, out, nullptr, nullptr, nullptr, nullptr, nullptr), STATUS_WRONG_CONTEXT);
        EXPECT_EQ(ctx->tag, tag);
    }
    ctx->tag = 0x6ABCDEEFu;  // just outside the family: fresh memory
    EXPECT_EQ(set(ctx, EXAMPLE), STATUS_OK);
}

TEST(Params, UnusableModuliAreRefusedAndLeaveTheContextCleared) {
    struct Case {
        const char* name;
        const char* p;
        const char* q;
    };
    const Case cases[] = {
        {"zero p", "00", EXAMPLE.q},
        {"even p", "8000000000000000000000000000000000000000000000000000000000000430", EXAMPLE.q},
        {"p below 2^255", "7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", EXAMPLE.q},
        {"zero q", EXAMPLE.p, "00"},
        {"even q", EXAMPLE.p, "8000000000000000000000000000000150FE8A1892976154C59CFC193ACCF5B2"},
        {"q below 2^255", EXAMPLE.p, "0000000000000000000000000000000150FE8A1892976154C59CFC193ACCF5B3"},
    };
    for (const auto& c : cases) {
        ParamsBox box;
        CurveHex curve = EXAMPLE;
        curve.p = c.p;
        curve.q = c.q;
        EXPECT_EQ(set(box.get(), curve), STATUS_BAD_ARGUMENT) << c.name;
        EXPECT_EQ(box.get()->tag, GOST_R3410_PARAMS_TAG) << c.name;
        EXPECT_EQ(box.get()->flag, 0u) << c.name;
    }
}

TEST(Params, BasePointOffTheCurveIsAccepted) {
    CurveHex curve = EXAMPLE;
    curve.y = "0000000000000000000000000000000000000000000000000000000000000005";
    ParamsBox box;
    ASSERT_EQ(set(box.get(), curve), STATUS_OK);
    std::uint8_t x[32], y[32];
    ASSERT_EQ(GOST_R3410_params_get(box.get(), nullptr, nullptr, nullptr, nullptr, x, y), STATUS_OK);
    EXPECT_EQ(str(y), str(bytes(curve.y).b));
}

TEST(Params, DefaultIsBuiltOnceAndSafelyUnderConcurrentFirstUse) {
    constexpr int threads = 8;
    std::vector<const GOST_R3410_Params*> seen(threads, nullptr);
    std::vector<sultra_status> status(threads, -1);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&, i] { status[static_cast<std::size_t>(i)] = GOST_R3410_default_params(&seen[static_cast<std::size_t>(i)]); });
    for (auto& t : pool) t.join();
    ParamsBox expected;
    ASSERT_EQ(set(expected.get(), EXAMPLE), STATUS_OK);
    for (int i = 0; i < threads; ++i) {
        ASSERT_EQ(status[static_cast<std::size_t>(i)], STATUS_OK);
        ASSERT_EQ(seen[static_cast<std::size_t>(i)], seen[0]);
    }
    EXPECT_EQ(std::memcmp(seen[0], expected.get(), sizeof(GOST_R3410_Params)), 0);
    const GOST_R3410_Params* again = nullptr;
    ASSERT_EQ(GOST_R3410_default_params(&again), STATUS_OK);
    EXPECT_EQ(again, seen[0]);
    EXPECT_EQ(GOST_R3410_default_params(nullptr), STATUS_BAD_ARGUMENT);
}

}  // namespace
