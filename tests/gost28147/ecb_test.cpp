#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ecb.h"
#include "gost28147.h"
#include "reference.h"
#include "test_support.h"

namespace {

std::vector<std::uint8_t> random_bytes(std::mt19937& rng, std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

std::vector<std::uint32_t> key_words(const GOST_28147_ECB& ctx) {
    std::vector<std::uint32_t> k(8);
    for (int i = 0; i < 8; ++i) k[static_cast<std::size_t>(i)] = ctx.key_a[i] + ctx.key_b[i];
    return k;
}

// Block by block, first to last, through the single-block transform, each
// block read just before its output is written: what every path must give,
// also for an output that overlaps the input (a block the call has already
// written is read back as it was written).
void ecb_by_blocks(const GOST_28147_ECB& ctx, bool encrypt, const std::uint8_t* in, std::uint8_t* out, int length) {
    for (int i = 0; i < length; i += 8) {
        std::uint32_t n[2] = {sultra_load_le32(in + i), sultra_load_le32(in + i + 4)};
        if (encrypt)
            GOST_28147_encrypt_block(ctx.params->tables, ctx.key_a, ctx.key_b, n, n);
        else
            GOST_28147_decrypt_block(ctx.params->tables, ctx.key_a, ctx.key_b, n, n);
        sultra_store_le32(out + i, n[0]);
        sultra_store_le32(out + i + 4, n[1]);
    }
}

const std::uint8_t KEY[32] = {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B,
                              0x8C, 0x8D, 0x8E, 0x8F, 0x80, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
                              0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xD0};

// Every status of the four operations from every start state, with what
// the context looks like afterwards; a failed call never writes output.
TEST(GOST28147Ecb, LifecycleAndFailureTable) {
    enum Start { fresh, cleared, initialised, foreign, outside_range };
    enum Op { init, init_null_key, init_cleared_params, encrypt, decrypt, encrypt_null_in, encrypt_null_out,
              encrypt_len12, encrypt_len_neg8, clear };
    enum After { untouched, now_cleared, now_initialised, refreshed };
    struct Case {
        Start start;
        Op op;
        sultra_status status;
        After after;
    };
    const Case cases[] = {
        {fresh, init, STATUS_OK, now_initialised},
        {fresh, encrypt, STATUS_WRONG_CONTEXT, untouched},
        {fresh, decrypt, STATUS_WRONG_CONTEXT, untouched},
        {fresh, clear, STATUS_OK, now_cleared},
        {fresh, init_cleared_params, STATUS_BAD_ARGUMENT, now_cleared},
        {fresh, init_null_key, STATUS_BAD_ARGUMENT, untouched},
        {outside_range, init, STATUS_OK, now_initialised},
        {outside_range, encrypt, STATUS_WRONG_CONTEXT, untouched},
        {cleared, init, STATUS_OK, now_initialised},
        {cleared, encrypt, STATUS_NOT_INITIALIZED, untouched},
        {cleared, decrypt, STATUS_NOT_INITIALIZED, untouched},
        {cleared, init_cleared_params, STATUS_BAD_ARGUMENT, now_cleared},
        {cleared, clear, STATUS_OK, now_cleared},
        {initialised, init, STATUS_ALREADY_INITIALIZED, untouched},
        {initialised, init_null_key, STATUS_BAD_ARGUMENT, untouched},
        {initialised, init_cleared_params, STATUS_ALREADY_INITIALIZED, untouched},
        {initialised, encrypt, STATUS_OK, refreshed},
        {initialised, decrypt, STATUS_OK, refreshed},
        {initialised, encrypt_null_in, STATUS_BAD_ARGUMENT, untouched},
        {initialised, encrypt_null_out, STATUS_BAD_ARGUMENT, untouched},
        {initialised, encrypt_len12, STATUS_BAD_ARGUMENT, untouched},
        {initialised, encrypt_len_neg8, STATUS_BAD_ARGUMENT, untouched},
        {initialised, clear, STATUS_OK, now_cleared},
        {foreign, init, STATUS_WRONG_CONTEXT, untouched},
        {foreign, encrypt, STATUS_WRONG_CONTEXT, untouched},
        {foreign, clear, STATUS_WRONG_CONTEXT, untouched},
        // Argument checks come before the tag check.
        {foreign, encrypt_len12, STATUS_BAD_ARGUMENT, untouched},
    };

    GOST_28147_Params cleared_params = GOST_28147_default_params;
    cleared_params.flag = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " op " << c.op);
        Random_State random = crafted_random_state();
        GOST_28147_ECB ctx{};
        switch (c.start) {
            case fresh: break;
            case cleared: ASSERT_EQ(GOST_28147_ecb_clear(&ctx), STATUS_OK); break;
            case initialised: ASSERT_EQ(GOST_28147_ecb_init(&ctx, nullptr, &random, KEY), STATUS_OK); break;
            case foreign: ctx.tag = GOST_28147_GAMMA_TAG; ctx.flag = 1; ctx.key_a[0] = 5; break;
            case outside_range: ctx.tag = 0x12345678u; ctx.flag = 1; ctx.key_a[0] = 5; break;
        }
        const GOST_28147_ECB before = ctx;
        std::uint8_t in[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        std::uint8_t out[16];
        std::memset(out, 0xEE, sizeof out);
        sultra_status status = -1;
        switch (c.op) {
            case init: status = GOST_28147_ecb_init(&ctx, nullptr, &random, KEY); break;
            case init_null_key: status = GOST_28147_ecb_init(&ctx, nullptr, &random, nullptr); break;
            case init_cleared_params: status = GOST_28147_ecb_init(&ctx, &cleared_params, &random, KEY); break;
            case encrypt: status = GOST_28147_ecb_encrypt(&ctx, in, out, 16); break;
            case decrypt: status = GOST_28147_ecb_decrypt(&ctx, in, out, 16); break;
            case encrypt_null_in: status = GOST_28147_ecb_encrypt(&ctx, nullptr, out, 16); break;
            case encrypt_null_out: status = GOST_28147_ecb_encrypt(&ctx, in, nullptr, 16); break;
            case encrypt_len12: status = GOST_28147_ecb_encrypt(&ctx, in, out, 12); break;
            case encrypt_len_neg8: status = GOST_28147_ecb_encrypt(&ctx, in, out, -8); break;
            case clear: status = GOST_28147_ecb_clear(&ctx); break;
        }
        EXPECT_EQ(status, c.status);
        if (status != STATUS_OK) {
            for (const std::uint8_t b : out) EXPECT_EQ(b, 0xEE) << "output written on failure";
        }
        switch (c.after) {
            case untouched: EXPECT_EQ(std::memcmp(&ctx, &before, sizeof ctx), 0); break;
            case now_cleared: {
                GOST_28147_ECB expected{};
                expected.tag = GOST_28147_ECB_TAG;
                EXPECT_EQ(std::memcmp(&ctx, &expected, sizeof ctx), 0);
                break;
            }
            case now_initialised:
                EXPECT_EQ(ctx.tag, GOST_28147_ECB_TAG);
                EXPECT_EQ(ctx.flag, 1u);
                EXPECT_EQ(ctx.params, &GOST_28147_default_params);
                EXPECT_EQ(ctx.random, &random);
                for (int i = 0; i < 8; ++i) EXPECT_EQ(key_words(ctx)[static_cast<std::size_t>(i)], sultra_load_le32(KEY + 4 * i));
                break;
            case refreshed:
                EXPECT_EQ(key_words(ctx), key_words(before));
                EXPECT_NE(std::memcmp(ctx.key_a, before.key_a, sizeof ctx.key_a), 0);
                break;
        }
    }
    EXPECT_EQ(GOST_28147_ecb_init(nullptr, nullptr, nullptr, KEY), STATUS_BAD_ARGUMENT);
    std::uint8_t block[8] = {};
    EXPECT_EQ(GOST_28147_ecb_encrypt(nullptr, block, block, 8), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(GOST_28147_ecb_decrypt(nullptr, block, block, 8), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(GOST_28147_ecb_clear(nullptr), STATUS_BAD_ARGUMENT);
}

// One share refresh per successful call, at its end, also for length 0;
// the key the shares stand for never changes.
TEST(GOST28147Ecb, OneRefreshPerCallKeyUnchanged) {
    Random_State random = crafted_random_state();
    GOST_28147_ECB ctx{};
    Random_State before = random;
    ASSERT_EQ(GOST_28147_ecb_init(&ctx, nullptr, &random, KEY), STATUS_OK);
    EXPECT_EQ(steps_between(before, random), 8);
    const std::vector<std::uint32_t> key = key_words(ctx);

    std::uint8_t data[64] = {};
    for (const int length : {0, 8, 64, 0}) {
        SCOPED_TRACE(length);
        const GOST_28147_ECB prior = ctx;
        before = random;
        std::uint8_t untouched[64];
        std::memset(untouched, 0x5A, sizeof untouched);
        ASSERT_EQ(GOST_28147_ecb_encrypt(&ctx, data, length == 0 ? untouched : data, length), STATUS_OK);
        EXPECT_EQ(steps_between(before, random), 8);
        EXPECT_NE(std::memcmp(ctx.key_a, prior.key_a, sizeof ctx.key_a), 0);
        EXPECT_NE(std::memcmp(ctx.key_b, prior.key_b, sizeof ctx.key_b), 0);
        EXPECT_EQ(key_words(ctx), key);
        if (length == 0) {
            for (const std::uint8_t b : untouched) ASSERT_EQ(b, 0x5A);
        }
    }
    before = random;
    EXPECT_EQ(GOST_28147_ecb_decrypt(&ctx, data, data, 12), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(steps_between(before, random), 0);
}

// The interleaved blocks give exactly the block-by-block result for every
// length, in place, and with outputs that overlap the input ahead of or
// behind it.
TEST(GOST28147Ecb, MatchesBlockByBlockForEveryLengthAndOverlap) {
    const unsigned seed = 31337;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const GOST_28147_Params params = params_of(random_boxes(rng));
    const std::vector<std::uint8_t> key = random_bytes(rng, 32);
    Random_State random = crafted_random_state();
    GOST_28147_ECB ctx{};
    ASSERT_EQ(GOST_28147_ecb_init(&ctx, &params, &random, key.data()), STATUS_OK);

    for (const bool encrypt : {true, false}) {
        for (int blocks = 0; blocks <= 13; ++blocks) {
            // Output offset relative to the input, in bytes.
            for (const int shift : {64, 0, 8, 16, 40, -8, -24}) {
                SCOPED_TRACE(testing::Message() << (encrypt ? "encrypt " : "decrypt ") << blocks << " blocks, shift "
                                                << shift);
                const int length = 8 * blocks;
                std::vector<std::uint8_t> ours = random_bytes(rng, 240);
                std::vector<std::uint8_t> expected = ours;
                const int in_at = 64;
                ecb_by_blocks(ctx, encrypt, expected.data() + in_at, expected.data() + in_at + shift, length);
                const sultra_status status =
                    encrypt ? GOST_28147_ecb_encrypt(&ctx, ours.data() + in_at, ours.data() + in_at + shift, length)
                            : GOST_28147_ecb_decrypt(&ctx, ours.data() + in_at, ours.data() + in_at + shift, length);
                ASSERT_EQ(status, STATUS_OK);
                ASSERT_EQ(to_hex(ours), to_hex(expected));
            }
        }
    }
}

// Encrypt then decrypt restores the data, also in a second context holding
// the same key with another random state; parameters 0 encrypt as the test
// set loaded from its packed form.
TEST(GOST28147Ecb, RoundTripAcrossContextsAndDefaultParameters) {
    const unsigned seed = 4242;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const std::vector<std::uint8_t> key = random_bytes(rng, 32);
    const std::vector<std::uint8_t> plain = random_bytes(rng, 8 * 37);

    GOST_28147_Params packed_default{};
    const GOST_28147_Packed packed = GOST_28147_pack(GOST_28147_TEST_SBOX);
    ASSERT_EQ(GOST_28147_params_init(&packed_default, packed.bytes), STATUS_OK);

    Random_State r1 = crafted_random_state();
    GOST_28147_ECB enc{};
    GOST_28147_ECB dec{};
    GOST_28147_ECB other{};
    ASSERT_EQ(GOST_28147_ecb_init(&enc, nullptr, &r1, key.data()), STATUS_OK);
    ASSERT_EQ(GOST_28147_ecb_init(&dec, &packed_default, nullptr, key.data()), STATUS_OK);
    ASSERT_EQ(GOST_28147_ecb_init(&other, &packed_default, &r1, key.data()), STATUS_OK);

    const auto n = static_cast<std::int32_t>(plain.size());
    std::vector<std::uint8_t> c1(plain.size());
    std::vector<std::uint8_t> c2(plain.size());
    ASSERT_EQ(GOST_28147_ecb_encrypt(&enc, plain.data(), c1.data(), n), STATUS_OK);
    ASSERT_EQ(GOST_28147_ecb_encrypt(&other, plain.data(), c2.data(), n), STATUS_OK);
    EXPECT_EQ(c1, c2);
    EXPECT_NE(c1, plain);

    std::vector<std::uint8_t> back = c1;
    ASSERT_EQ(GOST_28147_ecb_decrypt(&dec, back.data(), back.data(), n), STATUS_OK);
    EXPECT_EQ(back, plain);
    ASSERT_EQ(GOST_28147_ecb_decrypt(&enc, c1.data(), c1.data(), n), STATUS_OK);
    EXPECT_EQ(c1, plain);

    // Each block is the textbook encryption of its plaintext block.
    std::uint32_t words[8];
    for (int i = 0; i < 8; ++i) words[i] = sultra_load_le32(key.data() + 4 * i);
    for (std::size_t i = 0; i < plain.size(); i += 8) {
        std::uint32_t nblock[2] = {sultra_load_le32(plain.data() + i), sultra_load_le32(plain.data() + i + 4)};
        reference_encrypt(test_boxes(), words, nblock);
        ASSERT_EQ(sultra_load_le32(c2.data() + i), nblock[0]) << "block " << i / 8;
        ASSERT_EQ(sultra_load_le32(c2.data() + i + 4), nblock[1]);
    }
}

// A failed init on cleared parameters leaves the context cleared; a second
// init with good parameters then succeeds.
TEST(GOST28147Ecb, InitAfterRefusedParametersSucceeds) {
    GOST_28147_Params params = GOST_28147_default_params;
    ASSERT_EQ(GOST_28147_params_clear(&params), STATUS_OK);
    GOST_28147_ECB ctx{};
    EXPECT_EQ(GOST_28147_ecb_init(&ctx, &params, nullptr, KEY), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(ctx.tag, GOST_28147_ECB_TAG);
    EXPECT_EQ(ctx.flag, 0u);
    std::uint8_t block[8] = {};
    EXPECT_EQ(GOST_28147_ecb_encrypt(&ctx, block, block, 8), STATUS_NOT_INITIALIZED);
    EXPECT_EQ(GOST_28147_ecb_init(&ctx, nullptr, nullptr, KEY), STATUS_OK);
    EXPECT_EQ(GOST_28147_ecb_encrypt(&ctx, block, block, 8), STATUS_OK);
    EXPECT_EQ(GOST_28147_ecb_clear(&ctx), STATUS_OK);
}

}  // namespace
