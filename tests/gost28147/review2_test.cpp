// Review of the fast paths of the parallel modes: results that must not
// depend on which path a call takes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "gamma.h"
#include "gost28147.h"
#include "test_support.h"
#include "vector.h"
#include "vector_switch.h"

namespace {

struct Review2Vector : ::testing::Test {
    void SetUp() override {
        if (!GOST_28147_vector_force(GOST_28147_Vector_Path::avx2)) GTEST_SKIP() << "no AVX2 on this processor";
    }
    void TearDown() override { (void)GOST_28147_vector_force(GOST_28147_Vector_Path::automatic); }
};

// Gamma output bytes and context after one call over buffer[in_off ..] into
// buffer[out_off ..] on the given path.
std::vector<std::uint8_t> gamma_run(GOST_28147_Vector_Path path, std::vector<std::uint8_t> buffer, std::size_t in_off,
                                    std::size_t out_off, std::int32_t length) {
    EXPECT_TRUE(GOST_28147_vector_force(path));
    const std::uint8_t key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                  17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    const std::uint8_t synchro[8] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};
    Random_State random = crafted_random_state();
    GOST_28147_Gamma ctx{};
    EXPECT_EQ(GOST_28147_gamma_init(&ctx, nullptr, &random, key, synchro), STATUS_OK);
    EXPECT_EQ(GOST_28147_gamma_crypt(&ctx, buffer.data() + in_off, buffer.data() + out_off, length), STATUS_OK);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&ctx);
    buffer.insert(buffer.end(), raw, raw + sizeof ctx);
    return buffer;
}

// An output that starts inside the input, after it: the defined result takes
// input byte i only when output byte i is made, so bytes already written by
// the call are read back. ECB and feedback send such calls block by block;
// gamma's table path XORs byte by byte; its vector path must agree.
TEST_F(Review2Vector, GammaWithOutputAheadOfInputMatchesTablePath) {
    std::mt19937 rng(7);
    std::vector<std::uint8_t> start(4096);
    for (auto& b : start) b = static_cast<std::uint8_t>(rng());
    const std::int32_t length = 2 * 8 * static_cast<std::int32_t>(GOST_28147_VECTOR_BATCH);  // 640 bytes
    for (const std::size_t ahead : {std::size_t{1}, std::size_t{8}, std::size_t{40}, std::size_t{64}}) {
        const auto table = gamma_run(GOST_28147_Vector_Path::table, start, 0, ahead, length);
        const auto vector = gamma_run(GOST_28147_Vector_Path::avx2, start, 0, ahead, length);
        EXPECT_TRUE(table == vector) << "output " << ahead << " bytes after the input";
    }
}

}  // namespace
