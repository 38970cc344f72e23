// Constant-time building blocks, and the one place where a value computed
// from secrets is declared public.
//
// A build with SULTRA_CTIME (the constant-time test's build, run under
// Valgrind's memcheck with the secrets marked undefined) turns
// sultra_declassify into a memcheck client request; every other build
// compiles it to nothing. Every call names, beside it, why the value may be
// public.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(SULTRA_CTIME)
#include <valgrind/memcheck.h>
#endif

// All ones when the low bit of bit is 1, else zero. The empty asm hides the
// value's origin, so the compiler cannot turn a select on it into a branch.
[[gnu::always_inline]] inline std::uint32_t sultra_ct_mask32(std::uint32_t bit) noexcept {
    std::uint32_t m = 0u - (bit & 1u);
    asm("" : "+r"(m));
    return m;
}

[[gnu::always_inline]] inline std::uint64_t sultra_ct_mask64(std::uint64_t bit) noexcept {
    std::uint64_t m = 0u - (bit & 1u);
    asm("" : "+r"(m));
    return m;
}

// 1 when x is zero, else 0, without a branch.
[[gnu::always_inline]] inline std::uint32_t sultra_ct_is_zero32(std::uint32_t x) noexcept {
    return ((x | (0u - x)) >> 31) ^ 1u;
}

// dst[i] = src[i] where mask is all ones, dst[i] unchanged where it is zero;
// every word is read and written either way.
[[gnu::always_inline]] inline void sultra_ct_copy_words(std::uint32_t mask, std::uint32_t* dst,
                                                        const std::uint32_t* src, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) dst[i] = (dst[i] & ~mask) | (src[i] & mask);
}

// Declares n bytes at p public from here on: computed from secrets, but
// allowed to be known (a signature's r, a retry event of negligible
// probability). Nothing at run time outside the constant-time test's build.
[[gnu::always_inline]] inline void sultra_declassify(const void* p, std::size_t n) noexcept {
#if defined(SULTRA_CTIME)
    (void)VALGRIND_MAKE_MEM_DEFINED(p, n);
#else
    (void)p;
    (void)n;
#endif
}

// Marks n bytes at p secret (undefined to memcheck): the constant-time
// test's way of saying which inputs must not steer a branch or an address.
// Nothing at run time outside that build.
[[gnu::always_inline]] inline void sultra_classify(const void* p, std::size_t n) noexcept {
#if defined(SULTRA_CTIME)
    (void)VALGRIND_MAKE_MEM_UNDEFINED(p, n);
#else
    (void)p;
    (void)n;
#endif
}
