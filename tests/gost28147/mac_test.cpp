#include <gtest/gtest.h>

#include <cstring>

#include "mac.h"
#include "modes_support.h"

namespace {

class Mac : public ::testing::Test {
protected:
    std::mt19937 rng{MODES_SEED + 2};
    Random_State random = crafted_random_state();
    GOST_28147_MAC ctx{};
    std::vector<std::uint8_t> key = random_bytes(rng, 32);
    std::vector<std::uint8_t> iv = random_bytes(rng, 8);

    void init(const std::uint8_t* initial_value) {
        ASSERT_EQ(GOST_28147_mac_clear(&ctx), STATUS_OK);
        ASSERT_EQ(GOST_28147_mac_init(&ctx, nullptr, &random, key.data(), initial_value), STATUS_OK);
    }
    void update(const std::uint8_t* p, std::size_t n) {
        ASSERT_EQ(GOST_28147_mac_update(&ctx, p, static_cast<std::int32_t>(n)), STATUS_OK);
    }
    std::string final_hex() {
        std::uint8_t out[8];
        EXPECT_EQ(GOST_28147_mac_final(&ctx, out), STATUS_OK);
        return to_hex(out, 8);
    }
    std::string mac_in_parts(const std::vector<std::uint8_t>& data, const std::vector<std::size_t>& parts) {
        init(iv.data());
        static const std::uint8_t none = 0;  // an empty vector's data() may be null
        const std::uint8_t* base = data.empty() ? &none : data.data();
        std::size_t off = 0;
        for (const std::size_t p : parts) {
            update(base + off, p);
            off += p;
        }
        return final_hex();
    }
};

TEST_F(Mac, MatchesBlockModelHoweverSplit) {
    for (const std::size_t n : {0u, 1u, 7u, 8u, 9u, 16u, 17u, 64u, 1001u}) {
        const auto data = random_bytes(rng, n);
        const auto want = to_hex(model_mac(key.data(), iv.data(), data));
        EXPECT_EQ(mac_in_parts(data, {n}), want) << n;
        for (int trial = 0; trial < 5; ++trial)
            EXPECT_EQ(mac_in_parts(data, random_splits(rng, n, 20)), want) << "n=" << n << " seed=" << MODES_SEED + 2;
    }
    const auto data = random_bytes(rng, 16);
    EXPECT_EQ(mac_in_parts(data, {1, 7, 0, 8}), to_hex(model_mac(key.data(), iv.data(), data)));
}

// No data: the initial value unchanged (zero without one). 1..8 bytes: one
// transform of (initial value XOR zero-padded block), nothing more.
TEST_F(Mac, EmptyAndSingleBlockMessages) {
    init(iv.data());
    EXPECT_EQ(final_hex(), to_hex(iv));
    init(nullptr);
    EXPECT_EQ(final_hex(), "00 00 00 00 00 00 00 00");

    const ClearKey k(key.data());
    for (const std::size_t n : {1u, 3u, 8u}) {
        const auto data = random_bytes(rng, n);
        std::uint8_t padded[8] = {};
        std::memcpy(padded, data.data(), n);
        std::uint32_t state[2] = {sultra_load_le32(iv.data()), sultra_load_le32(iv.data() + 4)};
        const std::uint32_t d[2] = {sultra_load_le32(padded), sultra_load_le32(padded + 4)};
        GOST_28147_mac_block(GOST_28147_default_params.tables, k.a, k.b, state, d);
        std::uint8_t want[8];
        sultra_store_le32(want, state[0]);
        sultra_store_le32(want + 4, state[1]);
        init(iv.data());
        update(data.data(), n);
        EXPECT_EQ(ctx.count, static_cast<std::int32_t>(n));  // an 8-byte block waits for final
        EXPECT_EQ(final_hex(), to_hex(want, 8)) << n;
    }
}

TEST_F(Mac, ZeroPaddingIdentity) {
    const std::uint8_t abc[8] = {0x61, 0x62, 0x63, 0, 0, 0, 0, 0};
    init(iv.data());
    update(abc, 3);
    const auto short_form = final_hex();
    init(iv.data());
    update(abc, 8);
    EXPECT_EQ(final_hex(), short_form);
}

// Final changes neither state nor count: twice gives the same bytes, and
// updates after it continue the message over the padding.
TEST_F(Mac, FinalIsNonDestructive) {
    const auto data = random_bytes(rng, 21);
    init(iv.data());
    update(data.data(), 11);
    const auto first = final_hex();
    EXPECT_EQ(final_hex(), first);
    update(data.data() + 11, 10);
    EXPECT_EQ(final_hex(), to_hex(model_mac(key.data(), iv.data(), data)));
}

// Every update and final refreshes once (8 steps), an empty update too; init
// refreshes once.
TEST_F(Mac, ShareRefreshes) {
    const Random_State before = random;
    init(iv.data());
    EXPECT_EQ(steps_between(before, random), 8);
    const std::uint8_t byte = 1;
    Random_State mark = random;
    update(&byte, 0);
    EXPECT_EQ(steps_between(mark, random), 8);
    EXPECT_EQ(ctx.count, 0);
    mark = random;
    (void)final_hex();
    EXPECT_EQ(steps_between(mark, random), 8);
    EXPECT_TRUE(key_words_equal(ctx.key_a, ctx.key_b, key.data()));
}

}  // namespace
