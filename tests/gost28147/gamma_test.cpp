#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "gamma.h"
#include "key_shares.h"
#include "lanes.h"
#include "modes_support.h"

namespace {

struct StepCase {
    std::uint32_t n3, n4, want_n3, want_n4;
};

TEST(GammaStep, CounterEdges) {
    const StepCase cases[] = {
        {0x00000000, 0x00000000, 0x01010101, 0x01010104},
        {0xFEFEFEFF, 0xFEFEFEFB, 0x00000000, 0xFFFFFFFF},  // N3 wraps; N4 sum exactly 2^32 - 1 is kept
        {0xFEFEFF00, 0xFEFEFEFC, 0x00000001, 0x00000001},  // N4 sum exactly 2^32: carry folded back
        {0xFFFFFFFF, 0xFFFFFFFF, 0x01010100, 0x01010104},
        {0x12345678, 0xFEFEFEFD, 0x13355779, 0x00000002},
    };
    for (const auto& c : cases) {
        std::uint32_t counter[2] = {c.n3, c.n4};
        GOST_28147_gamma_step(counter);
        EXPECT_EQ(counter[0], c.want_n3) << std::hex << c.n3;
        EXPECT_EQ(counter[1], c.want_n4) << std::hex << c.n4;
    }
}

// Many steps at once against one step at a time, from starting values at
// the carry edges (N4 = 0, 2^32 - 1 and sums landing on 2^32 - 1 or 2^32
// within the first four or a later step) and random ones, for counts around
// the four interleaved chains.
TEST(GammaStep, ManyStepsAsOneAtATime) {
    std::mt19937 rng(211);
    std::vector<std::uint32_t> n4s = {0, 1, 0xFFFFFFFFu, 0xFEFEFEFBu, 0xFEFEFEFCu, 0xFEFEFEFDu,
                                      0xFEFEFEFBu - 3 * 0x01010104u, 0xFEFEFEFCu - 5 * 0x01010104u};
    for (int i = 0; i < 8; ++i) n4s.push_back(static_cast<std::uint32_t>(rng()));
    for (const std::uint32_t n4 : n4s)
        for (const std::size_t count : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 9u, 13u, 320u, 1001u}) {
            const std::uint32_t start[2] = {static_cast<std::uint32_t>(rng()), n4};
            std::vector<std::uint32_t> want(2 * count), got(2 * count + 2, 0xA5A5A5A5u);
            std::uint32_t one[2] = {start[0], start[1]};
            for (std::size_t k = 0; k < count; ++k) {
                GOST_28147_gamma_step(one);
                want[2 * k] = one[0];
                want[2 * k + 1] = one[1];
            }
            std::uint32_t many[2] = {start[0], start[1]};
            GOST_28147_gamma_steps(many, got.data(), count);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin())) << std::hex << n4 << " count " << count;
            EXPECT_EQ(got[2 * count], 0xA5A5A5A5u);  // nothing past the last block
            EXPECT_EQ(many[0], one[0]);
            EXPECT_EQ(many[1], one[1]) << std::hex << n4 << " count " << count;
        }
}

// The multi-block transforms against the single-block ones, block by
// block: shared shares (encryption and decryption) and a pair of shares per
// lane, on random boxes and random blocks, with refreshed (non-zero) second
// shares.
TEST(Lanes, FourBlocksMatchSingleBlocks) {
    std::mt19937 rng(MODES_SEED);
    Random_State random = crafted_random_state();
    for (int trial = 0; trial < 16; ++trial) {
        GOST_28147_Params params{};
        const auto packed = random_bytes(rng, 64);
        ASSERT_EQ(GOST_28147_params_init(&params, packed.data()), STATUS_OK);
        const std::uint32_t* t = trial == 0 ? GOST_28147_default_params.tables : params.tables;
        static constexpr std::uint32_t ZERO_SHARE[8] = {};
        std::uint32_t a[4][8], b[4][8];
        for (int k = 0; k < 4; ++k) GOST_28147_key_load(&random, a[k], b[k], random_bytes(rng, 32).data());
        std::uint32_t blocks[8];
        for (auto& w : blocks) w = static_cast<std::uint32_t>(rng());

        std::uint32_t want_enc[8], want_dec[8], want_keys[8];
        for (int k = 0; k < 4; ++k) {
            GOST_28147_encrypt_block(t, a[0], b[0], blocks + 2 * k, want_enc + 2 * k);
            GOST_28147_decrypt_block(t, a[0], b[0], blocks + 2 * k, want_dec + 2 * k);
            GOST_28147_encrypt_block(t, a[k], ZERO_SHARE, blocks + 2 * k, want_keys + 2 * k);
        }
        std::uint32_t got[8];
        std::memcpy(got, blocks, sizeof got);
        GOST_28147_encrypt_blocks4(t, a[0], b[0], got);
        EXPECT_EQ(0, std::memcmp(got, want_enc, sizeof got)) << "encrypt, trial " << trial;
        std::memcpy(got, blocks, sizeof got);
        GOST_28147_decrypt_blocks4(t, a[0], b[0], got);
        EXPECT_EQ(0, std::memcmp(got, want_dec, sizeof got)) << "decrypt, trial " << trial;
        std::memcpy(got, blocks, sizeof got);
        GOST_28147_encrypt_blocks4_keys(t, a, got);
        EXPECT_EQ(0, std::memcmp(got, want_keys, sizeof got)) << "lane keys, trial " << trial;
    }
}

