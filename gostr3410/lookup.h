// Constant-time reads of one entry of a point table: the comb rows and the
// fixed-base table, for the scalar multiplications with secret scalars.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sultra_types.h"

// out = x and y (the first 64 bytes) of entry `index` of `count` entries
// spaced `stride` bytes apart, zeros when index >= count. Reads every entry
// whole whatever the index; AVX-512 or AVX2 where the processor has it,
// the same words either way.
void ec_table_lookup(const void* table, std::size_t stride, int count, std::uint32_t index,
                     EC_Affine* out) noexcept;

// The AVX2 and AVX-512 forms (lookup_avx2.cpp, lookup_avx512.cpp); only
// after the run-time check.
void ec_table_lookup_avx2(const void* table, std::size_t stride, int count, std::uint32_t index,
                          EC_Affine* out) noexcept;
void ec_table_lookup_avx512(const void* table, std::size_t stride, int count, std::uint32_t index,
                            EC_Affine* out) noexcept;

// The forms, for tests: 0 the baseline scan, 1 AVX2, 2 AVX-512.
enum class ec_lookup_form { baseline, avx2, avx512 };

// Whether the processor runs the form (the baseline always).
[[nodiscard]] bool ec_table_lookup_available(ec_lookup_form form) noexcept;

// Forces a form the processor runs, for tests; returns the one in use
// before. The library itself never calls it. Not thread-safe: tests only.
ec_lookup_form ec_table_lookup_force(ec_lookup_form form) noexcept;
