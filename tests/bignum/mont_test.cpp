#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bignum_reference.h"
#include "mont.h"

namespace {

using ref::from_hex;
using ref::to_hex;

mont_modulus make_modulus(const char* n_hex) {
    mont_modulus m{};
    m.n = from_hex(n_hex);
    m.n_prime = mont_n_prime(&m.n);
    mont_r2(&m.r2, &m.n);
    return m;
}

const char* const P_HEX = "8000000000000000000000000000000000000000000000000000000000000431";
const char* const Q_HEX = "8000000000000000000000000000000150FE8A1892976154C59CFC193ACCF5B3";
// CryptoPro-A field prime (RFC 4357): close to 2^256, so lazy residues
// have little room above n.
const char* const PA_HEX = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFD97";

TEST(Mont, ConstantsOfTheExampleCurve) {
    const mont_modulus p = make_modulus(P_HEX), q = make_modulus(Q_HEX);
    EXPECT_EQ(p.n_prime, 0x883B2B2Fu);
    EXPECT_EQ(q.n_prime, 0x34713E85u);
    EXPECT_EQ(to_hex(p.r2), to_hex(from_hex("464584")));
    EXPECT_EQ(to_hex(q.r2), "6E749E5B503B112AC0DB8B05C83AD16A4AF1F8AC73C6C555ECAED44677F7F28D");
    for (const auto* m : {&p, &q}) {
        EXPECT_EQ(static_cast<std::uint32_t>(m->n.w[0] * m->n_prime), 0xFFFFFFFFu);
        EXPECT_EQ(to_hex(m->r2), to_hex(ref::times_r(ref::times_r(INT256_ONE, m->n), m->n)));
    }
}

TEST(Mont, WindowRecodeCases) {
    struct Case {
        const char* k;
        int w;
        std::vector<std::pair<int, int>> digits;  // position, digit
    };
    std::vector<std::pair<int, int>> all_ones;
    for (int t = 0; t <= 250; t += 5) all_ones.push_back({t, 16});
    all_ones.push_back({255, 1});
    const Case cases[] = {
        {"00", 5, {}},
        {"01", 5, {{0, 1}}},
        {"0B", 5, {{0, 6}}},
        {"7F", 7, {{0, 64}}},
        {"80", 7, {{7, 1}}},
        {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 5, all_ones},
        // A window open at bit 254 runs past the top: missing bits are 0.
        {"C000000000000000000000000000000000000000000000000000000000000000", 7, {{254, 2}}},
    };
    for (const auto& c : cases) {
        const int256 k = from_hex(c.k);
        std::uint8_t digits[256];
        std::memset(digits, 0xAA, sizeof digits);
        window_recode(&k, digits, c.w);
        std::uint8_t expected[256] = {};
        for (const auto& [t, d] : c.digits) expected[t] = static_cast<std::uint8_t>(d);
        for (int t = 0; t < 256; ++t) ASSERT_EQ(digits[t], expected[t]) << c.k << " at bit " << t;
    }
}

TEST(Mont, WindowRecodeSumsBackWithDigitsApart) {
    std::mt19937_64 rng(7);
    for (int w : {1, 5, 7}) {
        for (int i = 0; i < 50; ++i) {
            const int256 k = ref::random_int256(rng);
            std::uint8_t digits[256];
            window_recode(&k, digits, w);
            // Sum (2d - 1) 2^t in nine words, so a carry past 2^256 shows.
            std::uint32_t acc[9] = {};
            int last = -1000;
            for (int t = 0; t < 256; ++t) {
                if (digits[t] == 0) continue;
                ASSERT_LE(digits[t], 1 << (w - 1));
                ASSERT_GE(t - last, w);
                last = t;
                std::uint64_t carry = static_cast<std::uint64_t>(2 * digits[t] - 1) << (t % 32);
                for (int i = t / 32; i < 9 && carry != 0; ++i) {
                    const std::uint64_t s = acc[i] + (carry & 0xFFFFFFFFu);
                    acc[i] = static_cast<std::uint32_t>(s);
                    carry = (carry >> 32) + (s >> 32);
                }
            }
            int256 sum;
            std::memcpy(sum.w, acc, 32);
            ASSERT_EQ(acc[8], 0u);
            ASSERT_EQ(to_hex(sum), to_hex(k)) << "w = " << w;
        }
    }
}

// Inputs near 2^256 - 1, small ones, n - 1, n and random values.
std::vector<int256> mul_inputs(const int256& n, std::mt19937_64& rng) {
    std::vector<int256> v = {INT256_ZERO, INT256_ONE, INT256_TWO, n,
                             from_hex("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"),
                             from_hex("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFE"),
                             from_hex("FFFFFFFF00000000FFFFFFFF00000000FFFFFFFF00000000FFFFFFFF00000000")};
    int256 n1 = n;
    ref::sub(n1, INT256_ONE);
    v.push_back(n1);
    for (int i = 0; i < 40; ++i) v.push_back(ref::random_int256(rng));
    return v;
}

// Both multiplication and squaring codes (BMI2/ADX where the processor has
// it, and the portable one) against the 32-bit loop.
TEST(Mont, MulGivesTheWordsOfThe32BitLoop) {
    const unsigned seed = 1234;
    SCOPED_TRACE(seed);
    std::mt19937_64 rng(seed);
    struct Restore {
        bool before = mont_fast_path(true);
        ~Restore() { mont_fast_path(before); }
    } restore;
    // Beside the curves' moduli, the ends of the two shapes with a short
    // reduction (2^255 + c and 2^256 - c, c < 2^64) and their neighbours.
    const char* const moduli[] = {P_HEX, Q_HEX, PA_HEX,
                                  "8000000000000000000000000000000000000000000000000000000000000001",
                                  "800000000000000000000000000000000000000000000000FFFFFFFFFFFFFFFF",
                                  "8000000000000000000000000000000000000000000000010000000000000001",
                                  "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
                                  "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0000000000000001",
                                  "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFFFFFFFFFFFF"};
    for (const bool fast : {true, false})
    for (const char* n_hex : moduli) {
        SCOPED_TRACE(fast ? "fast path" : "portable path");
        mont_fast_path(fast);
        const mont_modulus m = make_modulus(n_hex);
        const auto inputs = mul_inputs(m.n, rng);
        for (const auto& a : inputs) {
            int256 sq;
            mont_sqr(&a, &sq, &m);  // the dedicated squaring gives the product's words
            ASSERT_EQ(to_hex(sq), to_hex(ref::cios32(a, a, m.n, m.n_prime))) << n_hex << "\n a " << to_hex(a);
            for (const auto& b : inputs) {
                int256 out;
                mont_mul(&out, &a, &b, &m);
                ASSERT_EQ(to_hex(out), to_hex(ref::cios32(a, b, m.n, m.n_prime)))
                    << n_hex << "\n a " << to_hex(a) << "\n b " << to_hex(b);
                // out * 2^256 = a * b (mod n)
                ASSERT_EQ(to_hex(ref::times_r(out, m.n)), to_hex(ref::mul_mod(a, b, m.n)));
            }
        }
    }
}

TEST(Mont, RoundTripThroughMontgomeryForm) {
    std::mt19937_64 rng(99);
    for (const char* n_hex : {P_HEX, Q_HEX, PA_HEX}) {
        const mont_modulus m = make_modulus(n_hex);
        for (const auto& x : mul_inputs(m.n, rng)) {
            int256 xm, back;
            mont_mul(&xm, &x, &m.r2, &m);
            mont_from(&back, &xm, &m);
            int256_reduce(&back, &m.n);
            ASSERT_EQ(to_hex(back), to_hex(ref::mod(x, m.n))) << n_hex << " " << to_hex(x);
            int256 sq1, sq2;
            mont_sqr(&xm, &sq1, &m);
            mont_mul(&sq2, &xm, &xm, &m);
            ASSERT_TRUE(ref::eq(sq1, sq2));
        }
        int256 one;
        mont_one(&one, &m);
        int256 from_r2;
        mont_from(&from_r2, &m.r2, &m);
        EXPECT_EQ(to_hex(one), to_hex(from_r2));
    }
}

TEST(Mont, ExpInvertsAndMatchesReference) {
    const unsigned seed = 5;
    SCOPED_TRACE(seed);
    std::mt19937_64 rng(seed);
    for (const char* n_hex : {P_HEX, Q_HEX, PA_HEX}) {
        const mont_modulus m = make_modulus(n_hex);
        int256 e = m.n;
        ref::sub(e, INT256_TWO);
        int256 one;
        mont_one(&one, &m);
        for (int i = 0; i < 10; ++i) {
            const int256 x = ref::mod(ref::random_int256(rng), m.n);
            int256 xm, inv, product;
            mont_mul(&xm, &x, &m.r2, &m);
            mont_exp(&xm, &e, &inv, &m);
            mont_mul(&product, &xm, &inv, &m);
            int256_reduce(&product, &m.n);
            ASSERT_EQ(to_hex(product), to_hex(one)) << to_hex(x);

            // A random exponent against square-and-multiply.
            const int256 k = ref::random_int256(rng);
            int256 powm, pow;
            mont_exp(&xm, &k, &powm, &m);
            mont_from(&pow, &powm, &m);
            int256_reduce(&pow, &m.n);
            ASSERT_EQ(to_hex(pow), to_hex(ref::pow_mod(x, k, m.n)));
        }
        int256 zero_inv;
        mont_exp(&INT256_ZERO, &e, &zero_inv, &m);
        int256_reduce(&zero_inv, &m.n);
        EXPECT_TRUE(int256_is_zero(&zero_inv));

        // Exponent 1 is the base itself, exponent 0 the representative of 1.
        int256 xm = m.r2, out;
        mont_exp(&xm, &INT256_ONE, &out, &m);
        EXPECT_TRUE(ref::eq(out, xm));
        mont_exp(&xm, &INT256_ZERO, &out, &m);
        EXPECT_TRUE(ref::eq(out, one));
    }
}

}  // namespace