class Gamma : public ::testing::Test {
protected:
    std::mt19937 rng{MODES_SEED};
    Random_State random = crafted_random_state();
    GOST_28147_Gamma ctx{};
    std::vector<std::uint8_t> key = random_bytes(rng, 32);
    std::vector<std::uint8_t> synchro = random_bytes(rng, 8);

    void init(const std::uint8_t* s) {
        ASSERT_EQ(GOST_28147_gamma_clear(&ctx), STATUS_OK);
        ASSERT_EQ(GOST_28147_gamma_init(&ctx, nullptr, &random, key.data(), s), STATUS_OK);
    }
    std::vector<std::uint8_t> crypt_in_parts(const std::vector<std::uint8_t>& in,
                                             const std::vector<std::size_t>& parts) {
        std::vector<std::uint8_t> out(in.size(), 0xEE);
        std::size_t off = 0;
        for (const std::size_t p : parts) {
            EXPECT_EQ(GOST_28147_gamma_crypt(&ctx, in.data() + off, out.data() + off, static_cast<std::int32_t>(p)),
                      STATUS_OK);
            off += p;
        }
        EXPECT_EQ(off, in.size());
        return out;
    }
};

// One call, the fixed splits, and random splits (zero-length calls among
// them) all give the byte-at-a-time keystream; lengths reach past the
// batches of four blocks.
TEST_F(Gamma, MatchesByteModelHoweverSplit) {
    for (const std::size_t n : {1u, 7u, 8u, 9u, 31u, 32u, 33u, 65u, 1000u}) {
        const auto in = random_bytes(rng, n);
        const auto want = model_gamma(key.data(), synchro.data(), in);
        init(synchro.data());
        EXPECT_EQ(to_hex(crypt_in_parts(in, {n})), to_hex(want)) << n;
        for (int trial = 0; trial < 5; ++trial) {
            init(synchro.data());
            EXPECT_EQ(to_hex(crypt_in_parts(in, random_splits(rng, n, 40))), to_hex(want))
                << "n=" << n << " seed=" << MODES_SEED;
        }
    }
    const auto in = random_bytes(rng, 23);
    init(synchro.data());
    EXPECT_EQ(to_hex(crypt_in_parts(in, {3, 13, 0, 7})), to_hex(model_gamma(key.data(), synchro.data(), in)));
}

TEST_F(Gamma, InPlaceAndRoundTripThroughASecondContext) {
    const auto plain = random_bytes(rng, 77);
    auto data = plain;
    init(synchro.data());
    ASSERT_EQ(GOST_28147_gamma_crypt(&ctx, data.data(), data.data(), 77), STATUS_OK);
    EXPECT_EQ(to_hex(data), to_hex(model_gamma(key.data(), synchro.data(), plain)));
    GOST_28147_Gamma other{};
    Random_State other_random = crafted_random_state();
    for (int i = 0; i < 3; ++i) Random_step(&other_random);  // different shares, same key
    ASSERT_EQ(GOST_28147_gamma_init(&other, nullptr, &other_random, key.data(), synchro.data()), STATUS_OK);
    ASSERT_EQ(GOST_28147_gamma_crypt(&other, data.data(), data.data(), 77), STATUS_OK);
    EXPECT_EQ(data, plain);
}

TEST_F(Gamma, NullSynchroIsTheZeroSynchro) {
    const std::uint8_t zero[8] = {};
    const auto in = random_bytes(rng, 20);
    init(nullptr);
    const auto with_null = crypt_in_parts(in, {20});
    init(zero);
    EXPECT_EQ(with_null, crypt_in_parts(in, {20}));
    EXPECT_EQ(to_hex(with_null), to_hex(model_gamma(key.data(), zero, in)));
}

// Init refreshes twice (64 random bytes, 16 generator steps); every call,
// empty ones included, refreshes once (8 steps) and keeps the key.
TEST_F(Gamma, ShareRefreshesAndEmptyCall) {
    const Random_State before = random;
    init(synchro.data());
    EXPECT_EQ(steps_between(before, random), 16);
    ASSERT_TRUE(key_words_equal(ctx.key_a, ctx.key_b, key.data()));
    std::uint8_t in[5] = {1, 2, 3, 4, 5}, out[5] = {9, 9, 9, 9, 9};
    ASSERT_EQ(GOST_28147_gamma_crypt(&ctx, in, out, 3), STATUS_OK);
    const GOST_28147_Gamma kept = ctx;
    const Random_State mid = random;
    ASSERT_EQ(GOST_28147_gamma_crypt(&ctx, in, out + 3, 0), STATUS_OK);
    EXPECT_EQ(steps_between(mid, random), 8);
    EXPECT_EQ(ctx.position, 3);
    EXPECT_EQ(0, std::memcmp(ctx.counter, kept.counter, sizeof kept.counter));
    EXPECT_NE(0, std::memcmp(ctx.key_a, kept.key_a, sizeof kept.key_a));
    EXPECT_TRUE(key_words_equal(ctx.key_a, ctx.key_b, key.data()));
    EXPECT_EQ(out[3], 9);
}

// A call ending on a block boundary leaves position 8 and the last gamma
// block in the context, as byte-at-a-time processing would.
TEST_F(Gamma, ContextAfterWholeBlocks) {
    const auto in = random_bytes(rng, 40);
    init(synchro.data());
    const auto out = crypt_in_parts(in, {40});
    EXPECT_EQ(ctx.position, 8);
    for (std::size_t j = 0; j < 8; ++j) EXPECT_EQ(ctx.gamma[j], out[32 + j] ^ in[32 + j]);
}

}  // namespace
