#include <gtest/gtest.h>

#include <random>

#include "curve_fixture.h"

namespace {

using namespace curve_test;

class Points : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(set(ctx(), EXAMPLE), STATUS_OK); }
    GOST_R3410_Params* ctx() { return box.get(); }
    const EC_Point& P() { return ctx()->base_table[0]; }
    ref::Affine mul(const int256& k) {
        EC_Point out;
        ec_scalar_mul(ctx(), ctx()->base_table, 7, &k, nullptr, 0, nullptr, &out);
        return affine(ctx(), out);
    }
    static int256 small(std::uint32_t v) {
        int256 k = INT256_ZERO;
        k.w[0] = v;
        return k;
    }
    void expect_same(const ref::Affine& a, const ref::Affine& b, const std::string& what) {
        EXPECT_EQ(ref::to_hex(a.x), ref::to_hex(b.x)) << what;
        EXPECT_EQ(ref::to_hex(a.y), ref::to_hex(b.y)) << what;
    }
    void expect_infinity(const EC_Point& point, const std::string& what) {
        int256 one;
        mont_one(&one, &ctx()->p);
        EXPECT_TRUE(int256_is_zero(&point.z)) << what;
        EXPECT_TRUE(ref::eq(point.x, one)) << what;
        EXPECT_TRUE(ref::eq(point.y, one)) << what;
    }
    EC_Point negate(const EC_Point& point) {
        EC_Point n = point;
        int256_sub_mod(&INT256_ZERO, &point.y, &n.y, &ctx()->p.n);
        return n;
    }
    ParamsBox box;
};

TEST_F(Points, ImportExportRoundTrip) {
    std::uint8_t x[32], y[32];
    ec_point_export(ctx(), x, y, &P());
    EXPECT_EQ(str(x), str(GOST_R3410_EXAMPLE_X));
    EXPECT_EQ(str(y), str(GOST_R3410_EXAMPLE_Y));
    // Unreduced input coordinates come out reduced.
    int256 xp = ref::from_hex(EXAMPLE.x);
    int256_add_mod(&xp, &ctx()->p.n, &xp, &ctx()->p.n);
    const Bytes32 xb = bytes(xp);
    EC_Point imported;
    ec_point_import(ctx(), &imported, xb.b, GOST_R3410_EXAMPLE_Y);
    ec_point_export(ctx(), x, y, &imported);
    EXPECT_EQ(str(x), str(GOST_R3410_EXAMPLE_X));
}

TEST_F(Points, DoublingAndAdditionAgreeWithAffineReference) {
    const ref::Curve c = ref_curve(EXAMPLE);
    const ref::Affine p1 = {ref::from_hex(EXAMPLE.x), ref::from_hex(EXAMPLE.y)};
    const ref::Affine p2 = ref::add(c, p1, p1), p3 = ref::add(c, p2, p1);

    EC_Point twice, sum, thrice_mixed, thrice_projective;
    ec_point_double(ctx(), &P(), &twice);
    expect_same(affine(ctx(), twice), p2, "2P by doubling");
    ec_point_add(ctx(), &P(), &P(), false, &sum);
    expect_same(affine(ctx(), sum), p2, "P + P, mixed");
    ec_point_add(ctx(), &P(), &P(), true, &sum);
    expect_same(affine(ctx(), sum), p2, "P + P, projective");
    ec_point_add(ctx(), &twice, &P(), false, &thrice_mixed);
    expect_same(affine(ctx(), thrice_mixed), p3, "2P + P, mixed");
    ec_point_add(ctx(), &P(), &twice, true, &thrice_projective);
    expect_same(affine(ctx(), thrice_projective), p3, "P + 2P, projective");

    // Normalisation in place, and the x-coordinate alone.
    EC_Point n = thrice_projective;
    ec_point_normalize(ctx(), &n, &n);
    int256 one;
    mont_one(&one, &ctx()->p);
    EXPECT_TRUE(ref::eq(n.z, one));
    expect_same(affine(ctx(), n), p3, "normalised in place");
    int256 x;
    ec_point_x(ctx(), &x, &thrice_projective);
    EXPECT_EQ(ref::to_hex(x), ref::to_hex(p3.x));
}

