#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "ecb.h"
#include "gost28147.h"
#include "reference.h"
#include "test_support.h"

namespace {

// The packed form of the GOST R 34.11-94 test set, written out from its
// table of boxes: group v holds K1[v]..K8[v], two boxes a byte.
const char* const TEST_SET_PACKED =
    "4E 57 64 D1 AB 8D CB BF 94 1A 7A 4D 2C D1 10 10"
    "D6 A0 57 35 8D 38 F2 F7 0F 49 D1 5A EA 2F 8D 94"
    "62 EE 43 09 B3 F4 A6 A2 18 C6 98 E3 C1 7C E5 7E"
    "70 6B 09 66 F7 02 3C 8B 55 95 BF 28 39 B3 2E CC";

// 4 KiB contexts live on the heap, zero-filled as the constructor native
// leaves them.
std::unique_ptr<GOST_28147_Params> fresh_params() { return std::make_unique<GOST_28147_Params>(); }

TEST(GOST28147Params, DefaultEqualsTheExpansionOfThePackedTestSet) {
    const std::vector<std::uint8_t> packed = hex(TEST_SET_PACKED);
    ASSERT_EQ(packed.size(), 64u);
    const GOST_28147_Packed built = GOST_28147_pack(GOST_28147_TEST_SBOX);
    EXPECT_EQ(to_hex(built.bytes, 64), to_hex(packed));

    auto p = fresh_params();
    ASSERT_EQ(GOST_28147_params_init(p.get(), packed.data()), STATUS_OK);
    EXPECT_EQ(p->tag, GOST_28147_PARAMS_TAG);
    EXPECT_EQ(p->flag, 1u);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(p->tables[i], GOST_28147_default_params.tables[i]) << "word " << i;
    EXPECT_EQ(GOST_28147_default_params.tag, GOST_28147_PARAMS_TAG);
    EXPECT_EQ(GOST_28147_default_params.flag, 1u);
}

// T0[x>>24] ^ T1[..] ^ T2[..] ^ T3[x&255] is the nibble-wise substitution
// followed by the rotation by 11, for the test set and random sets.
TEST(GOST28147Params, TablesComputeTheRoundFunction) {
    const unsigned seed = 2891;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    for (int set = 0; set < 6; ++set) {
        const Reference_Boxes s = set == 0 ? test_boxes() : random_boxes(rng);
        const GOST_28147_Params p = params_of(s);
        const std::uint32_t* t = p.tables;
        for (int i = 0; i < 2000; ++i) {
            const std::uint32_t x = static_cast<std::uint32_t>(rng());
            const std::uint32_t y = t[x >> 24] ^ t[256 + ((x >> 16) & 0xFF)] ^ t[512 + ((x >> 8) & 0xFF)] ^ t[768 + (x & 0xFF)];
            ASSERT_EQ(y, reference_round(s, x)) << "set " << set << " x " << x;
        }
    }
}

TEST(GOST28147Params, AllZeroTableIsAcceptedAsGiven) {
    auto p = fresh_params();
    const std::uint8_t zero[64] = {};
    ASSERT_EQ(GOST_28147_params_init(p.get(), zero), STATUS_OK);
    for (const std::uint32_t w : p->tables) ASSERT_EQ(w, 0u);
}

// Lifecycle of one parameters context: start state, operation, status,
// state afterwards. "Old" tables are those of a random set loaded first;
// init always offers the test set.
TEST(GOST28147Params, LifecycleTable) {
    enum Op { init, clear, init_null_table };
    struct Case {
        const char* name;
        std::uint32_t tag;
        std::uint32_t flag;
        Op op;
        sultra_status status;
        std::uint32_t tag_after;
        std::uint32_t flag_after;
        bool new_tables;
    };
    constexpr std::uint32_t F1 = GOST_28147_PARAMS_TAG;
    const Case cases[] = {
        {"fresh init", 0, 0, init, STATUS_OK, F1, 1, true},
        {"fresh clear", 0, 0, clear, STATUS_OK, F1, 0, false},
        {"initialised init", F1, 1, init, STATUS_ALREADY_INITIALIZED, F1, 1, false},
        {"initialised clear keeps tables", F1, 1, clear, STATUS_OK, F1, 0, false},
        {"cleared init", F1, 0, init, STATUS_OK, F1, 1, true},
        {"initialised, null table", F1, 1, init_null_table, STATUS_BAD_ARGUMENT, F1, 1, false},
        {"ECB tag init", GOST_28147_ECB_TAG, 1, init, STATUS_WRONG_CONTEXT, GOST_28147_ECB_TAG, 1, false},
        {"ECB tag clear", GOST_28147_ECB_TAG, 1, clear, STATUS_WRONG_CONTEXT, GOST_28147_ECB_TAG, 1, false},
        {"family base", 0x6ABCDEF0u, 7, init, STATUS_WRONG_CONTEXT, 0x6ABCDEF0u, 7, false},
        {"family top", 0x6ABCDEFFu, 7, clear, STATUS_WRONG_CONTEXT, 0x6ABCDEFFu, 7, false},
        {"above the kinds", 0x6ABCDEF9u, 7, init, STATUS_WRONG_CONTEXT, 0x6ABCDEF9u, 7, false},
        {"below the range is fresh", 0x6ABCDEEFu, 1, init, STATUS_OK, F1, 1, true},
        {"above the range is fresh", 0x6ABCDF00u, 1, init, STATUS_OK, F1, 1, true},
    };
    std::mt19937 rng(77);
    const GOST_28147_Params old_set = params_of(random_boxes(rng));
    const GOST_28147_Packed test_set = GOST_28147_pack(GOST_28147_TEST_SBOX);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = fresh_params();
        std::memcpy(p->tables, old_set.tables, sizeof p->tables);
        p->tag = c.tag;
        p->flag = c.flag;
        sultra_status status = -1;
        switch (c.op) {
            case init: status = GOST_28147_params_init(p.get(), test_set.bytes); break;
            case clear: status = GOST_28147_params_clear(p.get()); break;
            case init_null_table: status = GOST_28147_params_init(p.get(), nullptr); break;
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(p->tag, c.tag_after);
        EXPECT_EQ(p->flag, c.flag_after);
        const auto& expected = c.new_tables ? GOST_28147_default_params.tables : old_set.tables;
        EXPECT_EQ(std::memcmp(p->tables, expected, sizeof p->tables), 0);
    }
    const GOST_28147_Packed packed = GOST_28147_pack(GOST_28147_TEST_SBOX);
    EXPECT_EQ(GOST_28147_params_init(nullptr, packed.bytes), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(GOST_28147_params_clear(nullptr), STATUS_BAD_ARGUMENT);
}

// A cleared parameters context refuses new bindings but keeps serving the
// contexts bound before the clear.
TEST(GOST28147Params, ClearedContextRefusesNewBindingsOnly) {
    auto p = fresh_params();
    const GOST_28147_Packed packed = GOST_28147_pack(GOST_28147_TEST_SBOX);
    ASSERT_EQ(GOST_28147_params_init(p.get(), packed.bytes), STATUS_OK);
    const std::uint8_t key[32] = {1, 2, 3};
    Random_State random = crafted_random_state();
    GOST_28147_ECB bound{};
    ASSERT_EQ(GOST_28147_ecb_init(&bound, p.get(), &random, key), STATUS_OK);
    ASSERT_EQ(GOST_28147_params_clear(p.get()), STATUS_OK);

    GOST_28147_ECB late{};
    EXPECT_EQ(GOST_28147_ecb_init(&late, p.get(), &random, key), STATUS_BAD_ARGUMENT);
    std::uint8_t block[8] = {};
    EXPECT_EQ(GOST_28147_ecb_encrypt(&bound, block, block, 8), STATUS_OK);
}

}  // namespace
