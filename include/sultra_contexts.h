// The tagged context kinds. Each starts with its tag and its initialised
// flag; the kind's own fields follow in the order the Java side can observe
// through mem_read. Natural x86-64 alignment, no packing, no extra padding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sultra_types.h"

inline constexpr std::uint32_t GOST_28147_PARAMS_TAG = 0x6ABCDEF1u;
inline constexpr std::uint32_t GOST_28147_ECB_TAG = 0x6ABCDEF2u;
inline constexpr std::uint32_t GOST_28147_GAMMA_TAG = 0x6ABCDEF3u;
inline constexpr std::uint32_t GOST_28147_GAMMA_FB_TAG = 0x6ABCDEF4u;
inline constexpr std::uint32_t GOST_28147_MAC_TAG = 0x6ABCDEF5u;
inline constexpr std::uint32_t GOST_R3411_TAG = 0x6ABCDEF6u;
inline constexpr std::uint32_t GOST_R3410_PARAMS_TAG = 0x6ABCDEF7u;
inline constexpr std::uint32_t GOST_R3410_TAG = 0x6ABCDEF8u;
inline constexpr std::uint32_t GOST_R3411_2012_TAG = 0x6ABCDEF9u;
// A secret block of the engine natives (two shares of up to 64 bytes). A
// word of the family, so that every context native refuses the block (14)
// instead of taking it over as fresh memory.
inline constexpr std::uint32_t SULTRA_SECRET_TAG = 0x6ABCDEFFu;

// Substitution boxes expanded into four tables of 256 words, the
// substitution and the rotation by 11 already applied.
struct GOST_28147_Params {
    std::uint32_t tag;
    std::uint32_t flag;
    std::uint32_t tables[1024];  // T0, T1, T2, T3
};

struct GOST_28147_ECB {
    std::uint32_t tag;
    std::uint32_t flag;
    Random_State* random;              // null: the built-in default state
    const GOST_28147_Params* params;
    std::uint32_t key_a[8];            // key word i = key_a[i] + key_b[i]
    std::uint32_t key_b[8];
};

struct GOST_28147_Gamma {
    std::uint32_t tag;
    std::uint32_t flag;
    Random_State* random;
    const GOST_28147_Params* params;
    std::uint32_t counter[2];          // N3, N4
    std::uint8_t gamma[8];             // encryption of the counter
    std::int32_t position;             // bytes of gamma used, 0..8
    std::uint32_t key_a[8];
    std::uint32_t key_b[8];
};

struct GOST_28147_Gamma_FB {
    std::uint32_t tag;
    std::uint32_t flag;
    Random_State* random;
    const GOST_28147_Params* params;
    std::uint8_t feedback[8];          // synchro, then the ciphertext block
    std::uint8_t gamma[8];
    std::int32_t position;
    std::uint32_t key_a[8];
    std::uint32_t key_b[8];
};

struct GOST_28147_MAC {
    std::uint32_t tag;
    std::uint32_t flag;
    Random_State* random;
    const GOST_28147_Params* params;
    std::uint8_t buffer[8];            // data bytes of the block in progress
    std::uint32_t state[2];            // chaining value N1, N2
    std::int32_t count;                // bytes in buffer, 0..8
    std::uint32_t key_a[8];
    std::uint32_t key_b[8];
};

struct GOST_R3411 {
    std::uint32_t tag;
    std::uint32_t flag;
    Random_State* random;              // recorded only, never read
    const GOST_28147_Params* params;
    std::uint8_t block[32];            // bytes not yet compressed
    std::uint32_t h[8];                // chaining value
    std::uint32_t sigma[8];            // sum of the compressed blocks
    std::uint32_t bit_length[8];       // bits compressed so far
    std::int32_t filled;               // bytes in block, 0..32
};

// Fixed-base comb of a GOST_R3410_Params context: window j of 7 bits holds
// d * 2^(7 j) * P for d = 1..64, so that a signed-digit scalar costs one
// mixed addition per window and no doubling.
inline constexpr int GOST_R3410_COMB_BITS = 7;
inline constexpr int GOST_R3410_COMB_WINDOWS = 37;  // ceil(256 / 7)
inline constexpr int GOST_R3410_COMB_ENTRIES = 64;