TEST_F(Points, InfinityRules) {
    EC_Point out;
    ec_point_add(ctx(), &P(), &ctx()->base_table[0], false, &out);  // sanity: a real sum
    const EC_Point minus = negate(P());
    ec_point_add(ctx(), &P(), &minus, false, &out);
    expect_infinity(out, "P + (-P)");

    EC_Point infinity = out, doubled;
    ec_point_double(ctx(), &infinity, &doubled);
    expect_infinity(doubled, "2 * infinity");

    ec_point_add(ctx(), &infinity, &P(), false, &out);
    expect_same(affine(ctx(), out), affine(ctx(), P()), "infinity + P");
    int256 one;
    mont_one(&one, &ctx()->p);
    EXPECT_TRUE(ref::eq(out.z, one));
    ec_point_add(ctx(), &P(), &infinity, true, &out);
    expect_same(affine(ctx(), out), affine(ctx(), P()), "P + infinity");

    EC_Point normal;
    ec_point_normalize(ctx(), &normal, &infinity);
    EXPECT_TRUE(int256_is_zero(&normal.x));
    EXPECT_TRUE(int256_is_zero(&normal.y));
    EXPECT_TRUE(ref::eq(normal.z, one));
}

// A coordinate congruent to zero but stored as p must count as zero, or
// P + P and P + (-P) run the general formula with W = 0.
TEST_F(Points, ZeroTestsSeeThroughLazyResidues) {
    const int256* p = &ctx()->p.n;
    // U1 and S1 for P0 = P, exactly as the addition computes them.
    int256 t, t2, U1, S1;
    mont_sqr(&P().z, &t, &ctx()->p);
    mont_mul(&U1, &t, &P().x, &ctx()->p);
    mont_mul(&t2, &t, &P().z, &ctx()->p);
    mont_mul(&S1, &t2, &P().y, &ctx()->p);
    auto plus_p = [&](const int256& v) {
        // Requires v < 2^256 - p, which holds for these lazy values.
        int256 r = v;
        std::uint64_t carry = 0;
        for (int i = 0; i < 8; ++i) {
            const std::uint64_t s = std::uint64_t{r.w[i]} + p->w[i] + carry;
            r.w[i] = static_cast<std::uint32_t>(s);
            carry = s >> 32;
        }
        EXPECT_EQ(carry, 0u);
        return r;
    };
    int256 one;
    mont_one(&one, &ctx()->p);

    // P0 = P with X stored as U1 + p and Y as S1 + p: W and R are stored as p.
    EC_Point same = {plus_p(U1), plus_p(S1), one};
    EC_Point out, twice;
    ec_point_add(ctx(), &same, &P(), false, &out);
    ec_point_double(ctx(), &P(), &twice);
    EXPECT_FALSE(is_infinity(ctx(), out));
    expect_same(affine(ctx(), out), affine(ctx(), twice), "P + P with W, R stored as p");

    // P0 = -P with X stored as U1 + p: W stored as p, R nonzero.
    int256 negS1;
    int256_sub_mod(&INT256_ZERO, &S1, &negS1, p);
    int256_reduce(&negS1, p);
    EC_Point opposite = {plus_p(U1), negS1, one};
    ec_point_add(ctx(), &opposite, &P(), false, &out);
    expect_infinity(out, "-P + P with W stored as p");

    // Z0 stored as p is the point at infinity.
    EC_Point far = {one, one, *p};
    ec_point_add(ctx(), &far, &P(), false, &out);
    expect_same(affine(ctx(), out), affine(ctx(), P()), "infinity (Z = p) + P");
    ec_point_add(ctx(), &P(), &far, true, &out);
    expect_same(affine(ctx(), out), affine(ctx(), P()), "P + infinity (Z = p)");
    ec_point_double(ctx(), &far, &out);
    expect_infinity(out, "2 * infinity (Z = p)");

    // Y stored as p: a point of order two, whose double is infinity.
    EC_Point flat = {P().x, *p, one};
    ec_point_double(ctx(), &flat, &out);
    expect_infinity(out, "2 * (x, p)");
}

