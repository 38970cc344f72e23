// Shared value types of the library: the random generator state, 256-bit
// integers, Montgomery modulus records and points.
#pragma once

#include <cstddef>
#include <cstdint>

// Eight-lane multiply-with-carry generator (untagged). Java can read it
// through mem_read, so its layout is fixed.
struct Random_State {
    std::uint32_t lanes[8];     // low 16 bits: value, high 16 bits: carry
    std::uint32_t mixer;        // shift register, used only while seeding
    std::uint32_t wait_target;  // 0..15, the target of the seeding wait loop
    std::uint16_t seeded;       // 0 until the first draw seeds the state
};

static_assert(offsetof(Random_State, lanes) == 0);
static_assert(offsetof(Random_State, mixer) == 32);
static_assert(offsetof(Random_State, wait_target) == 36);
static_assert(offsetof(Random_State, seeded) == 40);

// Unsigned 256-bit integer, eight 32-bit words, least significant first.
struct int256 {
    std::uint32_t w[8];
};
static_assert(sizeof(int256) == 32 && alignof(int256) == 4);

// One odd modulus with its Montgomery constants (R = 2^256).
struct mont_modulus {
    int256 n;               // the modulus
    std::uint32_t n_prime;  // -n^-1 mod 2^32
    int256 r2;              // 2^512 mod n, fully reduced
};
static_assert(offsetof(mont_modulus, n_prime) == 32);
static_assert(offsetof(mont_modulus, r2) == 36);
static_assert(sizeof(mont_modulus) == 68);

// Jacobian point, each coordinate the Montgomery representative modulo p.
// Z = 0 is the point at infinity. Also the layout of an EC_Point block.
struct EC_Point {
    int256 x;
    int256 y;
    int256 z;
};

// Affine point (X, Y), each the Montgomery representative modulo p; Z is
// implicitly the representative of 1.
struct EC_Affine {
    int256 x;
    int256 y;
};
static_assert(sizeof(EC_Affine) == 64);
