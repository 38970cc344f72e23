#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gost28147.h"
#include "gostr3411.h"
#include "test_support.h"

namespace {

const std::uint32_t* default_tables() {
    return GOST_28147_default_params.tables;
}

std::vector<std::uint8_t> h_bytes(const std::uint32_t h[8]) {
    std::vector<std::uint8_t> out(32);
    for (int i = 0; i < 8; ++i) sultra_store_le32(out.data() + 4 * i, h[i]);
    return out;
}

// Hashes `msg` given as the listed pieces (their sum is the message length).
std::string digest_in_pieces(const std::vector<std::uint8_t>& msg, const std::vector<std::size_t>& pieces,
                             const GOST_28147_Params* params = nullptr, const std::uint8_t* start = nullptr) {
    GOST_R3411 ctx{};
    EXPECT_EQ(STATUS_OK, GOST_R3411_init(&ctx, params, nullptr, start));
    static const std::uint8_t dummy = 0;
    std::size_t at = 0;
    for (const std::size_t n : pieces) {
        const std::uint8_t* p = n == 0 ? &dummy : msg.data() + at;
        EXPECT_EQ(STATUS_OK, GOST_R3411_update(&ctx, p, static_cast<std::int32_t>(n)));
        at += n;
    }
    EXPECT_EQ(at, msg.size());
    std::uint8_t out[32];
    EXPECT_EQ(STATUS_OK, GOST_R3411_final(&ctx, out));
    return to_hex(out, sizeof out);
}

std::string digest(const std::vector<std::uint8_t>& msg, const GOST_28147_Params* params = nullptr,
                   const std::uint8_t* start = nullptr) {
    return digest_in_pieces(msg, {msg.size()}, params, start);
}

// ---- Step function --------------------------------------------------------

TEST(Gost3411Step, KnownVectors) {
    std::uint8_t zero[32] = {};
    std::uint8_t counting[32];
    for (int i = 0; i < 32; ++i) counting[i] = static_cast<std::uint8_t>(i);

    std::uint32_t h[8] = {};
    GOST_R3411_step(default_tables(), h, zero);
    EXPECT_EQ("52 82 E6 49 97 9A B1 39 C9 4E E6 05 1C 57 F2 0A 22 6D A9 13 CE 83 DB FC 07 F2 F5 5B C3 39 54 10",
              to_hex(h_bytes(h)));
    GOST_R3411_step(default_tables(), h, zero);
    EXPECT_EQ("CE 85 B9 9C C4 67 52 FF FE E3 5C AB 9A 7B 02 78 AB B4 C2 D2 05 5C FF 68 5A F4 91 2C 49 49 0F 8D",
              to_hex(h_bytes(h)));
    GOST_R3411_step(default_tables(), h, zero);
    EXPECT_EQ("89 1D 35 8A 84 C6 03 3C F1 7B AC 82 D7 7B B5 D6 79 16 95 A0 8F FC E3 76 8D 39 FB CA CF 8B 29 BD",
              to_hex(h_bytes(h)));

    std::uint32_t h2[8] = {};
    GOST_R3411_step(default_tables(), h2, counting);
    EXPECT_EQ("BA 10 D4 02 6D DD BD A6 BF F8 DF 2F 73 88 9B B8 D9 9A 01 07 CA F9 4A 39 19 B1 FF 57 3E 58 80 FB",
              to_hex(h_bytes(h2)));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(i, counting[i]) << "M must stay unchanged";
}

// ---- Digests --------------------------------------------------------------

struct DigestCase {
    const char* name;
    std::vector<std::uint8_t> message;
    const char* expected;
};

std::vector<DigestCase> digest_cases() {
    return {
        {"empty", {},
         "89 1D 35 8A 84 C6 03 3C F1 7B AC 82 D7 7B B5 D6 79 16 95 A0 8F FC E3 76 8D 39 FB CA CF 8B 29 BD"},
        {"abc", {0x61, 0x62, 0x63},
         "F3 13 43 48 C4 4F B1 B2 A2 77 72 9E 22 85 EB B5 CB 5E 0F 29 C9 75 BC 75 3B 70 49 7C 06 A4 D5 1D"},
        {"32 x 55", std::vector<std::uint8_t>(32, 0x55),
         "78 67 A1 3B 89 75 17 66 71 D3 27 C8 C9 AC 30 18 45 34 7B B2 7A FD C4 86 B6 4A 8D C2 7D F2 6C 30"},
        {"33 x 55", std::vector<std::uint8_t>(33, 0x55),
         "1E EA AF AF 9E F1 6E 10 18 75 DA 73 0E BA 2D F5 A4 C8 0D DD 99 8E 0F 55 AA 42 BD B9 66 20 54 AF"},
        {"128 x 55", std::vector<std::uint8_t>(128, 0x55),
         "53 A3 A3 ED 25 18 0C EF 0C 1D 85 A0 74 27 3E 55 1C 25 66 0A 87 06 2A 52 D9 26 A9 E8 FE 57 33 A4"},
    };
}

TEST(Gost3411Digest, KnownVectorsThroughEveryCallPattern) {
    for (const DigestCase& c : digest_cases()) {
        SCOPED_TRACE(c.name);
        const std::size_t n = c.message.size();
        EXPECT_EQ(c.expected, digest(c.message));
        // Byte by byte, with an empty update between the bytes.
        std::vector<std::size_t> bytes;
        for (std::size_t i = 0; i < n; ++i) {
            bytes.push_back(1);
            bytes.push_back(0);
        }
        EXPECT_EQ(c.expected, digest_in_pieces(c.message, bytes));
        // Splits around the block boundary.
        if (n >= 33) {
            EXPECT_EQ(c.expected, digest_in_pieces(c.message, {31, 1, 1, 0, n - 33}));
        }
        if (n >= 32) {
            EXPECT_EQ(c.expected, digest_in_pieces(c.message, {32, 0, n - 32}));
        }
    }
}

TEST(Gost3411Digest, RandomSplitsGiveTheOneShotDigest) {
    const unsigned seed = 20240611u;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::uint8_t> msg(rng() % 300);
        for (auto& b : msg) b = static_cast<std::uint8_t>(rng());
        std::vector<std::size_t> pieces;
        std::size_t left = msg.size();
        while (left > 0) {
            const std::size_t take = rng() % 4 == 0 ? 0 : std::min<std::size_t>(left, rng() % 70);
            pieces.push_back(take);
            left -= take;
        }
        EXPECT_EQ(digest(msg), digest_in_pieces(msg, pieces)) << "length " << msg.size();
    }
}

