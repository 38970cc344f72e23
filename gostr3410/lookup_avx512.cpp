// The AVX-512 form of the constant-time table read: one 64-byte part an
// entry. Everything after the target pragma is compiled for AVX-512, and
// only this function is; it runs only after the run-time check.
//
// The headers come before the pragma: inline functions of theirs compiled
// here for AVX-512 could otherwise be the copy the linker keeps for the
// whole library.
#include "lookup.h"

#include <cstring>

#if defined(__x86_64__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl")
#endif

#include "lookup_scan.h"

namespace {
using u32x16 = std::uint32_t __attribute__((vector_size(64)));
}  // namespace

void ec_table_lookup_avx512(const void* table, std::size_t stride, int count, std::uint32_t index,
                            EC_Affine* out) noexcept {
    ec_lookup::scan<u32x16>(static_cast<const unsigned char*>(table), stride, count, index, out);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
