#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "random_secure.h"
#include "test_support.h"

namespace {

std::vector<std::uint8_t> secure(Random_State& s, int n) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(n));
    Random_Secure(&s, out.data(), n);
    return out;
}

TEST(RandomSecure, CraftedStateVectors) {
    Random_State s = crafted_random_state();
    EXPECT_EQ(to_hex(secure(s, 20)), "87 5E 62 4D 9E BD 23 84 4B 34 DF 66 09 9D 41 FD 13 F5 4C 3F");
    Random_State t = crafted_random_state();
    EXPECT_EQ(to_hex(secure(t, 8)), "87 5E 62 4D 9E BD 23 84");
    // One byte: the least significant byte of the first ciphertext word.
    Random_State u = crafted_random_state();
    EXPECT_EQ(to_hex(secure(u, 1)), "87");
}

TEST(RandomSecure, StepsPerRequest) {
    struct Case {
        int bytes;
        int steps;
    };
    for (const Case c : {Case{1, 18}, Case{8, 18}, Case{9, 20}, Case{20, 22}, Case{64, 32}}) {
        const Random_State before = crafted_random_state();
        Random_State s = before;
        secure(s, c.bytes);
        EXPECT_EQ(steps_between(before, s), c.steps) << c.bytes << " bytes";
    }
}

// Every call draws its own key: two 8-byte calls agree with one 16-byte
// call in their first 8 bytes only.
TEST(RandomSecure, CallsNeverShareAKey) {
    Random_State a = crafted_random_state();
    Random_State b = crafted_random_state();
    const std::vector<std::uint8_t> whole = secure(a, 16);
    const std::vector<std::uint8_t> first = secure(b, 8);
    const std::vector<std::uint8_t> second = secure(b, 8);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), whole.begin()));
    EXPECT_FALSE(std::equal(second.begin(), second.end(), whole.begin() + 8));
}

TEST(RandomSecure, EmptyRequestsLeaveAStateUnseeded) {
    Random_State s{};
    std::uint8_t byte = 0xAA;
    Random_Secure(&s, &byte, 0);
    Random_Secure(&s, &byte, -5);
    Random_Secure(&s, nullptr, 8);
    EXPECT_EQ(byte, 0xAA);
    const Random_State zero{};
    EXPECT_EQ(std::memcmp(&s, &zero, sizeof s), 0);
}

}  // namespace
