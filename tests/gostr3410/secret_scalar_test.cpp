// The constant-time products with secret scalars against the defined
// sliding window: signatures from given nonces on the comb curves and on
// the fixed-window path (CryptoPro-B, and the comb curves with comb_ready
// cleared), the fixed windows' k P and digits, and both forms of the table
// read.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "curve_fixture.h"
#include "lookup.h"
#include "sign_fixture.h"

namespace {

__extension__ typedef __int128 i128;

using curve_test::affine;
using curve_test::is_infinity;

// id-GostR3410-2001-CryptoPro-B-ParamSet (RFC 4357): no comb.
std::unique_ptr<GOST_R3410_Params> make_cryptopro_b() {
    return make_params("8000000000000000000000000000000000000000000000000000000000000C99",
                       "800000000000000000000000000000015F700CFFF1A624E5E497161BCC8A198F",
                       "8000000000000000000000000000000000000000000000000000000000000C96",
                       "3E1AF419A269A5F866A7D3C25C3DF80AE979259373FF2B182F49D4CE7E1BBC8B", "01",
                       "3FA8124359F96680B83D1C3EB2C070E5C545C9858D03ECFB744BF8D717717EFC");
}

std::unique_ptr<GOST_R3410_Params> make_example() {
    return make_params(EXAMPLE_P, EXAMPLE_Q, "07", curve_test::EXAMPLE.b, "02", curve_test::EXAMPLE.y);
}

int256 small(std::uint32_t v) {
    int256 k = INT256_ZERO;
    k.w[0] = v;
    return k;
}

int256 minus(int256 a, const int256& b) {
    ref::sub(a, b);
    return a;
}

// v 2^(7j) summed over the 36 full windows: the same comb digit everywhere.
int256 every_window(std::uint32_t v) {
    int256 k = INT256_ZERO;
    for (int j = 0; j < 36; ++j) {
        const int bit = 7 * j;
        std::uint64_t carry = std::uint64_t{v} << (bit & 31);
        for (int i = bit >> 5; i < 8 && carry != 0; ++i) {
            const std::uint64_t s = std::uint64_t{k.w[i]} + (carry & 0xFFFFFFFFu);
            k.w[i] = static_cast<std::uint32_t>(s);
            carry = (carry >> 32) + (s >> 32);
        }
    }
    return k;
}

// The last window of the fixed windows meets acc = entry for the odd
// k' = q + 2 d_0, d_0 = 128 - (q mod 256) (when q mod 256 > 128): k' itself
// and the even k' + 1, which runs as k'; and the final addition of P for
// an even k meets it for k = 2.
std::vector<int256> fixed_window_doublings(const int256& q) {
    const std::uint32_t low = q.w[0] & 0xFFu;
    if (low <= 128) return {};
    const int256 k = minus(q, small(2 * (low - 128)));
    int256 k1 = k;
    k1.w[0] += 1;  // k is odd: no carry
    return {k, k1, INT256_TWO};
}

// The comb's top window meets acc = entry for k = 2 D 2^252 mod q whose top
// digit is D (k = 2^256 - q on the example curve).
std::vector<int256> comb_top_doublings(const int256& q) {
    std::vector<int256> out;
    int256 p253 = INT256_ZERO;
    p253.w[7] = 1u << 29;
    for (std::uint32_t D = 1; D <= 16; ++D) {
        const int256 k = ref::mul_mod(small(D), p253, q);
        std::int8_t digits[GOST_R3410_COMB_WINDOWS];
        ec_comb_recode(&k, digits);
        if (digits[GOST_R3410_COMB_WINDOWS - 1] == static_cast<std::int8_t>(D)) out.push_back(k);
    }
    return out;
}

// Nonces where the digits of either recoding change shape.
std::vector<int256> nonces(const int256& q, std::mt19937_64& rng) {
    std::vector<int256> v = {small(1), small(2), small(3), minus(q, INT256_ONE), minus(q, INT256_TWO),
                             small(64), small(65), small(127), small(128), every_window(64), every_window(65),
                             every_window(1)};
    for (const char* h : {"8000000000000000000000000000000000000000000000000000000000000001",  // low weight
                          "0000000000000000000000000000000100000000000000010000000000000001",
                          "3000000000000000000000000000000000000000000000000000000000000000",  // top digit alone
                          "0000000000000000000000000000000000001000000000000000000000000000",  // one digit
                          "0400000000000000000000000000000000000000000000000000000000000001",
                          "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"})  // above q
        v.push_back(ref::from_hex(h));
    for (int zeros : {8, 32, 128}) {  // leading zero bits
        int256 k = ref::random_int256(rng);
        for (int bit = 255; bit >= 256 - zeros; --bit) k.w[bit >> 5] &= ~(1u << (bit & 31));
        k.w[(255 - zeros) >> 5] |= 1u << ((255 - zeros) & 31);
        v.push_back(k);
    }
    for (const int256& k : fixed_window_doublings(q)) v.push_back(k);
    for (const int256& k : comb_top_doublings(q)) v.push_back(k);
    for (int i = 0; i < 12; ++i) v.push_back(ref::mod(ref::random_int256(rng), q));
    return v;
}

// The signature the defined procedure gives: the sliding-window k P over
// base_table, its x mod q, and s = r d + k e mod q.
Bytes64 defined_signature(const GOST_R3410_Params* params, const int256& d, const Bytes32& digest,
                          const int256& nonce) {
    const int256& q = params->q.n;
    const int256 k = ref::mod(nonce, q);
    EC_Point v;
    ec_scalar_mul(params, params->base_table, 7, &k, nullptr, 0, nullptr, &v);
    int256 r;
    ec_point_x(params, &r, &v);
    r = ref::mod(r, q);
    int256 e;
    int256_convert(&e, digest.data());
    e = ref::mod(e, q);
    if (int256_is_zero(&e)) e = INT256_ONE;
    const int256 s = ref::add_mod(ref::mul_mod(r, d, q), ref::mul_mod(k, e, q), q);
    Bytes64 out{};
    int256_convert(out.data(), &r);
    int256_convert(out.data() + 32, &s);
    return out;
}

// The example curve's numbers with the base point (2, 5): off the curve, so
// on another curve of the same a, whose group order is not q. No comb.
std::unique_ptr<GOST_R3410_Params> make_off_curve() {
    return make_params(EXAMPLE_P, EXAMPLE_Q, "07", curve_test::EXAMPLE.b, "02", "05");
}

struct SignCase {
    const char* name;
    std::unique_ptr<GOST_R3410_Params> (*make)();
    bool comb;  // false: comb_ready cleared, so the fixed windows run
};

const SignCase SIGN_CASES[] = {
    {"example, comb", make_example, true},
    {"example, fixed windows", make_example, false},
    {"cryptopro_a, comb", make_cryptopro_a, true},
    {"cryptopro_a, fixed windows", make_cryptopro_a, false},
    {"cryptopro_b, fixed windows", make_cryptopro_b, false},
    {"base point off the curve, fixed windows", make_off_curve, false},
};

TEST(SecretScalars, SignaturesAreThoseOfTheSlidingWindow) {
    std::mt19937_64 rng(71);
    for (const SignCase& c : SIGN_CASES) {
        SCOPED_TRACE(c.name);
        auto params = c.make();
        if (!c.comb) params->comb_ready = 0;
        ASSERT_EQ(params->comb_ready, c.comb ? 1u : 0u);
        const int256 q = params->q.n;
        // The constructed exceptional cases exist where the comments say
        // (for P of order q; off the curve they are ordinary nonces).
        EXPECT_EQ(fixed_window_doublings(q).size(), 3u);
        if (c.make == make_example) {
            EXPECT_EQ(comb_top_doublings(q).size(), 1u);
        }

        const int256 d = ref::mod(ref::random_int256(rng), q);
        Bytes32 d_bytes{}, digest{};
        int256_convert(d_bytes.data(), &d);
        for (auto& b : digest) b = static_cast<std::uint8_t>(rng());
        KeyPair kp(params.get());
        ASSERT_EQ(GOST_R3410_set_private_key(kp.get(), d_bytes.data()), STATUS_OK);
        for (const int256& k : nonces(q, rng)) {
            Bytes32 nonce{};
            int256_convert(nonce.data(), &k);
            Bytes64 sig{};
            ASSERT_EQ(GOST_R3410_sign_with_nonces(kp.get(), digest.data(), sig.data(), nonce.data(), 1), STATUS_OK)
                << ref::to_hex(k);
            EXPECT_EQ(sig, defined_signature(params.get(), d, digest, k)) << "k " << ref::to_hex(k);
        }
    }
}

// Signed odd digits: k = sum d_i 2^(7i), d_i odd, |d_i| <= 127, the top one
// in 1..15.
TEST(SecretScalars, FixedWindowDigitsSumBack) {
    std::mt19937_64 rng(73);
    std::vector<int256> ks = {INT256_ONE, small(127), small(129), small(255), ref::from_hex(EXAMPLE_Q),
                              ref::from_hex("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF")};
    for (int i = 0; i < 20; ++i) {
        int256 k = ref::random_int256(rng);
        k.w[0] |= 1;
        ks.push_back(k);
    }
    for (const int256& k : ks) {
        std::int8_t digits[GOST_R3410_COMB_WINDOWS];
        ec_base_recode(&k, digits);
        // Horner from the top over 9 signed 64-bit words is exact here:
        // every partial value lies in (-2^256, 2^256).
        i128 words[9] = {};
        for (int i = GOST_R3410_COMB_WINDOWS - 1; i >= 0; --i) {
            const int d = digits[i];
            ASSERT_EQ(d & 1, 1) << ref::to_hex(k) << " digit " << i;
            if (i == GOST_R3410_COMB_WINDOWS - 1) {
                ASSERT_GE(d, 1);
                ASSERT_LE(d, 15);
            } else {
                ASSERT_LE(d < 0 ? -d : d, 127);
            }
            // words = words * 2^7 + d, carried into 32-bit words
            i128 carry = d;
            for (auto& w : words) {
                const i128 v = w * 128 + carry;
                w = v & 0xFFFFFFFF;
                carry = v >> 32;  // arithmetic: negative values borrow
            }
            ASSERT_EQ(carry, 0);
        }
        for (int i = 0; i < 8; ++i) ASSERT_EQ(static_cast<std::uint32_t>(words[i]), k.w[i]) << ref::to_hex(k);
        ASSERT_EQ(words[8], 0);
    }
}

TEST(SecretScalars, FixedWindowProductIsTheSlidingWindowPoint) {
    std::mt19937_64 rng(79);
    for (auto make : {make_example, make_cryptopro_a, make_cryptopro_b}) {
        const auto params = make();
        const GOST_R3410_Params* ctx = params.get();
        const int256 q = ctx->q.n;
        std::vector<int256> ks = {INT256_ONE, INT256_TWO, minus(q, INT256_ONE), minus(q, INT256_TWO), small(254),
                                  small(256)};
        for (const int256& k : fixed_window_doublings(q)) ks.push_back(k);
        for (int i = 0; i < 16; ++i) ks.push_back(ref::mod(ref::random_int256(rng), q));
        for (const int256& k : ks) {
            EC_Point slow, fast;
            ec_scalar_mul(ctx, ctx->base_table, 7, &k, nullptr, 0, nullptr, &slow);
            ec_base_mul(ctx, &k, &fast);
            const ref::Affine a = affine(ctx, slow), b = affine(ctx, fast);
            ASSERT_EQ(ref::to_hex(a.x), ref::to_hex(b.x)) << ref::to_hex(q) << " k " << ref::to_hex(k);
            ASSERT_EQ(ref::to_hex(a.y), ref::to_hex(b.y)) << ref::to_hex(q) << " k " << ref::to_hex(k);
        }
        EC_Point zero;
        ec_base_mul(ctx, &INT256_ZERO, &zero);
        EXPECT_TRUE(is_infinity(ctx, zero));
    }
}

// ec_point_x's inversion by the run of ones against mont_exp with p - 2,
// on moduli with a long leading run (CryptoPro-A), a short one and few ones
// after it (the example curve, CryptoPro-B), and many (CryptoPro-C's p,
// which takes mont_exp itself); Z = 0 gives x = 0.
TEST(SecretScalars, AffineXIsTheInversionsX) {
    std::mt19937_64 rng(83);
    auto make_c = [] {
        return make_params("9B9F605F5A858107AB1EC85E6B41C8AACF846E86789051D37998F7B9022D759B",
                           "9B9F605F5A858107AB1EC85E6B41C8AA582CA3511EDDFB74F02F3A6598980BB9",
                           "9B9F605F5A858107AB1EC85E6B41C8AACF846E86789051D37998F7B9022D7598", "805A", "00",
                           "41ECE55743711A8C3CBF3783CD08C0EE4D4DC440D4641A8F366E550DFDB3BB67");
    };
    for (auto make : {+make_example, +make_cryptopro_a, +make_cryptopro_b, +make_c}) {
        const auto params = make();
        const GOST_R3410_Params* ctx = params.get();
        const mont_modulus* m = &ctx->p;
        for (int i = 0; i < 24; ++i) {
            EC_Point v;
            v.x = ref::random_int256(rng);
            v.y = ref::random_int256(rng);
            v.z = i == 0 ? INT256_ZERO : ref::random_int256(rng);
            int256 zi, zi2, t, want, got;
            mont_exp(&v.z, &ctx->p_minus_2, &zi, m);
            mont_sqr(&zi, &zi2, m);
            mont_mul(&t, &zi2, &v.x, m);
            mont_from(&want, &t, m);
            want = ref::mod(want, m->n);
            ec_point_x(ctx, &got, &v);
            ASSERT_EQ(ref::to_hex(got), ref::to_hex(want)) << ref::to_hex(m->n) << " z " << ref::to_hex(v.z);
        }
    }
}

// Every index of both tables, in every form the processor runs, and
// indices of no entry.
TEST(SecretScalars, TableReadGivesTheEntryInEveryForm) {
    const auto params = make_cryptopro_a();
    const GOST_R3410_Params* ctx = params.get();
    struct Restore {
        ec_lookup_form before = ec_table_lookup_force(ec_lookup_form::baseline);
        ~Restore() { ec_table_lookup_force(before); }
    } restore;
    for (const ec_lookup_form form : {ec_lookup_form::baseline, ec_lookup_form::avx2, ec_lookup_form::avx512}) {
        if (!ec_table_lookup_available(form)) continue;
        ec_table_lookup_force(form);
        const int f = static_cast<int>(form);
        for (std::uint32_t index : {0u, 1u, 31u, 62u, 63u, 64u, 65u, 1000u, 0xFFFFFFFFu}) {
            EC_Affine want_comb{}, want_base{}, got;
            if (index < 64) {
                want_comb = ctx->comb_table[5][index];
                want_base = {ctx->base_table[index].x, ctx->base_table[index].y};
            }
            std::memset(&got, 0xA5, sizeof got);
            ec_table_lookup(ctx->comb_table[5], sizeof(EC_Affine), 64, index, &got);
            EXPECT_EQ(std::memcmp(&got, &want_comb, sizeof got), 0) << "comb " << index << " form " << f;
            std::memset(&got, 0xA5, sizeof got);
            ec_table_lookup(ctx->base_table, sizeof(EC_Point), 64, index, &got);
            EXPECT_EQ(std::memcmp(&got, &want_base, sizeof got), 0) << "base " << index << " form " << f;
        }
        // Signatures do not depend on the form.
        KeyPair kp(ctx);
        kp.load_example();
        const Bytes32 e = num(EXAMPLE_E), k = num(EXAMPLE_K);
        Bytes64 sig{};
        ASSERT_EQ(GOST_R3410_sign_with_nonces(kp.get(), e.data(), sig.data(), k.data(), 1), STATUS_OK);
        int256 d = ref::from_hex(EXAMPLE_D), nonce = ref::from_hex(EXAMPLE_K);
        d = ref::mod(d, ctx->q.n);
        EXPECT_EQ(sig, defined_signature(ctx, d, e, nonce)) << "form " << f;
    }
}

}  // namespace
