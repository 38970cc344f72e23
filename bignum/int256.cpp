// 256-bit integers: conversion, comparison, lazy modular add/sub, reduction.
//
// Add, subtract and reduce work on four 64-bit limbs and give the words the
// eight-word definitions give; the loops have fixed bounds and unroll.
#include "int256.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

using u32 = std::uint32_t;
using u64 = std::uint64_t;

void int256_convert(int256* out, const std::uint8_t* in) noexcept {
    for (int i = 0; i < 8; ++i) {
        const std::uint8_t* b = in + 4 * (7 - i);
        out->w[i] = static_cast<u32>(b[0]) << 24 | static_cast<u32>(b[1]) << 16 | static_cast<u32>(b[2]) << 8 | b[3];
    }
}

void int256_convert(std::uint8_t* out, const int256* in) noexcept {
    for (int i = 0; i < 8; ++i) {
        std::uint8_t* b = out + 4 * (7 - i);
        const u32 w = in->w[i];
        b[0] = static_cast<std::uint8_t>(w >> 24);
        b[1] = static_cast<std::uint8_t>(w >> 16);
        b[2] = static_cast<std::uint8_t>(w >> 8);
        b[3] = static_cast<std::uint8_t>(w);
    }
}

std::int32_t int256_compare(const int256* a, const int256* b) noexcept {
    for (int i = 7; i >= 0; --i) {
        if (a->w[i] != b->w[i]) return a->w[i] < b->w[i] ? -1 : 1;
    }
    return 0;
}

bool int256_is_zero(const int256* a) noexcept {
    u32 any = 0;
    for (int i = 0; i < 8; ++i) any |= a->w[i];
    return any == 0;
}

namespace {

// Four 64-bit limbs (int256 words are little-endian, two per limb).
struct limbs {
    u64 v[4];
};

inline limbs load(const int256* x) noexcept {
    limbs l;
    std::memcpy(l.v, x->w, sizeof l.v);
    return l;
}

inline void store(int256* out, const limbs& l) noexcept { std::memcpy(out->w, l.v, sizeof l.v); }

// out = a + b over four limbs; returns the carry out. adc/sbb chains on
// x86-64 (baseline instructions), carries by comparison elsewhere.
inline u64 add4(limbs& out, const limbs& a, const limbs& b) noexcept {
#if defined(__x86_64__)
    unsigned char c = 0;
    unsigned long long r;
    for (int i = 0; i < 4; ++i) {
        c = _addcarry_u64(c, a.v[i], b.v[i], &r);
        out.v[i] = r;
    }
    return c;
#else
    u64 carry = 0;
    for (int i = 0; i < 4; ++i) {
        const u64 s = a.v[i] + carry;
        const u64 c1 = s < carry ? 1u : 0u;
        out.v[i] = s + b.v[i];
        carry = c1 | (out.v[i] < s ? 1u : 0u);
    }
    return carry;
#endif
}

// out = a - b over four limbs; returns the borrow out.
inline u64 sub4(limbs& out, const limbs& a, const limbs& b) noexcept {
#if defined(__x86_64__)
    unsigned char c = 0;
    unsigned long long r;
    for (int i = 0; i < 4; ++i) {
        c = _subborrow_u64(c, a.v[i], b.v[i], &r);
        out.v[i] = r;
    }
    return c;
#else
    u64 borrow = 0;
    for (int i = 0; i < 4; ++i) {
        const u64 d = a.v[i] - borrow;
        const u64 b1 = a.v[i] < borrow ? 1u : 0u;
        out.v[i] = d - b.v[i];
        borrow = b1 | (d < b.v[i] ? 1u : 0u);
    }
    return borrow;
#endif
}

// mask ? x : y, limb by limb, without a branch on the data.
inline limbs select(u64 mask, const limbs& x, const limbs& y) noexcept {
    limbs out;
    for (int i = 0; i < 4; ++i) out.v[i] = (x.v[i] & mask) | (y.v[i] & ~mask);
    return out;
}

}  // namespace

// The eight-word definition: add; on a carry out of w7 subtract n until a
// subtraction borrows. With a, b < 2^256 and n > 2^255 that is s - n when
// s - n < 2^256 (the first subtraction borrows), else s - 2n (the second
// one does). The candidates are formed and one is selected with no branch
// on the data, so the result is the same words either way.
void int256_add_mod(const int256* a, const int256* b, int256* out, const int256* n) noexcept {
#if defined(__x86_64__)
    // a and b become the masks once their limbs are read.
    u64 s0, s1, s2, s3, t0, t1, t2, t3;  // registers only: the result is stored inside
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
#else
    const limbs A = load(a), B = load(b), N = load(n);
    limbs s, t, u;
    const u64 carry = add4(s, A, B);
    const u64 borrow1 = sub4(t, s, N);
    (void)sub4(u, t, N);
    const limbs once_or_twice = select(0 - borrow1, t, u);
    store(out, select(0 - carry, once_or_twice, s));
#endif
}

// Likewise: on a borrow add n until an addition carries; d + n when that
// carries, else d + 2n (the difference is above -2^256 > -2n).
void int256_sub_mod(const int256* a, const int256* b, int256* out, const int256* n) noexcept {
#if defined(__x86_64__)
    u64 s0, s1, s2, s3, t0, t1, t2, t3;  // registers only: the result is stored inside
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
#else
    const limbs A = load(a), B = load(b), N = load(n);
    limbs d, t, u;
    const u64 borrow = sub4(d, A, B);
    const u64 carry1 = add4(t, d, N);
    (void)add4(u, t, N);
    const limbs once_or_twice = select(0 - carry1, t, u);
    store(out, select(0 - borrow, once_or_twice, d));
#endif
}

void int256_reduce(int256* x, const int256* n) noexcept {
    // For n > 2^255 a value below 2^256 is below 2n: at most one pass.
    const limbs X = load(x), N = load(n);
    limbs d;
    const u64 borrow = sub4(d, X, N);
    store(x, select(0 - borrow, X, d));
}
