// A textbook GOST 28147-89 for the tests: nibble-by-nibble substitution,
// rotation at run time, the key in the clear. Slow and independent of the
// expanded tables and the share arithmetic of the library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "gost28147.h"

struct Reference_Boxes {
    std::uint8_t k[8][16];  // row n = box K(n+1)
};

inline std::uint32_t reference_round(const Reference_Boxes& s, std::uint32_t x) {
    std::uint32_t y = 0;
    for (int n = 0; n < 8; ++n) y |= static_cast<std::uint32_t>(s.k[n][(x >> (4 * n)) & 15]) << (4 * n);
    return (y << 11) | (y >> 21);
}

// Round key index of round `round` (0-based) of each cycle.
inline int reference_encrypt_index(int round) { return round < 24 ? round % 8 : 7 - round % 8; }
inline int reference_decrypt_index(int round) { return round < 8 ? round : 7 - round % 8; }

// `rounds` rounds on (n[0], n[1]); the last one does not swap when
// `final_swap` is false.
template <class Index>
void reference_cycle(const Reference_Boxes& s, const std::uint32_t key[8], std::uint32_t n[2], int rounds,
                     bool final_swap, Index index) {
    std::uint32_t n1 = n[0];
    std::uint32_t n2 = n[1];
    for (int round = 0; round < rounds; ++round) {
        const std::uint32_t y = reference_round(s, n1 + key[index(round)]) ^ n2;
        if (round == rounds - 1 && !final_swap) {
            n2 = y;
        } else {
            n2 = n1;
            n1 = y;
        }
    }
    n[0] = n1;
    n[1] = n2;
}

inline void reference_encrypt(const Reference_Boxes& s, const std::uint32_t key[8], std::uint32_t n[2]) {
    reference_cycle(s, key, n, 32, false, reference_encrypt_index);
}
inline void reference_decrypt(const Reference_Boxes& s, const std::uint32_t key[8], std::uint32_t n[2]) {
    reference_cycle(s, key, n, 32, false, reference_decrypt_index);
}
inline void reference_mac(const Reference_Boxes& s, const std::uint32_t key[8], std::uint32_t n[2]) {
    reference_cycle(s, key, n, 16, true, [](int round) { return round % 8; });
}

inline Reference_Boxes test_boxes() {
    Reference_Boxes s{};
    std::memcpy(s.k, GOST_28147_TEST_SBOX, sizeof s.k);
    return s;
}

// Eight random permutations of 0..15.
inline Reference_Boxes random_boxes(std::mt19937& rng) {
    Reference_Boxes s{};
    for (auto& row : s.k) {
        for (int v = 0; v < 16; ++v) row[v] = static_cast<std::uint8_t>(v);
        std::shuffle(std::begin(row), std::end(row), rng);
    }
    return s;
}

inline GOST_28147_Params params_of(const Reference_Boxes& s) {
    GOST_28147_Params p{};
    const GOST_28147_Packed packed = GOST_28147_pack(s.k);
    EXPECT_EQ(GOST_28147_params_init(&p, packed.bytes), STATUS_OK);
    return p;
}
