// The body of the constant-time table read, compiled for the baseline
// instruction set (lookup.cpp), for AVX2 (lookup_avx2.cpp) and for AVX-512
// (lookup_avx512.cpp): the vector type V is the only difference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sultra_types.h"

namespace ec_lookup {
namespace {

// out = the first 64 bytes (x and y) of entry `index` of `count` entries
// spaced `stride` bytes apart; an index of no entry gives zeros. Every
// entry is read whole, and the wanted one is kept by a mask from a vector
// comparison, so neither a branch nor an address depends on the index.
// V has 32-bit lanes: the baseline instruction set compares those in one
// instruction (pcmpeqd), 64-bit lanes only from SSE4.1 on.
template <class V>
[[gnu::always_inline]] inline void scan(const unsigned char* table, std::size_t stride, int count,
                                        std::uint32_t index, EC_Affine* out) noexcept {
    constexpr int PARTS = static_cast<int>(sizeof(EC_Affine) / sizeof(V));
    constexpr int LANES = static_cast<int>(sizeof(V) / sizeof(std::uint32_t));
    // Hidden from the optimiser, so that it cannot turn the scan back
    // into a load at the index.
    asm("" : "+r"(index));
    V want, position, step;
    for (int l = 0; l < LANES; ++l) {
        want[l] = index;
        position[l] = 0;
        step[l] = 1;
    }
    V acc[PARTS];
    for (int j = 0; j < PARTS; ++j) acc[j] = position;  // zero
    for (int i = 0; i < count; ++i) {
        const V mask = (V)(position == want);
        const unsigned char* entry = table + stride * static_cast<std::size_t>(i);
        for (int j = 0; j < PARTS; ++j) {
            V part;
            std::memcpy(&part, entry + sizeof(V) * static_cast<std::size_t>(j), sizeof part);
            acc[j] |= part & mask;
        }
        position += step;
    }
    std::memcpy(out, acc, sizeof *out);
}

}  // namespace
}  // namespace ec_lookup
