// The round function shared by the single-block and the multi-block
// transforms.
#pragma once

#include <cstdint>

// The four table bases, each in a register of its own. Folded into one base
// with displacements, the compiler adds the T2 offset to the byte taken from
// bits 8-15 on the critical path of every round; the empty asm keeps the
// four pointers apart.
struct GOST_28147_Tables {
    const std::uint32_t* t0;
    const std::uint32_t* t1;
    const std::uint32_t* t2;
    const std::uint32_t* t3;
};

[[gnu::always_inline]] inline GOST_28147_Tables GOST_28147_tables(const std::uint32_t* tables) noexcept {
    GOST_28147_Tables t{tables, tables + 256, tables + 512, tables + 768};
    asm("" : "+r"(t.t1), "+r"(t.t2), "+r"(t.t3));
    return t;
}

// other XOR f(x) for the round input x (the key already added): the four
// lookups, whose tables carry the rotation by 11.
//
// The XORs form a tree instead of one chain: `other` and the three lookups
// whose index costs one instruction meet first, and the T1 lookup, whose
// index needs a shift and a mask, enters last. The barriers stop the
// optimiser from linearising the tree again.
[[gnu::always_inline]] inline std::uint32_t GOST_28147_substitute(const GOST_28147_Tables& t, std::uint32_t x,
                                                                  std::uint32_t other) noexcept {
    const std::uint32_t y0 = t.t0[x >> 24];
    const std::uint32_t y3 = t.t3[x & 0xFF];
    const std::uint32_t y2 = t.t2[(x >> 8) & 0xFF];
    const std::uint32_t y1 = t.t1[(x >> 16) & 0xFF];
    std::uint32_t p = other ^ y0;
    std::uint32_t q = y2 ^ y3;
    asm("" : "+r"(p), "+r"(q));
    p ^= q;
    asm("" : "+r"(p));
    return p ^ y1;
}

// One round on the half `other`: returns other XOR f((n + A[i]) + B[i]).
//
// The empty asm after the first addition makes the running value opaque, so
// the optimiser cannot reassociate the two share additions into
// n + (A[i] + B[i]) and hoist the key word out of a loop over blocks.
[[gnu::always_inline]] inline std::uint32_t GOST_28147_round(const GOST_28147_Tables& t, std::uint32_t n,
                                                             std::uint32_t a, std::uint32_t b,
                                                             std::uint32_t other) noexcept {
    std::uint32_t x = n + a;
    asm("" : "+r"(x));
    x += b;
    return GOST_28147_substitute(t, x, other);
}

// The round under a key that is not split into shares (the hash step's
// keys, made from the message and the running value): one addition, so
// the barrier has nothing to separate.
[[gnu::always_inline]] inline std::uint32_t GOST_28147_round_plain(const GOST_28147_Tables& t, std::uint32_t n,
                                                                   std::uint32_t k, std::uint32_t other) noexcept {
    return GOST_28147_substitute(t, n + k, other);
}