TEST(Gost3411Digest, OneUpdateStoresWhatByteAtATimeStores) {
    // The whole context, `block` past `filled` included (Java can read it),
    // must be what one byte per update leaves, whatever the split: runs
    // compressed in place leave the last compressed block's bytes behind
    // the tail, as the buffered block does.
    std::mt19937 rng(7u);
    for (const std::size_t prefix : {0u, 5u, 32u}) {
        for (const std::size_t length : {1u, 31u, 32u, 33u, 64u, 65u, 70u, 96u, 97u, 130u}) {
            std::vector<std::uint8_t> msg(prefix + length);
            for (auto& b : msg) b = static_cast<std::uint8_t>(rng());
            GOST_R3411 one{};
            GOST_R3411 bytes{};
            ASSERT_EQ(STATUS_OK, GOST_R3411_init(&one, nullptr, nullptr, nullptr));
            ASSERT_EQ(STATUS_OK, GOST_R3411_init(&bytes, nullptr, nullptr, nullptr));
            if (prefix != 0) {
                ASSERT_EQ(STATUS_OK, GOST_R3411_update(&one, msg.data(), static_cast<std::int32_t>(prefix)));
            }
            ASSERT_EQ(STATUS_OK, GOST_R3411_update(&one, msg.data() + prefix, static_cast<std::int32_t>(length)));
            for (const std::uint8_t& b : msg) ASSERT_EQ(STATUS_OK, GOST_R3411_update(&bytes, &b, 1));
            EXPECT_EQ(to_hex(reinterpret_cast<const std::uint8_t*>(&one), sizeof one),
                      to_hex(reinterpret_cast<const std::uint8_t*>(&bytes), sizeof bytes))
                << prefix << " then " << length << " bytes";
        }
    }
}

