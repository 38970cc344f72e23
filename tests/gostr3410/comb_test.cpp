// The fast paths of the known curves against the defined procedure: the
// comb's k P against the sliding window over base_table, the projective x
// test against ec_point_x, and signing and verification with comb_ready
// cleared on a copy of the same context.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "curve_fixture.h"
#include "sign_fixture.h"

namespace {

using curve_test::affine;
using curve_test::CRYPTOPRO_A;
using curve_test::CurveHex;
using curve_test::EXAMPLE;
using curve_test::is_infinity;
using curve_test::ParamsBox;
using curve_test::set;

const CurveHex* const CURVES[] = {&EXAMPLE, &CRYPTOPRO_A};

int256 plus(const int256& a, const int256& b) {
    int256 out{};
    std::uint64_t carry = 0;
    for (int i = 0; i < 8; ++i) {
        const std::uint64_t s = std::uint64_t{a.w[i]} + b.w[i] + carry;
        out.w[i] = static_cast<std::uint32_t>(s);
        carry = s >> 32;
    }
    return out;
}

// Scalars where the signed digits change shape: window edges, carries
// into the next window, all ones, q - 1 and random ones.
std::vector<int256> scalars(const int256& q, std::mt19937_64& rng) {
    std::vector<int256> v;
    for (const char* h : {"01", "02", "3F", "40", "41", "7F", "80", "81", "C0", "FFFF", "2040810204081",
                          "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
                          "F000000000000000000000000000000000000000000000000000000000000000"})
        v.push_back(ref::from_hex(h));
    int256 q1 = q;
    ref::sub(q1, INT256_ONE);
    v.push_back(q1);
    for (int i = 0; i < 40; ++i) v.push_back(ref::random_int256(rng));
    return v;
}

// acc += v 2^bit over ten words (v below 2^7).
void add_at(std::uint32_t (&acc)[10], unsigned v, int bit) {
    std::uint64_t carry = std::uint64_t{v} << (bit & 31);
    for (int i = bit >> 5; i < 10 && carry != 0; ++i) {
        const std::uint64_t s = std::uint64_t{acc[i]} + (carry & 0xFFFFFFFFu);
        acc[i] = static_cast<std::uint32_t>(s);
        carry = (carry >> 32) + (s >> 32);
    }
}

TEST(Comb, RecodingSumsBackWithDigitsInRange) {
    std::mt19937_64 rng(31);
    for (const auto& k : scalars(ref::from_hex(EXAMPLE.q), rng)) {
        std::int8_t digits[GOST_R3410_COMB_WINDOWS];
        ec_comb_recode(&k, digits);
        // The positive digits sum to k plus the negative ones.
        std::uint32_t pos[10] = {}, neg[10] = {};
        for (int i = 0; i < 8; ++i) neg[i] = k.w[i];
        for (int j = 0; j < GOST_R3410_COMB_WINDOWS; ++j) {
            ASSERT_GE(digits[j], -63);
            ASSERT_LE(digits[j], 64);
            if (digits[j] > 0) add_at(pos, static_cast<unsigned>(digits[j]), 7 * j);
            if (digits[j] < 0) add_at(neg, static_cast<unsigned>(-digits[j]), 7 * j);
        }
        for (int i = 0; i < 10; ++i) ASSERT_EQ(pos[i], neg[i]) << ref::to_hex(k) << " word " << i;
    }
}

TEST(Comb, BuiltOnlyForTheKnownCurvesAsPublished) {
    for (const CurveHex* c : CURVES) {
        ParamsBox box;
        ASSERT_EQ(set(box.get(), *c), STATUS_OK);
        EXPECT_EQ(box.get()->comb_ready, 1u) << c->p;
        // The same curve with a given unreduced (a + p) takes the defined path.
        CurveHex other = *c;
        const std::string a_plus_p = ref::to_hex(plus(ref::from_hex(c->a), ref::from_hex(c->p)));
        other.a = a_plus_p.c_str();
        ParamsBox box2;
        ASSERT_EQ(set(box2.get(), other), STATUS_OK);
        EXPECT_EQ(box2.get()->comb_ready, 0u) << c->p;
    }
    // The default context is the example curve.
    const GOST_R3410_Params* def = nullptr;
    ASSERT_EQ(GOST_R3410_default_params(&def), STATUS_OK);
    EXPECT_EQ(def->comb_ready, 1u);
}

TEST(Comb, SameAffinePointAsTheSlidingWindow) {
    std::mt19937_64 rng(47);
    for (const CurveHex* c : CURVES) {
        ParamsBox box;
        ASSERT_EQ(set(box.get(), *c), STATUS_OK);
        const GOST_R3410_Params* ctx = box.get();
        for (const auto& k : scalars(ctx->q.n, rng)) {
            EC_Point slow, fast;
            ec_scalar_mul(ctx, ctx->base_table, 7, &k, nullptr, 0, nullptr, &slow);
            ec_comb_mul(ctx, &k, &fast);
            const ref::Affine a = affine(ctx, slow), b = affine(ctx, fast);
            ASSERT_EQ(ref::to_hex(a.x), ref::to_hex(b.x)) << c->p << " k " << ref::to_hex(k);
            ASSERT_EQ(ref::to_hex(a.y), ref::to_hex(b.y)) << c->p << " k " << ref::to_hex(k);
            int256 xs, xf;
            ec_point_x(ctx, &xs, &slow);
            ec_point_x(ctx, &xf, &fast);
            ASSERT_EQ(ref::to_hex(xs), ref::to_hex(xf));
        }
        // k = 0 and k = q: the point at infinity, as the defined path gives.
        for (const int256& k : {INT256_ZERO, ctx->q.n}) {
            EC_Point fast;
            ec_comb_mul(ctx, &k, &fast);
            EXPECT_TRUE(is_infinity(ctx, fast)) << ref::to_hex(k);
            int256 x;
            ec_point_x(ctx, &x, &fast);
            EXPECT_TRUE(int256_is_zero(&x));
        }
    }
}

// Points with arbitrary Jacobian coordinates (the test does not need the
// curve), with x chosen: x = r, x = r + q (possible on CryptoPro-A, whose
// p exceeds q), neighbours that must not match, and Z = 0 or p.
TEST(Comb, ProjectiveXTestAnswersAsTheInversion) {
    std::mt19937_64 rng(53);
    for (const CurveHex* c : CURVES) {
        ParamsBox box;
        ASSERT_EQ(set(box.get(), *c), STATUS_OK);
        const GOST_R3410_Params* ctx = box.get();
        const mont_modulus* m = &ctx->p;
        const int256 q = ctx->q.n;
        auto point_with_x = [&](const int256& x) {
            EC_Point v;
            v.z = ref::random_int256(rng);
            v.y = ref::random_int256(rng);
            int256 xm, z2;
            mont_mul(&xm, &x, &m->r2, m);
            mont_sqr(&v.z, &z2, m);
            mont_mul(&v.x, &xm, &z2, m);
            return v;
        };
        auto defined = [&](const EC_Point& v, const int256& r) {
            int256 x;
            ec_point_x(ctx, &x, &v);
            int256_reduce(&x, &q);
            return int256_compare(&x, &r) == 0;
        };
        std::vector<int256> xs;
        for (int i = 0; i < 30; ++i) xs.push_back(ref::mod(ref::random_int256(rng), m->n));
        int256 p1 = m->n;
        ref::sub(p1, INT256_ONE);
        xs.push_back(p1);
        xs.push_back(INT256_ONE);
        if (ref::cmp(q, m->n) < 0) {
            xs.push_back(q);  // x = q: x mod q = 0, never a valid r
            xs.push_back(plus(q, INT256_ONE));
            xs.push_back(p1);
        }
        for (const auto& x : xs) {
            const EC_Point v = point_with_x(x);
            int256 r = ref::mod(x, q);
            std::vector<int256> rs = {r, plus(r, INT256_ONE)};
            if (!int256_is_zero(&r)) {
                int256 r1 = r;
                ref::sub(r1, INT256_ONE);
                rs.push_back(r1);
            }
            for (const auto& candidate : rs) {
                if (int256_is_zero(&candidate) || ref::cmp(candidate, q) >= 0) continue;
                ASSERT_EQ(ec_point_x_mod_q_is(ctx, &v, &candidate), defined(v, candidate))
                    << c->p << " x " << ref::to_hex(x) << " r " << ref::to_hex(candidate);
            }
        }
        for (const int256& z : {INT256_ZERO, m->n}) {
            EC_Point v = point_with_x(INT256_ONE);
            v.z = z;
            EXPECT_FALSE(ec_point_x_mod_q_is(ctx, &v, &INT256_ONE));
            EXPECT_FALSE(defined(v, INT256_ONE));
        }
    }
}

// Derived public-key tables, word for word, with the comb (CryptoPro-A) and
// with comb_ready cleared on a copy of the same context (the defined
// sliding window): keys at the windows' edges, q - 1 and random ones.
TEST(Comb, PublicKeyTablesSameWordsAsTheDefinedPath) {
    std::mt19937_64 rng(61);
    for (auto make : {+[] { return make_params(EXAMPLE_P, EXAMPLE_Q, "07", curve_test::EXAMPLE.b, "02",
                                               curve_test::EXAMPLE.y); },
                      +[] { return make_cryptopro_a(); }}) {
        const auto fast = make();
        auto slow = std::make_unique<GOST_R3410_Params>(*fast);
        slow->comb_ready = 0;
        for (const auto& k : scalars(fast->q.n, rng)) {
            if (int256_is_zero(&k) || ref::cmp(k, fast->q.n) >= 0) continue;
            Bytes32 d{};
            int256_convert(d.data(), &k);
            KeyPair a(fast.get()), b(slow.get());
            for (KeyPair* kp : {&a, &b}) {
                ASSERT_EQ(GOST_R3410_set_private_key(kp->get(), d.data()), STATUS_OK);
                ASSERT_EQ(GOST_R3410_gen_public_key(kp->get()), STATUS_OK);
            }
            ASSERT_EQ(std::memcmp(a->public_table, b->public_table, sizeof a->public_table), 0)
                << ref::to_hex(fast->p.n) << " d " << ref::to_hex(k);
        }
    }
}

// The choice of words: v is the only value below 2^256 congruent to itself
// exactly from 2^256 - p up; only p within 2^64 of 2^256 counts as near.
TEST(Comb, SingleRepresentativeEdges) {
    struct Case {
        const char* v;
        const char* p;
        bool only;
    };
    const Case cases[] = {
        {"00", CRYPTOPRO_A_P, false},
        {"0268", CRYPTOPRO_A_P, false},  // 616 = 2^256 - p - 1
        {"0269", CRYPTOPRO_A_P, true},   // 617 = 2^256 - p
        {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFD96", CRYPTOPRO_A_P, true},  // p - 1
        {"7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFBCE", EXAMPLE_P, false},
        {"7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFBCF", EXAMPLE_P, true},  // 2^255 - 1073
    };
    for (const Case& c : cases) {
        const int256 v = ref::from_hex(c.v), p = ref::from_hex(c.p);
        EXPECT_EQ(GOST_R3410_only_representative(&v, &p), c.only) << c.v;
    }
    for (const auto& [p, near] : {std::pair{CRYPTOPRO_A_P, true}, std::pair{EXAMPLE_P, false},
                                  std::pair{"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFFFFFFFFFFFF", false},
                                  std::pair{"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0000000000000001", true}}) {
        const int256 n = ref::from_hex(p);
        EXPECT_EQ(GOST_R3410_near_power_modulus(&n), near) << p;
    }
}

// Whole signatures and verification statuses with the fast paths and with
// comb_ready cleared on a copy of the same context.
TEST(Comb, SignaturesAndStatusesMatchTheDefinedPaths) {
    std::mt19937_64 rng(59);
    auto random_bytes = [&] {
        Bytes32 b{};
        for (auto& x : b) x = static_cast<std::uint8_t>(rng());
        return b;
    };
    for (auto make : {+[] { return make_params(EXAMPLE_P, EXAMPLE_Q, "07", curve_test::EXAMPLE.b, "02",
                                               curve_test::EXAMPLE.y); },
                      +[] { return make_cryptopro_a(); }}) {
        const auto fast = make();
        ASSERT_EQ(fast->comb_ready, 1u);
        auto slow = std::make_unique<GOST_R3410_Params>(*fast);
        slow->comb_ready = 0;
        for (int i = 0; i < 24; ++i) {
            KeyPair a(fast.get()), b(slow.get());
            const Bytes32 d = random_bytes();
            for (KeyPair* kp : {&a, &b}) {
                ASSERT_EQ(GOST_R3410_set_private_key(kp->get(), d.data()), STATUS_OK);
                ASSERT_EQ(GOST_R3410_gen_public_key(kp->get()), STATUS_OK);
            }
            const Bytes32 e = random_bytes(), k = random_bytes();
            Bytes64 sa{}, sb{};
            ASSERT_EQ(GOST_R3410_sign_with_nonces(a.get(), e.data(), sa.data(), k.data(), 1), STATUS_OK);
            ASSERT_EQ(GOST_R3410_sign_with_nonces(b.get(), e.data(), sb.data(), k.data(), 1), STATUS_OK);
            ASSERT_EQ(sa, sb);
            Bytes64 bad = sa;
            bad[static_cast<std::size_t>(rng() % 64)] ^= 1;
            for (const Bytes64* sig : {&sa, &bad}) {
                EXPECT_EQ(GOST_R3410_verify(a.get(), e.data(), sig->data()),
                          GOST_R3410_verify(b.get(), e.data(), sig->data()));
            }
        }
    }
}

}  // namespace
