// 256-bit unsigned integers: eight 32-bit words, least significant first.
//
// Contract: operands are any values below 2^256; moduli are odd and above
// 2^255 (the loop bounds below depend on it). add_mod, sub_mod and the
// Montgomery operations return lazy residues: congruent to the exact result
// but possibly n or larger. Only int256_reduce gives the least residue, and
// only values that are compared, tested for zero or handed out are reduced.
// Nothing here allocates, fails or returns a status.
#pragma once

#include <cstdint>

#include "sultra_types.h"

inline constexpr int256 INT256_ZERO = {{0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr int256 INT256_ONE = {{1, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr int256 INT256_TWO = {{2, 0, 0, 0, 0, 0, 0, 0}};

// 32-byte big-endian string -> int256, and back. Its own inverse; source and
// destination must not overlap.
void int256_convert(int256* out, const std::uint8_t* in) noexcept;
void int256_convert(std::uint8_t* out, const int256* in) noexcept;

// -1, 0 or +1 as a < b, a = b, a > b.
[[nodiscard]] std::int32_t int256_compare(const int256* a, const int256* b) noexcept;

// Compares the stored words with zero: a value equal to n is not zero here.
[[nodiscard]] bool int256_is_zero(const int256* a) noexcept;

// out = lazy residue of a + b mod n; out may alias a or b.
void int256_add_mod(const int256* a, const int256* b, int256* out, const int256* n) noexcept;

// out = lazy residue of a - b mod n; out may alias a or b.
void int256_sub_mod(const int256* a, const int256* b, int256* out, const int256* n) noexcept;

// x = x mod n, in place.
void int256_reduce(int256* x, const int256* n) noexcept;