TEST_F(Points, BaseTableHoldsAffineOddMultiples) {
    const ref::Curve c = ref_curve(EXAMPLE);
    int256 one;
    mont_one(&one, &ctx()->p);
    // A width-1 table of P alone: plain double-and-add, a different chain.
    for (int i = 0; i < 64; ++i) {
        const EC_Point& entry = ctx()->base_table[i];
        EXPECT_TRUE(ref::eq(entry.z, one)) << i;
        const ref::Affine a = affine(ctx(), entry);
        EXPECT_TRUE(on_curve(EXAMPLE, a)) << i;
        const int256 k = small(static_cast<std::uint32_t>(2 * i + 1));
        EC_Point expected;
        ec_scalar_mul(ctx(), nullptr, 0, nullptr, &ctx()->base_table[0], 1, &k, &expected);
        expect_same(a, affine(ctx(), expected), "entry " + std::to_string(i));
    }
    expect_same(affine(ctx(), ctx()->base_table[1]), ref::mul(c, small(3), {ref::from_hex(EXAMPLE.x), ref::from_hex(EXAMPLE.y)}),
                "entry 1 against the reference");
}

TEST_F(Points, SmallScalars) {
    EC_Point out;
    const int256 one = small(1), two = small(2), three = small(3);
    ec_scalar_mul(ctx(), ctx()->base_table, 7, &one, nullptr, 0, nullptr, &out);
    EXPECT_EQ(std::memcmp(&out, &P(), sizeof out), 0) << "1 * P is entry 0 itself";
    ec_scalar_mul(ctx(), ctx()->base_table, 7, &three, nullptr, 0, nullptr, &out);
    EXPECT_EQ(std::memcmp(&out, &ctx()->base_table[1], sizeof out), 0) << "3 * P is entry 1 itself";
    EC_Point twice;
    ec_point_double(ctx(), &P(), &twice);
    ec_scalar_mul(ctx(), ctx()->base_table, 7, &two, nullptr, 0, nullptr, &out);
    EXPECT_EQ(std::memcmp(&out, &twice, sizeof out), 0) << "2 * P is the doubling of P";

    ec_scalar_mul(ctx(), ctx()->base_table, 7, &INT256_ZERO, nullptr, 0, nullptr, &out);
    expect_infinity(out, "0 * P");
    ec_scalar_mul(ctx(), nullptr, 7, &one, nullptr, 5, &one, &out);
    expect_infinity(out, "no table");
    const int256 q = ctx()->q.n;
    ec_scalar_mul(ctx(), ctx()->base_table, 7, &q, nullptr, 0, nullptr, &out);
    EXPECT_TRUE(is_infinity(ctx(), out)) << "q * P";
}

// GOST R 34.10-2001 example (RFC 5832, section 7.1).
TEST_F(Points, ExamplePublicKey) {
    const ref::Affine Q = mul(ref::from_hex("7A929ADE789BB9BE10ED359DD39A72C11B60961F49397EEE1D19CE9891EC3B28"));
    EXPECT_EQ(ref::to_hex(Q.x), "7F2B49E270DB6D90D8595BEC458B50C58585BA1D4E9B788F6689DBD8E56FD80B");
    EXPECT_EQ(ref::to_hex(Q.y), "26F1B489D6701DD185C8413A977B3CBBAF64D1C593D26627DFFB101A87FF77DA");
}

// The key-pair layout of a public table: entry 0 affine, the others not.
void public_table(const GOST_R3410_Params* ctx, const EC_Point& Q, EC_Point (&table)[16]) {
    table[0] = Q;
    EC_Point twice;
    ec_point_double(ctx, &Q, &twice);
    for (int j = 1; j < 16; ++j) ec_point_add(ctx, &table[j - 1], &twice, true, &table[j]);
}

