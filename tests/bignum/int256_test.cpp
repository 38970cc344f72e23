#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bignum_reference.h"
#include "int256.h"

namespace {

using ref::from_hex;
using ref::to_hex;

const int256 P = from_hex("8000000000000000000000000000000000000000000000000000000000000431");
const int256 Q = from_hex("8000000000000000000000000000000150FE8A1892976154C59CFC193ACCF5B3");
const int256 MAX = from_hex("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");

TEST(Int256, ConvertPlacesWordsAndIsItsOwnInverse) {
    std::uint8_t one[32] = {};
    one[31] = 1;
    int256 x;
    int256_convert(&x, one);
    EXPECT_EQ(to_hex(x), to_hex(INT256_ONE));

    std::uint8_t top[32] = {0x80};
    int256_convert(&x, top);
    EXPECT_EQ(x.w[7], 0x80000000u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(x.w[i], 0u);

    std::uint8_t counting[32], back[32];
    for (int i = 0; i < 32; ++i) counting[i] = static_cast<std::uint8_t>(i);
    int256_convert(&x, counting);
    EXPECT_EQ(x.w[0], 0x1C1D1E1Fu);
    EXPECT_EQ(x.w[7], 0x00010203u);
    int256_convert(back, &x);
    EXPECT_EQ(::to_hex(back, 32), ::to_hex(counting, 32));
}

TEST(Int256, CompareIsUnsignedFromTheTopWord) {
    int256 a = INT256_ZERO, b = INT256_ZERO;
    EXPECT_EQ(int256_compare(&a, &b), 0);
    a.w[0] = 0xFFFFFFFF;
    EXPECT_EQ(int256_compare(&a, &b), 1);
    EXPECT_EQ(int256_compare(&b, &a), -1);
    b.w[7] = 1;  // a higher word outweighs every lower one
    EXPECT_EQ(int256_compare(&a, &b), -1);
    EXPECT_EQ(int256_compare(&P, &Q), -1);
}

int256 minus(int256 a, const int256& b) {
    ref::sub(a, b);
    return a;
}

// Lazy results: exact words, not just congruence.
TEST(Int256, AddModSubtractsOnlyOnCarry) {
    struct Case {
        const char* name;
        int256 a, b, n, expected;
    };
    const int256 q_minus_1 = minus(Q, INT256_ONE);
    int256 q_plus_1 = Q;
    q_plus_1.w[0] += 1;
    // 2^257 - 2 - 2p, as 256-bit words: (2^256 - 2) - 2p mod 2^256.
    const int256 twice = minus(minus(minus(MAX, INT256_ONE), P), P);
    const Case cases[] = {
        {"2^256-1 + 1 mod p: one subtraction", MAX, INT256_ONE, P, minus(INT256_ZERO, P)},
        {"q-1 + 2 mod q: no carry, nothing subtracted", q_minus_1, INT256_TWO, Q, q_plus_1},
        {"2^256-1 + 2^256-1 mod p: two subtractions", MAX, MAX, P, twice},
        {"0 + 0", INT256_ZERO, INT256_ZERO, P, INT256_ZERO},
    };
    for (const auto& c : cases) {
        int256 out;
        int256_add_mod(&c.a, &c.b, &out, &c.n);
        EXPECT_EQ(to_hex(out), to_hex(c.expected)) << c.name;
    }
}

TEST(Int256, SubModAddsOnlyOnBorrow) {
    int256 out;
    int256_sub_mod(&INT256_ZERO, &INT256_ONE, &out, &Q);
    EXPECT_EQ(to_hex(out), to_hex(minus(Q, INT256_ONE)));
    int256_sub_mod(&Q, &Q, &out, &Q);
    EXPECT_EQ(to_hex(out), to_hex(INT256_ZERO));
    // 0 - (2^256 - 1) stands for 1 - 2^256: p is added twice, the second
    // addition carrying, leaving 1 + 2p - 2^256.
    int256_sub_mod(&INT256_ZERO, &MAX, &out, &P);
    EXPECT_EQ(to_hex(out), to_hex(from_hex("0863")));
}

TEST(Int256, OperandsMayAliasTheOutput) {
    int256 x = from_hex("0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF");
    const int256 start = x;
    int256_add_mod(&x, &x, &x, &P);
    EXPECT_EQ(to_hex(x), "02468ACF13579BDE02468ACF13579BDE02468ACF13579BDE02468ACF13579BDE");
    int256_sub_mod(&x, &start, &x, &P);
    EXPECT_EQ(to_hex(x), to_hex(start));
}

TEST(Int256, ReduceGivesTheLeastResidue) {
    int256 x = P;
    int256_reduce(&x, &P);
    EXPECT_TRUE(int256_is_zero(&x));
    x = MAX;
    int256_reduce(&x, &P);
    EXPECT_EQ(to_hex(x), to_hex(minus(MAX, P)));
    x = minus(Q, INT256_ONE);
    int256_reduce(&x, &Q);
    EXPECT_EQ(to_hex(x), to_hex(minus(Q, INT256_ONE)));
    // A stored p is congruent to zero but is not the zero value.
    EXPECT_FALSE(int256_is_zero(&P));
}

TEST(Int256, RandomAddSubAgreeWithReference) {
    const unsigned seed = 20240601;
    SCOPED_TRACE(seed);
    std::mt19937_64 rng(seed);
    for (int i = 0; i < 2000; ++i) {
        const int256 a = ref::random_int256(rng), b = ref::random_int256(rng);
        const int256& n = (i & 1) ? P : Q;
        int256 sum, diff;
        int256_add_mod(&a, &b, &sum, &n);
        int256_sub_mod(&a, &b, &diff, &n);
        int256_reduce(&sum, &n);
        int256_reduce(&diff, &n);
        ASSERT_EQ(to_hex(sum), to_hex(ref::add_mod(a, b, n))) << to_hex(a) << " " << to_hex(b);
        ASSERT_EQ(to_hex(diff), to_hex(ref::sub_mod(a, b, n))) << to_hex(a) << " " << to_hex(b);
    }
}

// The 64-bit limb code against the eight-word definition, word for word:
// random operands, operands near 2^256 and near n (where the number of
// subtractions or additions changes), on both example moduli and
// CryptoPro-A's p, whose lazy residues have little room above n.
TEST(Int256, LazyResultsAreTheWordsOfTheEightWordDefinition) {
    const unsigned seed = 77;
    SCOPED_TRACE(seed);
    std::mt19937_64 rng(seed);
    const int256 PA = from_hex("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFD97");
    for (const int256& n : {P, Q, PA}) {
        std::vector<int256> v = {INT256_ZERO, INT256_ONE, n, minus(n, INT256_ONE), MAX, minus(MAX, n),
                                 minus(INT256_ZERO, n)};
        for (int i = 0; i < 60; ++i) v.push_back(ref::random_int256(rng));
        for (const auto& a : v) {
            for (const auto& b : v) {
                int256 sum, diff, red = a;
                int256_add_mod(&a, &b, &sum, &n);
                int256_sub_mod(&a, &b, &diff, &n);
                int256_reduce(&red, &n);
                ASSERT_EQ(to_hex(sum), to_hex(ref::lazy_add_mod32(a, b, n))) << to_hex(a) << " + " << to_hex(b);
                ASSERT_EQ(to_hex(diff), to_hex(ref::lazy_sub_mod32(a, b, n))) << to_hex(a) << " - " << to_hex(b);
                ASSERT_EQ(to_hex(red), to_hex(ref::mod(a, n))) << to_hex(a);
            }
        }
    }
}

}  // namespace
