// 256-bit integers: conversion, comparison, lazy modular add/sub, reduction.
//
// The word loops have fixed bounds of eight; the compiler unrolls them.
#include "int256.h"

#include <cstdint>

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

// x -= n over eight words; returns the borrow out of w7.
inline u32 sub_in_place(int256* x, const int256* n) noexcept {
    u64 borrow = 0;
    for (int i = 0; i < 8; ++i) {
        const u64 d = static_cast<u64>(x->w[i]) - n->w[i] - borrow;
        x->w[i] = static_cast<u32>(d);
        borrow = (d >> 32) & 1;
    }
    return static_cast<u32>(borrow);
}

// x += n over eight words; returns the carry out of w7.
inline u32 add_in_place(int256* x, const int256* n) noexcept {
    u64 carry = 0;
    for (int i = 0; i < 8; ++i) {
        const u64 s = static_cast<u64>(x->w[i]) + n->w[i] + carry;
        x->w[i] = static_cast<u32>(s);
        carry = s >> 32;
    }
    return static_cast<u32>(carry);
}

}  // namespace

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

void int256_add_mod(const int256* a, const int256* b, int256* out, const int256* n) noexcept {
    // Each word is read before the same word of out is written, so out may
    // alias a or b.
    u64 carry = 0;
    for (int i = 0; i < 8; ++i) {
        const u64 s = static_cast<u64>(a->w[i]) + b->w[i] + carry;
        out->w[i] = static_cast<u32>(s);
        carry = s >> 32;
    }
    if (carry == 0) return;
    // out stands for out + 2^256; the first subtraction that borrows has
    // consumed the 2^256. With a, b < 2^256 and n > 2^255 the sum is below
    // 2^257 < 2^256 + 2n, so this stops after at most two subtractions.
    while (sub_in_place(out, n) == 0) {
    }
}

void int256_sub_mod(const int256* a, const int256* b, int256* out, const int256* n) noexcept {
    u64 borrow = 0;
    for (int i = 0; i < 8; ++i) {
        const u64 d = static_cast<u64>(a->w[i]) - b->w[i] - borrow;
        out->w[i] = static_cast<u32>(d);
        borrow = (d >> 32) & 1;
    }
    if (borrow == 0) return;
    // out stands for out - 2^256; the first addition that carries has paid
    // it back. The difference is above -2^256 > -2n: at most two additions.
    while (add_in_place(out, n) == 0) {
    }
}

void int256_reduce(int256* x, const int256* n) noexcept {
    // For n > 2^255 a value below 2^256 is below 2n: at most one pass.
    while (int256_compare(x, n) >= 0) (void)sub_in_place(x, n);
}