TEST(Gost3411Digest, FullBlockStaysBufferedUntilTheNextByte) {
    GOST_R3411 ctx{};
    ASSERT_EQ(STATUS_OK, GOST_R3411_init(&ctx, nullptr, nullptr, nullptr));
    const std::vector<std::uint8_t> msg(33, 0x55);
    ASSERT_EQ(STATUS_OK, GOST_R3411_update(&ctx, msg.data(), 32));
    EXPECT_EQ(32, ctx.filled);
    EXPECT_EQ(std::vector<std::uint8_t>(32, 0), h_bytes(ctx.h));
    EXPECT_EQ(0u, ctx.bit_length[0]);
    ASSERT_EQ(STATUS_OK, GOST_R3411_update(&ctx, msg.data() + 32, 1));
    EXPECT_EQ(1, ctx.filled);
    EXPECT_EQ(256u, ctx.bit_length[0]);
    EXPECT_EQ(0x55555555u, ctx.sigma[0]);
}

TEST(Gost3411Digest, FinalIsRepeatableAndTheMessageContinues) {
    const std::vector<std::uint8_t> msg(128, 0x55);
    GOST_R3411 ctx{};
    ASSERT_EQ(STATUS_OK, GOST_R3411_init(&ctx, nullptr, nullptr, nullptr));
    ASSERT_EQ(STATUS_OK, GOST_R3411_update(&ctx, msg.data(), 33));
    const GOST_R3411 before = ctx;
    std::uint8_t first[32], second[32];
    ASSERT_EQ(STATUS_OK, GOST_R3411_final(&ctx, first));
    ASSERT_EQ(STATUS_OK, GOST_R3411_final(&ctx, second));
    EXPECT_EQ("1E EA AF AF 9E F1 6E 10 18 75 DA 73 0E BA 2D F5 A4 C8 0D DD 99 8E 0F 55 AA 42 BD B9 66 20 54 AF",
              to_hex(first, 32));
    EXPECT_EQ(to_hex(first, 32), to_hex(second, 32));
    // Only the padding of the buffered tail may have changed.
    EXPECT_EQ(0, std::memcmp(before.h, ctx.h, sizeof ctx.h));
    EXPECT_EQ(0, std::memcmp(before.sigma, ctx.sigma, sizeof ctx.sigma));
    EXPECT_EQ(0, std::memcmp(before.bit_length, ctx.bit_length, sizeof ctx.bit_length));
    EXPECT_EQ(before.filled, ctx.filled);

    ASSERT_EQ(STATUS_OK, GOST_R3411_update(&ctx, msg.data() + 33, 95));
    ASSERT_EQ(STATUS_OK, GOST_R3411_final(&ctx, first));
    EXPECT_EQ("53 A3 A3 ED 25 18 0C EF 0C 1D 85 A0 74 27 3E 55 1C 25 66 0A 87 06 2A 52 D9 26 A9 E8 FE 57 33 A4",
              to_hex(first, 32));
}

TEST(Gost3411Digest, StartingValueIsLoadedLeastSignificantByteFirst) {
    std::uint8_t start[32];
    for (int i = 0; i < 32; ++i) start[i] = static_cast<std::uint8_t>(0xA0 + i);
    GOST_R3411 ctx{};
    ASSERT_EQ(STATUS_OK, GOST_R3411_init(&ctx, nullptr, nullptr, start));
    EXPECT_EQ(0xA3A2A1A0u, ctx.h[0]);
    EXPECT_EQ(0xBFBEBDBCu, ctx.h[7]);

    // The empty message from H0 is three steps from H0.
    std::uint32_t h[8];
    for (int i = 0; i < 8; ++i) h[i] = sultra_load_le32(start + 4 * i);
    const std::uint8_t zero[32] = {};
    for (int i = 0; i < 3; ++i) GOST_R3411_step(default_tables(), h, zero);
    EXPECT_EQ(to_hex(h_bytes(h)), digest({}, nullptr, start));

    const std::uint8_t zero_start[32] = {};
    const std::vector<std::uint8_t> abc = {0x61, 0x62, 0x63};
    EXPECT_EQ(digest(abc), digest(abc, nullptr, zero_start));
    EXPECT_NE(digest(abc), digest(abc, nullptr, start));
}

