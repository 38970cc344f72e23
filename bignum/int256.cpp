// 256-bit integers: conversion, comparison, lazy modular add/sub, reduction.
//
// Add, subtract and reduce work on four 64-bit limbs and give the words the
// eight-word definitions give; the loops have fixed bounds and unroll.
#include "int256.h"

#include <cstdint>
#include <cstring>

#include "sultra_bytes.h"
#include "sultra_ct.h"

#if SULTRA_X86_ASM
#include <x86intrin.h>
#endif

using u32 = std::uint32_t;
using u64 = std::uint64_t;

void int256_convert(int256* out, const std::uint8_t* in) noexcept {
    for (int i = 0; i < 8; ++i) out->w[i] = sultra_load_be32(in + 4 * (7 - i));
}

void int256_convert(std::uint8_t* out, const int256* in) noexcept {
    for (int i = 0; i < 8; ++i) sultra_store_be32(out + 4 * (7 - i), in->w[i]);
}

std::int32_t int256_compare(const int256* a, const int256* b) noexcept {
    for (int i = 7; i >= 0; --i) {
        if (a->w[i] != b->w[i]) return a->w[i] < b->w[i] ? -1 : 1;
    }
    return 0;
}

std::uint32_t int256_zero_bit(const int256* a) noexcept {
    u32 any = 0;
    for (int i = 0; i < 8; ++i) any |= a->w[i];
    return ((any | (0u - any)) >> 31) ^ 1u;
}

bool int256_is_zero(const int256* a) noexcept { return int256_zero_bit(a) != 0; }

namespace {

// Four 64-bit limbs (int256 words are little-endian, two per limb).
struct limbs {
    u64 v[4];
};

// Limb by limb: a 16-byte load of a value just written by 8-byte stores
// would stall store forwarding.
inline limbs load(const int256* x) noexcept {
    limbs l;
    for (int i = 0; i < 4; ++i) std::memcpy(&l.v[i], x->w + 2 * i, sizeof l.v[i]);
    return l;
}

inline void store(int256* out, const limbs& l) noexcept { std::memcpy(out->w, l.v, sizeof l.v); }

// out = a + b over four limbs; returns the carry out. adc/sbb chains on
// x86-64 (baseline instructions); elsewhere the carry out of the top bit is
// found with logic on the operands and the sum, which compilers do not turn
// into branches (a carry found by comparison can become one).
[[maybe_unused]] inline u64 add4(limbs& out, const limbs& a, const limbs& b) noexcept {
#if SULTRA_X86_ASM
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
        const u64 x = a.v[i], y = b.v[i], t = x + y + carry;
        carry = ((x & y) | ((x | y) & ~t)) >> 63;
        out.v[i] = t;
    }
    return carry;
#endif
}

// out = a - b over four limbs; returns the borrow out.
inline u64 sub4(limbs& out, const limbs& a, const limbs& b) noexcept {
#if SULTRA_X86_ASM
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
        const u64 x = a.v[i], y = b.v[i], t = x - y - borrow;
        borrow = ((~x & y) | (~(x ^ y) & t)) >> 63;
        out.v[i] = t;
    }
    return borrow;
#endif
}

// mask ? x : y, limb by limb, without a branch on the data: the mask comes
// from sultra_ct_mask64, whose origin the compiler cannot see through.
inline limbs select(u64 mask, const limbs& x, const limbs& y) noexcept {
    limbs out;
    for (int i = 0; i < 4; ++i) out.v[i] = (x.v[i] & mask) | (y.v[i] & ~mask);
    return out;
}

}  // namespace

#if !SULTRA_X86_ASM
// The eight-word definition: add; on a carry out of w7 subtract n until a
// subtraction borrows. With a, b < 2^256 and n > 2^255 that is s - n when
// s - n < 2^256 (the first subtraction borrows), else s - 2n (the second
// one does). The candidates are formed and one is selected with no branch
// on the data, so the result is the same words either way.
void int256_add_mod_portable(const int256* a, const int256* b, int256* out, const int256* n) noexcept {
    const limbs A = load(a), B = load(b), N = load(n);
    limbs s, t, u;
    const u64 carry = add4(s, A, B);
    const u64 borrow1 = sub4(t, s, N);
    (void)sub4(u, t, N);
    const limbs once_or_twice = select(sultra_ct_mask64(borrow1), t, u);
    store(out, select(sultra_ct_mask64(carry), once_or_twice, s));
}

// Likewise: on a borrow add n until an addition carries; d + n when that
// carries, else d + 2n (the difference is above -2^256 > -2n).
void int256_sub_mod_portable(const int256* a, const int256* b, int256* out, const int256* n) noexcept {
    const limbs A = load(a), B = load(b), N = load(n);
    limbs d, t, u;
    const u64 borrow = sub4(d, A, B);
    const u64 carry1 = add4(t, d, N);
    (void)add4(u, t, N);
    const limbs once_or_twice = select(sultra_ct_mask64(carry1), t, u);
    store(out, select(sultra_ct_mask64(borrow), once_or_twice, d));
}
#endif

void int256_reduce(int256* x, const int256* n) noexcept {
    // For n > 2^255 a value below 2^256 is below 2n: at most one pass.
    // x - n is always formed and kept or dropped under a mask of the borrow,
    // so the words of x steer no branch.
    const limbs X = load(x), N = load(n);
    limbs d;
    const u64 borrow = sub4(d, X, N);
    store(x, select(sultra_ct_mask64(borrow), X, d));
}
