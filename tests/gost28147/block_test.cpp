#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "gost28147.h"
#include "key_shares.h"
#include "random.h"
#include "reference.h"
#include "test_support.h"

namespace {

struct Shares {
    std::uint32_t a[8];
    std::uint32_t b[8];
};

// Any split of `key` into two shares.
Shares split(const std::uint32_t key[8], std::mt19937& rng) {
    Shares s{};
    for (int i = 0; i < 8; ++i) {
        s.b[i] = static_cast<std::uint32_t>(rng());
        s.a[i] = key[i] - s.b[i];
    }
    return s;
}

// The three transforms against the textbook cipher, for the test set and
// random sets, random keys, random shares of them and random blocks.
TEST(GOST28147Block, TransformsMatchTheTextbookCipher) {
    const unsigned seed = 5150;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    for (int set = 0; set < 4; ++set) {
        const Reference_Boxes boxes = set == 0 ? test_boxes() : random_boxes(rng);
        const GOST_28147_Params p = params_of(boxes);
        for (int trial = 0; trial < 200; ++trial) {
            std::uint32_t key[8];
            for (auto& k : key) k = static_cast<std::uint32_t>(rng());
            const Shares s = split(key, rng);
            const std::uint32_t in[2] = {static_cast<std::uint32_t>(rng()), static_cast<std::uint32_t>(rng())};
            const std::uint32_t data[2] = {static_cast<std::uint32_t>(rng()), static_cast<std::uint32_t>(rng())};

            std::uint32_t out[2];
            std::uint32_t expected[2] = {in[0], in[1]};
            GOST_28147_encrypt_block(p.tables, s.a, s.b, in, out);
            reference_encrypt(boxes, key, expected);
            ASSERT_EQ(out[0], expected[0]) << "set " << set << " trial " << trial;
            ASSERT_EQ(out[1], expected[1]);

            expected[0] = in[0];
            expected[1] = in[1];
            GOST_28147_decrypt_block(p.tables, s.a, s.b, in, out);
            reference_decrypt(boxes, key, expected);
            ASSERT_EQ(out[0], expected[0]);
            ASSERT_EQ(out[1], expected[1]);

            std::uint32_t state[2] = {in[0], in[1]};
            expected[0] = in[0] ^ data[0];
            expected[1] = in[1] ^ data[1];
            GOST_28147_mac_block(p.tables, s.a, s.b, state, data);
            reference_mac(boxes, key, expected);
            ASSERT_EQ(state[0], expected[0]);
            ASSERT_EQ(state[1], expected[1]);
        }
    }
}

// Decryption inverts encryption under any shares, in place as well; the
// clear split (A = K, B = 0) encrypts exactly as any other split.
TEST(GOST28147Block, RoundTripAndShareIndependenceInPlace) {
    const unsigned seed = 99;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const std::uint32_t* t = GOST_28147_default_params.tables;
    for (int trial = 0; trial < 500; ++trial) {
        std::uint32_t key[8];
        for (auto& k : key) k = static_cast<std::uint32_t>(rng());
        const Shares s = split(key, rng);
        const std::uint32_t zero[8] = {};
        const std::uint32_t plain[2] = {static_cast<std::uint32_t>(rng()), static_cast<std::uint32_t>(rng())};

        std::uint32_t clear_split[2];
        GOST_28147_encrypt_block(t, key, zero, plain, clear_split);
        std::uint32_t block[2] = {plain[0], plain[1]};
        GOST_28147_encrypt_block(t, s.a, s.b, block, block);
        ASSERT_EQ(block[0], clear_split[0]);
        ASSERT_EQ(block[1], clear_split[1]);
        GOST_28147_decrypt_block(t, s.a, s.b, block, block);
        ASSERT_EQ(block[0], plain[0]);
        ASSERT_EQ(block[1], plain[1]);
    }
}

// The refresh moves the next 32 bytes of the generator, read as
// little-endian words, from share A to share B: 8 generator steps.
TEST(GOST28147Block, RefreshMovesTheNextRandomWordsBetweenShares) {
    Random_State random = crafted_random_state();
    Random_State copy = random;
    std::uint8_t bytes[32];
    Random(&copy, bytes, 32);

    std::uint32_t a[8] = {1, 2, 3, 4, 5, 6, 7, 0xFFFFFFFFu};
    std::uint32_t b[8] = {9, 0, 0, 0, 0, 0, 0, 1};
    const Random_State before = random;
    GOST_28147_key_refresh(&random, a, b);
    EXPECT_EQ(steps_between(before, random), 8);
    const std::uint32_t a0[8] = {1, 2, 3, 4, 5, 6, 7, 0xFFFFFFFFu};
    const std::uint32_t b0[8] = {9, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t r = sultra_load_le32(bytes + 4 * i);
        EXPECT_EQ(a[i], a0[i] - r) << i;
        EXPECT_EQ(b[i], b0[i] + r) << i;
    }
}

TEST(GOST28147Block, RefreshThroughTheDefaultStateKeepsTheKey) {
    std::uint32_t a[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    std::uint32_t b[8] = {};
    GOST_28147_key_refresh(nullptr, a, b);
    int changed = 0;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(a[i] + b[i], static_cast<std::uint32_t>(10 * (i + 1)));
        changed += b[i] != 0;
    }
    EXPECT_GT(changed, 0);
}

TEST(GOST28147Block, KeyLoadReadsLittleEndianWordsThenRefreshes) {
    const std::vector<std::uint8_t> key = hex(
        "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"
        "01 02 03 04 05 06 07 08 F0 E0 D0 C0 B0 A0 90 80");
    Random_State random = crafted_random_state();
    std::uint32_t a[8];
    std::uint32_t b[8];
    GOST_28147_key_load(&random, a, b, key.data());
    const std::uint32_t expected[8] = {0x33221100u, 0x77665544u, 0xBBAA9988u, 0xFFEEDDCCu,
                                       0x04030201u, 0x08070605u, 0xC0D0E0F0u, 0x8090A0B0u};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(a[i] + b[i], expected[i]) << i;
        EXPECT_NE(b[i], 0u) << i;
    }
}

}  // namespace