// ---- Parameters -------------------------------------------------------------

TEST(Gost3411Params, OtherTablesChangeTheDigestAndTheDefaultSetMatches) {
    // The test boxes given explicitly reproduce the built-in default.
    GOST_28147_Params same{};
    ASSERT_EQ(STATUS_OK, GOST_28147_params_init(&same, GOST_28147_pack(GOST_28147_TEST_SBOX).bytes));
    const std::vector<std::uint8_t> abc = {0x61, 0x62, 0x63};
    EXPECT_EQ(digest(abc), digest(abc, &same));

    // The same boxes in reverse order: every encryption changes.
    std::uint8_t reversed[8][16];
    for (int k = 0; k < 8; ++k) std::memcpy(reversed[k], GOST_28147_TEST_SBOX[7 - k], 16);
    GOST_28147_Params other{};
    ASSERT_EQ(STATUS_OK, GOST_28147_params_init(&other, GOST_28147_pack(reversed).bytes));
    EXPECT_NE(digest(abc), digest(abc, &other));
    EXPECT_NE(digest({}), digest({}, &other));

    // The CryptoPro boxes (id-GostR3411-94-CryptoProParamSet): "abc" as
    // BouncyCastle's GOST3411Digest with the "D-A" set gives it.
    constexpr std::uint8_t cryptopro[8][16] = {
        {10, 4, 5, 6, 8, 1, 3, 7, 13, 12, 14, 0, 9, 2, 11, 15},
        {5, 15, 4, 0, 2, 13, 11, 9, 1, 7, 6, 3, 12, 14, 10, 8},
        {7, 15, 12, 14, 9, 4, 1, 0, 3, 11, 5, 2, 6, 10, 8, 13},
        {4, 10, 7, 12, 0, 15, 2, 8, 14, 1, 6, 5, 13, 11, 9, 3},
        {7, 6, 4, 11, 9, 12, 2, 10, 1, 8, 0, 14, 15, 13, 3, 5},
        {7, 6, 2, 4, 13, 9, 15, 0, 10, 1, 5, 11, 8, 14, 12, 3},
        {13, 14, 4, 1, 7, 0, 5, 10, 3, 12, 8, 15, 6, 2, 9, 11},
        {1, 3, 10, 9, 5, 11, 4, 15, 8, 6, 7, 14, 13, 0, 2, 12},
    };
    GOST_28147_Params cp{};
    ASSERT_EQ(STATUS_OK, GOST_28147_params_init(&cp, GOST_28147_pack(cryptopro).bytes));
    EXPECT_EQ("B2 85 05 6D BF 18 D7 39 2D 76 77 36 95 24 DD 14 74 74 59 ED 81 43 99 7E 16 3B 29 86 F9 2F D4 2C",
              digest(abc, &cp));
    EXPECT_EQ("8B E8 F9 A2 9E 7A BE 2E CE 14 75 34 5F D8 EE 3F 4D 8F E0 54 24 7F F7 0F CB 4C 44 FE 55 1E A9 03",
              digest(std::vector<std::uint8_t>(33, 0x55), &cp));

    // The context uses the step with those tables and nothing else changes.
    std::uint32_t h[8] = {};
    const std::uint8_t zero[32] = {};
    for (int i = 0; i < 3; ++i) GOST_R3411_step(other.tables, h, zero);
    EXPECT_EQ(to_hex(h_bytes(h)), digest({}, &other));
}

// ---- Lifecycle and failures ---------------------------------------------------

