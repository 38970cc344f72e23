// The shared lifecycle and failure rules, run as one table over the three
// streaming kinds.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "gamma.h"
#include "gamma_fb.h"
#include "mac.h"
#include "modes_support.h"

namespace {

constexpr std::size_t CONTEXT_SIZE = 112;
static_assert(sizeof(GOST_28147_Gamma) == CONTEXT_SIZE && sizeof(GOST_28147_Gamma_FB) == CONTEXT_SIZE &&
              sizeof(GOST_28147_MAC) == CONTEXT_SIZE);

struct alignas(8) Block {
    std::uint8_t bytes[CONTEXT_SIZE];
};

// A use call: the data arguments, any of which the cases make null or
// negative.
using UseFn = std::function<sultra_status(void*, const std::uint8_t*, std::uint8_t*, std::int32_t)>;

struct Kind {
    const char* name;
    std::uint32_t tag;
    std::function<sultra_status(void*)> clear;
    std::function<sultra_status(void*, const GOST_28147_Params*, Random_State*, const std::uint8_t*,
                                const std::uint8_t*)>
        init;
    std::vector<UseFn> uses;
};

const Kind KINDS[] = {
    {"Gamma", GOST_28147_GAMMA_TAG,
     [](void* c) { return GOST_28147_gamma_clear(static_cast<GOST_28147_Gamma*>(c)); },
     [](void* c, const GOST_28147_Params* p, Random_State* r, const std::uint8_t* k, const std::uint8_t* s) {
         return GOST_28147_gamma_init(static_cast<GOST_28147_Gamma*>(c), p, r, k, s);
     },
     {[](void* c, const std::uint8_t* in, std::uint8_t* out, std::int32_t n) {
         return GOST_28147_gamma_crypt(static_cast<GOST_28147_Gamma*>(c), in, out, n);
     }}},
    {"Gamma_FB", GOST_28147_GAMMA_FB_TAG,
     [](void* c) { return GOST_28147_gamma_fb_clear(static_cast<GOST_28147_Gamma_FB*>(c)); },
     [](void* c, const GOST_28147_Params* p, Random_State* r, const std::uint8_t* k, const std::uint8_t* s) {
         return GOST_28147_gamma_fb_init(static_cast<GOST_28147_Gamma_FB*>(c), p, r, k, s);
     },
     {[](void* c, const std::uint8_t* in, std::uint8_t* out, std::int32_t n) {
          return GOST_28147_gamma_fb_encrypt(static_cast<GOST_28147_Gamma_FB*>(c), in, out, n);
      },
      [](void* c, const std::uint8_t* in, std::uint8_t* out, std::int32_t n) {
          return GOST_28147_gamma_fb_decrypt(static_cast<GOST_28147_Gamma_FB*>(c), in, out, n);
      }}},
    {"MAC", GOST_28147_MAC_TAG, [](void* c) { return GOST_28147_mac_clear(static_cast<GOST_28147_MAC*>(c)); },
     [](void* c, const GOST_28147_Params* p, Random_State* r, const std::uint8_t* k, const std::uint8_t* s) {
         return GOST_28147_mac_init(static_cast<GOST_28147_MAC*>(c), p, r, k, s);
     },
     {// update takes no output and final no input: a null one stands in for
      // a null data pointer, a negative length for a null output
      [](void* c, const std::uint8_t* in, std::uint8_t* out, std::int32_t n) {
          return GOST_28147_mac_update(static_cast<GOST_28147_MAC*>(c), out == nullptr ? nullptr : in, n);
      },
      [](void* c, const std::uint8_t* in, std::uint8_t* out, std::int32_t n) {
          return GOST_28147_mac_final(static_cast<GOST_28147_MAC*>(c), in == nullptr || n < 0 ? nullptr : out);
      }}},
};

std::uint32_t word(const Block& b, std::size_t offset) {
    std::uint32_t w;
    std::memcpy(&w, b.bytes + offset, 4);
    return w;
}
void set_word(Block& b, std::size_t offset, std::uint32_t w) { std::memcpy(b.bytes + offset, &w, 4); }

class Lifecycle : public ::testing::TestWithParam<int> {
protected:
    const Kind& kind = KINDS[GetParam()];
    Random_State random = crafted_random_state();
    std::uint8_t key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                            17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    std::uint8_t iv[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    std::uint8_t in[16] = {};
    std::uint8_t out[16] = {};
    Block ctx{};

    sultra_status init() { return kind.init(&ctx, nullptr, &random, key, iv); }
};

TEST_P(Lifecycle, FreshClearedInitialisedAndBack) {
    for (const auto& use : kind.uses) EXPECT_EQ(use(&ctx, in, out, 16), STATUS_WRONG_CONTEXT);
    EXPECT_EQ(kind.clear(&ctx), STATUS_OK);
    EXPECT_EQ(word(ctx, 0), kind.tag);
    EXPECT_EQ(word(ctx, 4), 0u);
    for (const auto& use : kind.uses) EXPECT_EQ(use(&ctx, in, out, 16), STATUS_NOT_INITIALIZED);
    ASSERT_EQ(init(), STATUS_OK);
    EXPECT_EQ(word(ctx, 4), 1u);
    for (const auto& use : kind.uses) EXPECT_EQ(use(&ctx, in, out, 16), STATUS_OK);

    // A second init and an init without a key change nothing.
    const Block kept = ctx;
    EXPECT_EQ(init(), STATUS_ALREADY_INITIALIZED);
    EXPECT_EQ(kind.init(&ctx, nullptr, &random, nullptr, iv), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(0, std::memcmp(&ctx, &kept, sizeof ctx));

    // Clear wipes everything but the tag.
    EXPECT_EQ(kind.clear(&ctx), STATUS_OK);
    Block want{};
    set_word(want, 0, kind.tag);
    EXPECT_EQ(0, std::memcmp(&ctx, &want, sizeof ctx));
    EXPECT_EQ(init(), STATUS_OK);
}

// Null context, buffers or a negative length: 15 before the tag is looked
// at, nothing written.
TEST_P(Lifecycle, ArgumentErrorsComeFirstAndWriteNothing) {
    EXPECT_EQ(kind.clear(nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(kind.init(nullptr, nullptr, &random, key, iv), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(kind.init(&ctx, nullptr, &random, nullptr, iv), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(word(ctx, 0), 0u);  // still fresh
    ASSERT_EQ(init(), STATUS_OK);
    const Block kept = ctx;
    std::memset(out, 0xA5, sizeof out);
    for (const auto& use : kind.uses) {
        EXPECT_EQ(use(nullptr, in, out, 8), STATUS_BAD_ARGUMENT);
        EXPECT_EQ(use(&ctx, nullptr, out, 8), STATUS_BAD_ARGUMENT);
        EXPECT_EQ(use(&ctx, in, nullptr, 8), STATUS_BAD_ARGUMENT);
        EXPECT_EQ(use(&ctx, in, out, -1), STATUS_BAD_ARGUMENT);
    }
    EXPECT_EQ(0, std::memcmp(&ctx, &kept, sizeof ctx));
    for (const std::uint8_t b : out) EXPECT_EQ(b, 0xA5);
    // A foreign context with a bad length: the argument check wins.
    Block foreign{};
    set_word(foreign, 0, GOST_28147_ECB_TAG);
    for (const auto& use : kind.uses) EXPECT_EQ(use(&foreign, in, out, -8), STATUS_BAD_ARGUMENT);
}

// Family-range first words other than the own tag are refused by every
// shape; just outside the range is fresh memory and is taken over.
TEST_P(Lifecycle, FamilyRange) {
    for (const std::uint32_t first : {0x6ABCDEF0u, 0x6ABCDEF2u, 0x6ABCDEF6u, 0x6ABCDEF9u, 0x6ABCDEFFu}) {
        if (first == kind.tag) continue;
        Block b{};
        set_word(b, 0, first);
        set_word(b, 4, 1);
        b.bytes[60] = 0x77;
        const Block kept = b;
        EXPECT_EQ(kind.clear(&b), STATUS_WRONG_CONTEXT) << std::hex << first;
        EXPECT_EQ(kind.init(&b, nullptr, &random, key, iv), STATUS_WRONG_CONTEXT) << std::hex << first;
        for (const auto& use : kind.uses) EXPECT_EQ(use(&b, in, out, 8), STATUS_WRONG_CONTEXT);
        EXPECT_EQ(0, std::memcmp(&b, &kept, sizeof b));
    }
    for (const std::uint32_t first : {0x6ABCDEEFu, 0x6ABCDF00u}) {
        Block b{};
        set_word(b, 0, first);
        b.bytes[60] = 0x77;
        EXPECT_EQ(kind.init(&b, nullptr, &random, key, iv), STATUS_OK) << std::hex << first;
        EXPECT_EQ(word(b, 0), kind.tag);
    }
}

// Parameters not initialised: 15, and the context is left cleared; valid
// parameters afterwards succeed. A parameters context with the packed
// default set gives the same results as the built-in one.
TEST_P(Lifecycle, ParametersContext) {
    GOST_28147_Params params{};
    ASSERT_EQ(GOST_28147_params_clear(&params), STATUS_OK);
    EXPECT_EQ(kind.init(&ctx, &params, &random, key, iv), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(word(ctx, 0), kind.tag);
    EXPECT_EQ(word(ctx, 4), 0u);
    ASSERT_EQ(GOST_28147_params_init(&params, GOST_28147_pack(GOST_28147_TEST_SBOX).bytes), STATUS_OK);
    Random_State r1 = crafted_random_state(), r2 = crafted_random_state();
    ASSERT_EQ(kind.init(&ctx, &params, &r1, key, iv), STATUS_OK);
    Block other{};
    ASSERT_EQ(kind.init(&other, nullptr, &r2, key, iv), STATUS_OK);
    for (int i = 0; i < 16; ++i) in[i] = static_cast<std::uint8_t>(i * 13);
    std::uint8_t out2[16] = {};
    for (const auto& use : kind.uses) {
        ASSERT_EQ(use(&ctx, in, out, 13), STATUS_OK);
        ASSERT_EQ(use(&other, in, out2, 13), STATUS_OK);
        EXPECT_EQ(to_hex(out, 16), to_hex(out2, 16));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Lifecycle, ::testing::Range(0, 3),
                         [](const auto& info) { return std::string(KINDS[info.param].name); });

// Position and count overwritten through raw memory never index outside
// the context's blocks (the sanitizer build would catch it).
TEST(CorruptedContext, OutOfRangePositionsStayInside) {
    Random_State random = crafted_random_state();
    const std::uint8_t key[32] = {};
    std::uint8_t data[20] = {}, out[20];
    std::uint8_t mac[8];
    for (const std::int32_t bad : {-1000000, -1, 9, 1000000}) {
        GOST_28147_Gamma g{};
        ASSERT_EQ(GOST_28147_gamma_init(&g, nullptr, &random, key, nullptr), STATUS_OK);
        g.position = bad;
        EXPECT_EQ(GOST_28147_gamma_crypt(&g, data, out, 20), STATUS_OK);
        GOST_28147_Gamma_FB f{};
        ASSERT_EQ(GOST_28147_gamma_fb_init(&f, nullptr, &random, key, nullptr), STATUS_OK);
        f.position = bad;
        EXPECT_EQ(GOST_28147_gamma_fb_decrypt(&f, data, out, 20), STATUS_OK);
        GOST_28147_MAC m{};
        ASSERT_EQ(GOST_28147_mac_init(&m, nullptr, &random, key, nullptr), STATUS_OK);
        m.count = bad;
        EXPECT_EQ(GOST_28147_mac_final(&m, mac), STATUS_OK);
        EXPECT_EQ(GOST_28147_mac_update(&m, data, 20), STATUS_OK);
    }
}

}  // namespace
