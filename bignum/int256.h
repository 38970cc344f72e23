// 256-bit unsigned integers: eight 32-bit words, least significant first.
//
// Contract: operands are any values below 2^256; moduli are odd and above
// 2^255 (the loop bounds below depend on it). add_mod, sub_mod and the
// Montgomery operations return lazy residues: congruent to the exact result
// but possibly n or larger. Only int256_reduce gives the least residue, and
// only values that are compared, tested for zero or handed out are reduced.
// Nothing here allocates, fails or returns a status.
//
// Constant time: int256_convert, int256_add_mod, int256_sub_mod and
// int256_reduce take no branch and make no memory access whose address
// depends on the values of their operands, which may be secret; the modulus
// is public. int256_compare returns at the first word that differs: its
// operands must be public. int256_is_zero takes no branch, but its result
// is a bool that callers branch on.
#pragma once

#include <cstdint>

#include "sultra_types.h"

// Inline assembly for x86-64 (baseline instructions, and mulx/adcx/adox
// behind a run-time check); SULTRA_NO_ASM builds the portable code alone.
#if defined(__x86_64__) && !defined(SULTRA_NO_ASM)
#define SULTRA_X86_ASM 1
#else
#define SULTRA_X86_ASM 0
#endif

inline constexpr int256 INT256_ZERO = {{0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr int256 INT256_ONE = {{1, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr int256 INT256_TWO = {{2, 0, 0, 0, 0, 0, 0, 0}};

// 32-byte big-endian string -> int256, and back. Its own inverse; source and
// destination must not overlap.
void int256_convert(int256* out, const std::uint8_t* in) noexcept;
void int256_convert(std::uint8_t* out, const int256* in) noexcept;

// -1, 0 or +1 as a < b, a = b, a > b. Variable time: public operands only.
[[nodiscard]] std::int32_t int256_compare(const int256* a, const int256* b) noexcept;

// Compares the stored words with zero: a value equal to n is not zero here.
[[nodiscard]] bool int256_is_zero(const int256* a) noexcept;

// The same test as a number: 1 when every stored word is zero, else 0, for
// selections by mask on a secret value.
[[nodiscard]] std::uint32_t int256_zero_bit(const int256* a) noexcept;

// out = lazy residue of a + b mod n; out may alias a or b.
inline void int256_add_mod(const int256* a, const int256* b, int256* out, const int256* n) noexcept;

// out = lazy residue of a - b mod n; out may alias a or b.
inline void int256_sub_mod(const int256* a, const int256* b, int256* out, const int256* n) noexcept;

// x = x mod n, in place.
void int256_reduce(int256* x, const int256* n) noexcept;

// The two lazy operations are defined here so that the point formulas get
// them inline: they are short next to the cost of a call.
#if SULTRA_X86_ASM

// The eight-word definition: add; on a carry out of w7 subtract n until a
// subtraction borrows. With a, b < 2^256 and n > 2^255 that is s - n when
// s - n < 2^256 (the first subtraction borrows), else s - 2n (the second
// one does). The candidates are formed and one is selected with no branch
// on the data, so the result is the same words either way.
inline void int256_add_mod(const int256* a, const int256* b, int256* out, const int256* n) noexcept {
    // a and b become the masks once their limbs are read.
    std::uint64_t s0, s1, s2, s3, t0, t1, t2, t3;  // registers only: the result is stored inside
    const void* pa = a->w;
    const void* pb = b->w;
    __asm__ volatile(
        "movq 0(%[a]), %[s0]\n\tmovq 8(%[a]), %[s1]\n\tmovq 16(%[a]), %[s2]\n\tmovq 24(%[a]), %[s3]\n\t"
        "addq 0(%[b]), %[s0]\n\tadcq 8(%[b]), %[s1]\n\tadcq 16(%[b]), %[s2]\n\tadcq 24(%[b]), %[s3]\n\t"
        "sbbq %[a], %[a]\n\t"  // a = -carry
        "movq %[s0], %[t0]\n\tmovq %[s1], %[t1]\n\tmovq %[s2], %[t2]\n\tmovq %[s3], %[t3]\n\t"
        "subq 0(%[n]), %[t0]\n\tsbbq 8(%[n]), %[t1]\n\tsbbq 16(%[n]), %[t2]\n\tsbbq 24(%[n]), %[t3]\n\t"
        "sbbq %[b], %[b]\n\t"  // b = -borrow of s - n
        "testq %[a], %[a]\n\t"
        "cmovnzq %[t0], %[s0]\n\tcmovnzq %[t1], %[s1]\n\tcmovnzq %[t2], %[s2]\n\tcmovnzq %[t3], %[s3]\n\t"
        "notq %[b]\n\t"
        "andq %[a], %[b]\n\t"  // b = carry and s - n did not borrow: s - 2n
        "movq %[s0], %[t0]\n\tmovq %[s1], %[t1]\n\tmovq %[s2], %[t2]\n\tmovq %[s3], %[t3]\n\t"
        "subq 0(%[n]), %[t0]\n\tsbbq 8(%[n]), %[t1]\n\tsbbq 16(%[n]), %[t2]\n\tsbbq 24(%[n]), %[t3]\n\t"
        "testq %[b], %[b]\n\t"
        "cmovnzq %[t0], %[s0]\n\tcmovnzq %[t1], %[s1]\n\tcmovnzq %[t2], %[s2]\n\tcmovnzq %[t3], %[s3]\n\t"
        // Stored from the registers: a 16-byte reload of two 8-byte
        // stores would stall store forwarding.
        "movq %[s0], 0(%[out])\n\tmovq %[s1], 8(%[out])\n\tmovq %[s2], 16(%[out])\n\tmovq %[s3], 24(%[out])"
        : [s0] "=&r"(s0), [s1] "=&r"(s1), [s2] "=&r"(s2), [s3] "=&r"(s3), [t0] "=&r"(t0), [t1] "=&r"(t1),
          [t2] "=&r"(t2), [t3] "=&r"(t3), [a] "+&r"(pa), [b] "+&r"(pb)
        : [n] "r"(n->w), [out] "r"(out->w)
        : "cc", "memory");
}

// Likewise: on a borrow add n until an addition carries; d + n when that
// carries, else d + 2n (the difference is above -2^256 > -2n).
inline void int256_sub_mod(const int256* a, const int256* b, int256* out, const int256* n) noexcept {
    std::uint64_t s0, s1, s2, s3, t0, t1, t2, t3;  // registers only: the result is stored inside
    const void* pa = a->w;
    const void* pb = b->w;
    __asm__ volatile(
        "movq 0(%[a]), %[s0]\n\tmovq 8(%[a]), %[s1]\n\tmovq 16(%[a]), %[s2]\n\tmovq 24(%[a]), %[s3]\n\t"
        "subq 0(%[b]), %[s0]\n\tsbbq 8(%[b]), %[s1]\n\tsbbq 16(%[b]), %[s2]\n\tsbbq 24(%[b]), %[s3]\n\t"
        "sbbq %[a], %[a]\n\t"  // a = -borrow
        "movq %[s0], %[t0]\n\tmovq %[s1], %[t1]\n\tmovq %[s2], %[t2]\n\tmovq %[s3], %[t3]\n\t"
        "addq 0(%[n]), %[t0]\n\tadcq 8(%[n]), %[t1]\n\tadcq 16(%[n]), %[t2]\n\tadcq 24(%[n]), %[t3]\n\t"
        "sbbq %[b], %[b]\n\t"  // b = -carry of d + n
        "testq %[a], %[a]\n\t"
        "cmovnzq %[t0], %[s0]\n\tcmovnzq %[t1], %[s1]\n\tcmovnzq %[t2], %[s2]\n\tcmovnzq %[t3], %[s3]\n\t"
        "notq %[b]\n\t"
        "andq %[a], %[b]\n\t"  // b = borrow and d + n did not carry: d + 2n
        "movq %[s0], %[t0]\n\tmovq %[s1], %[t1]\n\tmovq %[s2], %[t2]\n\tmovq %[s3], %[t3]\n\t"
        "addq 0(%[n]), %[t0]\n\tadcq 8(%[n]), %[t1]\n\tadcq 16(%[n]), %[t2]\n\tadcq 24(%[n]), %[t3]\n\t"
        "testq %[b], %[b]\n\t"
        "cmovnzq %[t0], %[s0]\n\tcmovnzq %[t1], %[s1]\n\tcmovnzq %[t2], %[s2]\n\tcmovnzq %[t3], %[s3]\n\t"
        // Stored from the registers: a 16-byte reload of two 8-byte
        // stores would stall store forwarding.
        "movq %[s0], 0(%[out])\n\tmovq %[s1], 8(%[out])\n\tmovq %[s2], 16(%[out])\n\tmovq %[s3], 24(%[out])"
        : [s0] "=&r"(s0), [s1] "=&r"(s1), [s2] "=&r"(s2), [s3] "=&r"(s3), [t0] "=&r"(t0), [t1] "=&r"(t1),
          [t2] "=&r"(t2), [t3] "=&r"(t3), [a] "+&r"(pa), [b] "+&r"(pb)
        : [n] "r"(n->w), [out] "r"(out->w)
        : "cc", "memory");
}

#else

void int256_add_mod_portable(const int256* a, const int256* b, int256* out, const int256* n) noexcept;
void int256_sub_mod_portable(const int256* a, const int256* b, int256* out, const int256* n) noexcept;

inline void int256_add_mod(const int256* a, const int256* b, int256* out, const int256* n) noexcept {
    int256_add_mod_portable(a, b, out, n);
}

inline void int256_sub_mod(const int256* a, const int256* b, int256* out, const int256* n) noexcept {
    int256_sub_mod_portable(a, b, out, n);
}

#endif
