// The AVX2 form of the constant-time table read: two 32-byte parts an
// entry. Everything after the target pragma is compiled for AVX2, and only
// this function is; it runs only after the run-time check.
// The headers come before the pragma: inline functions of theirs compiled
// here for AVX2 could otherwise be the copy the linker keeps for the whole
// library.
#include "lookup.h"

#include <cstring>

#if defined(__x86_64__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "lookup_scan.h"

namespace {
using u32x8 = std::uint32_t __attribute__((vector_size(32)));
}  // namespace

void ec_table_lookup_avx2(const void* table, std::size_t stride, int count, std::uint32_t index,
                          EC_Affine* out) noexcept {
    ec_lookup::scan<u32x8>(static_cast<const unsigned char*>(table), stride, count, index, out);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