TEST_F(Points, DoubleScalarMatchesTheSumOfSingles) {
    const unsigned seed = 42;
    SCOPED_TRACE(seed);
    std::mt19937_64 rng(seed);
    const int256* q = &ctx()->q.n;
    // Q = P (private key 1) makes the accumulator meet the table point;
    // Q = d P for a random d is the ordinary case.
    const int256 d = ref::mod(ref::random_int256(rng), *q);
    EC_Point Qd;
    ec_scalar_mul(ctx(), ctx()->base_table, 7, &d, nullptr, 0, nullptr, &Qd);
    ec_point_normalize(ctx(), &Qd, &Qd);
    for (const auto& [name, key, Q] : {std::tuple{"key 1", INT256_ONE, P()}, std::tuple{"random key", d, Qd}}) {
        EC_Point table[16];
        public_table(ctx(), Q, table);
        for (int i = 0; i < 12; ++i) {
            const int256 k1 = ref::mod(ref::random_int256(rng), *q);
            int256 k2;
            switch (i % 3) {
                case 0: k2 = k1; break;                                     // P + P all along for key 1
                case 1: int256_sub_mod(q, &k1, &k2, q); break;              // sum is infinity for key 1
                default: k2 = ref::mod(ref::random_int256(rng), *q); break;
            }
            EC_Point both;
            ec_scalar_mul(ctx(), ctx()->base_table, 7, &k1, table, 5, &k2, &both);
            // k1 + k2 d (mod q) in one scalar.
            const int256 total = ref::add_mod(k1, ref::mul_mod(k2, key, *q), *q);
            EC_Point single;
            ec_scalar_mul(ctx(), ctx()->base_table, 7, &total, nullptr, 0, nullptr, &single);
            if (int256_is_zero(&total)) {
                EXPECT_TRUE(is_infinity(ctx(), both)) << name << " case " << i;
            } else {
                ASSERT_FALSE(is_infinity(ctx(), both)) << name << " case " << i;
                expect_same(affine(ctx(), both), affine(ctx(), single), std::string(name) + " case " + std::to_string(i));
            }
        }
    }
}

TEST(PointsMinus3, FastDoublingMatchesTheGeneralFormula) {
    ParamsBox fast;
    ASSERT_EQ(set(fast.get(), CRYPTOPRO_A), STATUS_OK);
    ASSERT_EQ(fast.get()->a_is_minus_3, 1u);
    ParamsBox general;
    *general.get() = *fast.get();
    general.get()->a_is_minus_3 = 0;
    const ref::Curve c = ref_curve(CRYPTOPRO_A);
    const ref::Affine P = {ref::from_hex(CRYPTOPRO_A.x), ref::from_hex(CRYPTOPRO_A.y)};
    EC_Point point = fast.get()->base_table[5], a, b;
    for (int i = 0; i < 4; ++i) {
        ec_point_double(fast.get(), &point, &a);
        ec_point_double(general.get(), &point, &b);
        EXPECT_EQ(ref::to_hex(affine(fast.get(), a).x), ref::to_hex(affine(general.get(), b).x));
        EXPECT_EQ(ref::to_hex(affine(fast.get(), a).y), ref::to_hex(affine(general.get(), b).y));
        point = a;
    }
    // Table entries by the fast formula are on the curve and are (2i+1) P.
    for (int i : {0, 1, 2, 31, 63}) {
        const ref::Affine e = affine(fast.get(), fast.get()->base_table[i]);
        EXPECT_TRUE(on_curve(CRYPTOPRO_A, e)) << i;
        const int256 k = {{static_cast<std::uint32_t>(2 * i + 1), 0, 0, 0, 0, 0, 0, 0}};
        EC_Point g;
        ec_scalar_mul(general.get(), nullptr, 0, nullptr, &general.get()->base_table[0], 1, &k, &g);
        EXPECT_EQ(ref::to_hex(e.x), ref::to_hex(affine(general.get(), g).x)) << i;
    }
    EXPECT_EQ(ref::to_hex(affine(fast.get(), fast.get()->base_table[1]).x), ref::to_hex(ref::mul(c, {{3}}, P).x));
}

}  // namespace
