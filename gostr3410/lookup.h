// Constant-time reads of one entry of a point table: the comb rows and the
// fixed-base table, for the scalar multiplications with secret scalars.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sultra_types.h"

// out = x and y (the first 64 bytes) of entry `index` of `count` entries
// spaced `stride` bytes apart, zeros when index >= count. Reads every entry
// whole whatever the index; AVX2 where the processor has it, the same
// words either way.
void ec_table_lookup(const void* table, std::size_t stride, int count, std::uint32_t index,
                     EC_Affine* out) noexcept;

// The AVX2 form (lookup_avx2.cpp); only after the run-time check.
void ec_table_lookup_avx2(const void* table, std::size_t stride, int count, std::uint32_t index,
                          EC_Affine* out) noexcept;

// Selects the form for tests: false forces the baseline scan, true (the
// default) uses AVX2 where present. Returns the setting before. Not
// thread-safe: tests only.
bool ec_table_lookup_fast_path(bool enable) noexcept;