TEST(Gost3411Lifecycle, FailureTable) {
    std::uint8_t out[32] = {};
    const std::uint8_t data[4] = {1, 2, 3, 4};

    // Null arguments: 15 whatever the state.
    GOST_R3411 ctx{};
    ASSERT_EQ(STATUS_OK, GOST_R3411_init(&ctx, nullptr, nullptr, nullptr));
    const GOST_R3411 initialised = ctx;
    EXPECT_EQ(STATUS_BAD_ARGUMENT, GOST_R3411_init(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(STATUS_BAD_ARGUMENT, GOST_R3411_update(nullptr, data, 4));
    EXPECT_EQ(STATUS_BAD_ARGUMENT, GOST_R3411_update(&ctx, nullptr, 0));
    EXPECT_EQ(STATUS_BAD_ARGUMENT, GOST_R3411_update(&ctx, data, -1));
    EXPECT_EQ(STATUS_BAD_ARGUMENT, GOST_R3411_final(nullptr, out));
    EXPECT_EQ(STATUS_BAD_ARGUMENT, GOST_R3411_final(&ctx, nullptr));
    EXPECT_EQ(STATUS_BAD_ARGUMENT, GOST_R3411_clear(nullptr));
    EXPECT_EQ(STATUS_OK, GOST_R3411_update(&ctx, data, 0));
    EXPECT_EQ(STATUS_ALREADY_INITIALIZED, GOST_R3411_init(&ctx, nullptr, nullptr, data));
    EXPECT_EQ(0, std::memcmp(&initialised, &ctx, sizeof ctx));

    // Fresh memory: use gives 14, not 2.
    GOST_R3411 fresh{};
    EXPECT_EQ(STATUS_WRONG_CONTEXT, GOST_R3411_update(&fresh, data, 4));
    EXPECT_EQ(STATUS_WRONG_CONTEXT, GOST_R3411_final(&fresh, out));

    // Cleared: use gives 2.
    ASSERT_EQ(STATUS_OK, GOST_R3411_clear(&fresh));
    EXPECT_EQ(GOST_R3411_TAG, fresh.tag);
    EXPECT_EQ(STATUS_NOT_INITIALIZED, GOST_R3411_update(&fresh, data, 4));
    EXPECT_EQ(STATUS_NOT_INITIALIZED, GOST_R3411_final(&fresh, out));
    EXPECT_EQ(std::vector<std::uint8_t>(32, 0), std::vector<std::uint8_t>(out, out + 32));

    // A context of another kind, or an unnamed tag of the family range, is
    // refused by every operation and keeps its contents.
    for (const std::uint32_t tag : {GOST_28147_ECB_TAG, 0x6ABCDEF0u, 0x6ABCDEF9u, 0x6ABCDEFFu}) {
        GOST_R3411 foreign{};
        foreign.tag = tag;
        foreign.flag = 1;
        foreign.filled = 7;
        const GOST_R3411 copy = foreign;
        EXPECT_EQ(STATUS_WRONG_CONTEXT, GOST_R3411_clear(&foreign)) << std::hex << tag;
        EXPECT_EQ(STATUS_WRONG_CONTEXT, GOST_R3411_init(&foreign, nullptr, nullptr, nullptr)) << std::hex << tag;
        EXPECT_EQ(STATUS_WRONG_CONTEXT, GOST_R3411_update(&foreign, data, 4)) << std::hex << tag;
        EXPECT_EQ(STATUS_WRONG_CONTEXT, GOST_R3411_final(&foreign, out)) << std::hex << tag;
        EXPECT_EQ(0, std::memcmp(&copy, &foreign, sizeof foreign));
    }
    // Just outside the range is fresh memory and taken over.
    for (const std::uint32_t tag : {0x6ABCDEEFu, 0x6ABCDF00u}) {
        GOST_R3411 outside{};
        outside.tag = tag;
        EXPECT_EQ(STATUS_OK, GOST_R3411_init(&outside, nullptr, nullptr, nullptr)) << std::hex << tag;
        EXPECT_EQ(GOST_R3411_TAG, outside.tag);
    }
}

TEST(Gost3411Lifecycle, InitWithClearedParamsLeavesTheContextCleared) {
    GOST_28147_Params params{};
    ASSERT_EQ(STATUS_OK, GOST_28147_params_init(&params, GOST_28147_pack(GOST_28147_TEST_SBOX).bytes));
    ASSERT_EQ(STATUS_OK, GOST_28147_params_clear(&params));
    GOST_R3411 ctx{};
    EXPECT_EQ(STATUS_BAD_ARGUMENT, GOST_R3411_init(&ctx, &params, nullptr, nullptr));
    EXPECT_EQ(GOST_R3411_TAG, ctx.tag);
    EXPECT_EQ(0u, ctx.flag);
    // A parameters block of another kind is refused the same way.
    GOST_28147_Params wrong{};
    wrong.tag = GOST_28147_ECB_TAG;
    wrong.flag = 1;
    EXPECT_EQ(STATUS_BAD_ARGUMENT, GOST_R3411_init(&ctx, &wrong, nullptr, nullptr));
    EXPECT_EQ(0u, ctx.flag);
    EXPECT_EQ(STATUS_OK, GOST_R3411_init(&ctx, nullptr, nullptr, nullptr));
}

TEST(Gost3411Lifecycle, ClearWipesAndRecordsNothing) {
    auto* random = reinterpret_cast<Random_State*>(std::uintptr_t{0x1000});  // recorded, never read
    std::uint8_t start[32];
    std::memset(start, 0x77, sizeof start);
    GOST_R3411 ctx{};
    ASSERT_EQ(STATUS_OK, GOST_R3411_init(&ctx, nullptr, random, start));
    EXPECT_EQ(random, ctx.random);
    EXPECT_EQ(&GOST_28147_default_params, ctx.params);
    const std::vector<std::uint8_t> msg(70, 0x31);
    ASSERT_EQ(STATUS_OK, GOST_R3411_update(&ctx, msg.data(), 70));
    std::uint8_t out[32];
    ASSERT_EQ(STATUS_OK, GOST_R3411_final(&ctx, out));

    ASSERT_EQ(STATUS_OK, GOST_R3411_clear(&ctx));
    GOST_R3411 expected{};
    expected.tag = GOST_R3411_TAG;
    EXPECT_EQ(0, std::memcmp(&expected, &ctx, sizeof ctx));
    // Clear then init starts a new message.
    ASSERT_EQ(STATUS_OK, GOST_R3411_init(&ctx, nullptr, nullptr, nullptr));
    ASSERT_EQ(STATUS_OK, GOST_R3411_final(&ctx, out));
    EXPECT_EQ(digest({}), to_hex(out, 32));
}

TEST(Gost3411Add256, CarriesAcrossWordsAndDropsTheTopCarry) {
    std::uint32_t a[8] = {0xFFFFFFFFu, 0xFFFFFFFFu, 5, 0, 0, 0, 0, 0};
    const std::uint32_t one[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    add256(a, one);
    const std::uint32_t carried[8] = {0, 0, 6, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(a, carried, sizeof a));

    std::uint32_t all[8];
    std::memset(all, 0xFF, sizeof all);
    add256(all, one);
    const std::uint32_t zero[8] = {};
    EXPECT_EQ(0, std::memcmp(all, zero, sizeof all));

    std::uint32_t twice[8] = {0x80000000u, 0, 0, 0, 0, 0, 0, 0x80000000u};
    add256(twice, twice);
    const std::uint32_t doubled[8] = {0, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(twice, doubled, sizeof twice));
}

}  // namespace

namespace {

// A byte count outside 0..32 can only be written through raw memory; it is
// taken as a full block, so neither update nor final indexes outside it.
TEST(Gost3411Lifecycle, CorruptedFillCountStaysInsideTheBlock) {
    for (const std::int32_t bad : {-1, 33, INT32_MIN, INT32_MAX}) {
        GOST_R3411 ctx{};
        ASSERT_EQ(GOST_R3411_init(&ctx, nullptr, nullptr, nullptr), STATUS_OK);
        const std::uint8_t data[40] = {1, 2, 3};
        ASSERT_EQ(GOST_R3411_update(&ctx, data, 32), STATUS_OK);
        GOST_R3411 expected = ctx;
        ctx.filled = bad;
        std::uint8_t digest[32];
        std::uint8_t want[32];
        EXPECT_EQ(GOST_R3411_final(&ctx, digest), STATUS_OK);
        EXPECT_EQ(GOST_R3411_final(&expected, want), STATUS_OK);
        EXPECT_EQ(0, std::memcmp(digest, want, 32)) << bad;
        EXPECT_EQ(GOST_R3411_update(&ctx, data, sizeof data), STATUS_OK);
        EXPECT_EQ(ctx.filled, 8) << bad;
    }
}

}  // namespace
