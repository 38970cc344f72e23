// Small helpers shared by the GoogleTest suites.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "random.h"
#include "sultra_types.h"

// Parses hex digits, ignoring spaces.
inline std::vector<std::uint8_t> hex(const std::string& text) {
    std::vector<std::uint8_t> out;
    int high = -1;
    for (const char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

inline std::string to_hex(const std::uint8_t* p, std::size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

inline std::string to_hex(const std::vector<std::uint8_t>& v) {
    return to_hex(v.data(), v.size());
}

// A seeded state whose lanes are all 1: the first step makes each lane its
// multiplier, so the outputs are known.
inline Random_State crafted_random_state() {
    Random_State s{};
    for (auto& lane : s.lanes) lane = 1;
    s.seeded = 1;
    return s;
}

// Number of generator steps that turn `before` into `after`; -1 if more
// than `limit`.
inline int steps_between(Random_State before, const Random_State& after, int limit = 1000) {
    for (int steps = 0; steps <= limit; ++steps) {
        if (std::memcmp(before.lanes, after.lanes, sizeof before.lanes) == 0) return steps;
        Random_step(&before);
    }
    return -1;
}
