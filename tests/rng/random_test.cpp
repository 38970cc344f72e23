#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "random.h"
#include "test_support.h"

#if defined(__SANITIZE_THREAD__)
#define SULTRA_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SULTRA_UNDER_TSAN 1
#endif
#endif

namespace {

std::vector<std::uint8_t> draw(Random_State& s, int n) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(n));
    Random(&s, out.data(), n);
    return out;
}

TEST(Random, OutputWordOfTheMultipliers) {
    Random_State s = crafted_random_state();
    Random_step(&s);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s.lanes[i], RANDOM_MULTIPLIERS[i]);
    EXPECT_EQ(Random_output_word(&s), 0x27B60617u);
}

TEST(Random, CraftedStateVectors) {
    Random_State s = crafted_random_state();
    EXPECT_EQ(to_hex(draw(s, 8)), "27 B6 06 17 65 DC B7 F9");

    // A partial word is discarded: the next call starts with a fresh step.
    Random_State t = crafted_random_state();
    EXPECT_EQ(to_hex(draw(t, 5)), "27 B6 06 17 65");
    EXPECT_EQ(to_hex(draw(t, 3)), "2B 5E 1B");
}

TEST(Random, StepsPerRequest) {
    struct Case {
        int bytes;
        int steps;
    };
    for (const Case c : {Case{1, 1}, Case{4, 1}, Case{5, 2}, Case{8, 2}, Case{9, 3}, Case{32, 8}}) {
        const Random_State before = crafted_random_state();
        Random_State s = before;
        draw(s, c.bytes);
        EXPECT_EQ(steps_between(before, s), c.steps) << c.bytes << " bytes";
    }
}

TEST(Random, EmptyRequestsLeaveAStateUnseeded) {
    Random_State s{};
    std::uint8_t byte = 0xAA;
    Random(&s, &byte, 0);
    Random(&s, &byte, -1);
    Random(&s, nullptr, 4);
    EXPECT_EQ(byte, 0xAA);
    const Random_State zero{};
    EXPECT_EQ(std::memcmp(&s, &zero, sizeof s), 0);
}

TEST(Random, FirstDrawSeeds) {
    Random_State s{};
    draw(s, 4);
    EXPECT_EQ(s.seeded, 1);
    int nonzero = 0;
    for (const auto lane : s.lanes) nonzero += lane != 0;
    EXPECT_EQ(nonzero, 8);
    EXPECT_LT(s.wait_target, 16u);
}

TEST(Random, TwoSeedingsDiffer) {
    Random_State a{};
    Random_State b{};
    EXPECT_NE(draw(a, 32), draw(b, 32));
}

TEST(Random, CopiedStateRepeatsItsSource) {
    Random_State source{};
    draw(source, 1);
    Random_State copy = source;
    for (const int n : {1, 7, 32, 5}) EXPECT_EQ(draw(source, n), draw(copy, n));
}

TEST(Random, DefaultStateServesNull) {
    std::uint8_t a[16] = {};
    std::uint8_t b[16] = {};
    Random(nullptr, a, sizeof a);
    Random(nullptr, b, sizeof b);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

TEST(Random, LanesStayOffTheFixedPoints) {
    // 0 and a_i * 2^16 - 1 are the fixed points of lane i.
    for (int i = 0; i < 8; ++i) {
        Random_State s{};
        s.lanes[i] = RANDOM_MULTIPLIERS[i] * 0x10000u - 1u;
        Random_step(&s);
        EXPECT_EQ(s.lanes[i], RANDOM_MULTIPLIERS[i] * 0x10000u - 1u);
    }
    for (int round = 0; round < 4; ++round) {
        Random_State s{};
        draw(s, 1);
        for (int i = 0; i < 8; ++i) {
            EXPECT_NE(s.lanes[i], 0u);
            EXPECT_NE(s.lanes[i], RANDOM_MULTIPLIERS[i] * 0x10000u - 1u);
        }
    }
}

TEST(Random, LargestArrayLength) {
#if SULTRA_UNDER_TSAN
    GTEST_SKIP() << "one thread; its 2^31 instrumented stores take minutes under ThreadSanitizer";
#endif
    // 2^31 - 1 bytes, the longest Java array: the index must not overflow
    // in the last word, which writes 3 bytes and must stop at the end.
    constexpr std::int32_t n = INT32_MAX;
    constexpr std::size_t guard = 16;
    std::vector<std::uint8_t> memory(static_cast<std::size_t>(n) + 2 * guard, 0xA5);
    const Random_State before = crafted_random_state();
    Random_State s = before;
    Random(&s, memory.data() + guard, n);

    // k steps at once: lane i is a multiply-with-carry generator with
    // multiplier a and base 2^16, whose word v steps to v / 2^16 = v a
    // modulo a 2^16 - 1.
    const std::uint64_t k = (static_cast<std::uint64_t>(n) + 3) / 4;
    Random_State expected = before;
    for (int i = 0; i < 8; ++i) {
        const std::uint64_t m = RANDOM_MULTIPLIERS[i] * 0x10000ull - 1;
        std::uint64_t power = 1, base = RANDOM_MULTIPLIERS[i];
        for (std::uint64_t e = k; e != 0; e >>= 1, base = base * base % m)
            if (e & 1) power = power * base % m;
        expected.lanes[i] = static_cast<std::uint32_t>(expected.lanes[i] * power % m);
    }
    EXPECT_EQ(std::memcmp(s.lanes, expected.lanes, sizeof s.lanes), 0);
    const std::uint32_t w = Random_output_word(&expected);
    const std::uint8_t* tail = memory.data() + guard + n - 3;
    EXPECT_EQ(to_hex(tail, 3), to_hex(std::vector<std::uint8_t>{static_cast<std::uint8_t>(w >> 24),
                                                                static_cast<std::uint8_t>(w >> 16),
                                                                static_cast<std::uint8_t>(w >> 8)}));
    EXPECT_EQ(to_hex(memory.data() + guard, 8), "27 B6 06 17 65 DC B7 F9");
    for (std::size_t i = 0; i < guard; ++i) {
        EXPECT_EQ(memory[i], 0xA5);
        EXPECT_EQ(memory[guard + static_cast<std::size_t>(n) + i], 0xA5);
    }
}

}  // namespace