struct GOST_R3410_Params {
    std::uint32_t tag;
    std::uint32_t flag;
    mont_modulus q;
    int256 a_mont;
    int256 b_mont;
    mont_modulus p;
    int256 half;                       // 2^255 mod p
    int256 p_minus_2;
    std::uint32_t a_is_minus_3;
    EC_Point base_table[64];           // (2i + 1) * P, affine
    std::uint32_t comb_ready;          // 1: comb_table holds this curve's multiples
    EC_Affine comb_table[GOST_R3410_COMB_WINDOWS][GOST_R3410_COMB_ENTRIES];  // [j][d - 1] = d 2^(7j) P
};

// State bits of a GOST_R3410 context (its second word).
inline constexpr std::uint32_t GOST_R3410_BOUND = 1u;
inline constexpr std::uint32_t GOST_R3410_HAS_PRIVATE = 2u;
inline constexpr std::uint32_t GOST_R3410_HAS_PUBLIC = 4u;

struct GOST_R3410 {
    std::uint32_t tag;
    std::uint32_t flag;                // state bits, see above
    Random_State* random;
    const GOST_R3410_Params* params;
    std::uint32_t key_a[8];            // private key word i = key_a[i] + key_b[i]
    std::uint32_t key_b[8];
    EC_Point public_table[16];         // (2j + 1) * Q, entry 0 affine
};

// Offsets the Java side can observe through mem_read (the sizes are checked
// where the kinds are listed, jni/sultra_natives.h).
static_assert(offsetof(GOST_28147_Params, tables) == 8);

static_assert(offsetof(GOST_28147_ECB, random) == 8);
static_assert(offsetof(GOST_28147_ECB, params) == 16);
static_assert(offsetof(GOST_28147_ECB, key_a) == 24);
static_assert(offsetof(GOST_28147_ECB, key_b) == 56);

static_assert(offsetof(GOST_28147_Gamma, counter) == 24);
static_assert(offsetof(GOST_28147_Gamma, gamma) == 32);
static_assert(offsetof(GOST_28147_Gamma, position) == 40);
static_assert(offsetof(GOST_28147_Gamma, key_a) == 44);
static_assert(offsetof(GOST_28147_Gamma, key_b) == 76);

static_assert(offsetof(GOST_28147_Gamma_FB, feedback) == 24);
static_assert(offsetof(GOST_28147_Gamma_FB, gamma) == 32);
static_assert(offsetof(GOST_28147_Gamma_FB, position) == 40);
static_assert(offsetof(GOST_28147_Gamma_FB, key_a) == 44);
static_assert(offsetof(GOST_28147_Gamma_FB, key_b) == 76);

static_assert(offsetof(GOST_28147_MAC, buffer) == 24);
static_assert(offsetof(GOST_28147_MAC, state) == 32);
static_assert(offsetof(GOST_28147_MAC, count) == 40);
static_assert(offsetof(GOST_28147_MAC, key_a) == 44);
static_assert(offsetof(GOST_28147_MAC, key_b) == 76);

static_assert(offsetof(GOST_R3411, random) == 8);
static_assert(offsetof(GOST_R3411, params) == 16);
static_assert(offsetof(GOST_R3411, block) == 24);
static_assert(offsetof(GOST_R3411, h) == 56);
static_assert(offsetof(GOST_R3411, sigma) == 88);
static_assert(offsetof(GOST_R3411, bit_length) == 120);
static_assert(offsetof(GOST_R3411, filled) == 152);

static_assert(offsetof(GOST_R3410_Params, q) == 8);
static_assert(offsetof(GOST_R3410_Params, a_mont) == 76);
static_assert(offsetof(GOST_R3410_Params, b_mont) == 108);
static_assert(offsetof(GOST_R3410_Params, p) == 140);
static_assert(offsetof(GOST_R3410_Params, half) == 208);
static_assert(offsetof(GOST_R3410_Params, p_minus_2) == 240);
static_assert(offsetof(GOST_R3410_Params, a_is_minus_3) == 272);
static_assert(offsetof(GOST_R3410_Params, base_table) == 276);
static_assert(offsetof(GOST_R3410_Params, comb_ready) == 6420);
static_assert(offsetof(GOST_R3410_Params, comb_table) == 6424);

static_assert(offsetof(GOST_R3410, random) == 8);
static_assert(offsetof(GOST_R3410, params) == 16);
static_assert(offsetof(GOST_R3410, key_a) == 24);
static_assert(offsetof(GOST_R3410, key_b) == 56);
static_assert(offsetof(GOST_R3410, public_table) == 88);
