// GOST 28147-89: substitution parameters and the block transforms over a
// key held as two additive shares. They draw nothing: the share refresh,
// which draws, is a layer up (key_shares.h).
//
// Blocks are two 32-bit words N1, N2 (bytes 0-3 and 4-7, little-endian);
// a key is eight words K0..K7 (Ki from bytes 4i..4i+3, little-endian). A
// keyed context holds key word i only as key_a[i] + key_b[i] mod 2^32: the
// transforms add both shares into the running value one after the other and
// never form the sum.
#pragma once

#include <cstdint>

#include "sultra_block.h"
#include "sultra_bytes.h"
#include "sultra_checks.h"
#include "sultra_contexts.h"
#include "sultra_status.h"
#include "sultra_types.h"

// ---- Substitution parameters -------------------------------------------

// The eight 4-bit boxes K1..K8 of the GOST R 34.11-94 test example
// (id-GostR3411-94-TestParamSet), row k-1 = box Kk, column = input value.
inline constexpr std::uint8_t GOST_28147_TEST_SBOX[8][16] = {
    {4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3},
    {14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9},
    {5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11},
    {7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3},
    {6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2},
    {4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14},
    {13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12},
    {1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12},
};

// Packs eight boxes into the 64-byte form: byte 4v+j holds K(2j+1)[v] in its
// high nibble and K(2j+2)[v] in its low nibble.
struct GOST_28147_Packed {
    std::uint8_t bytes[64];
};
[[nodiscard]] constexpr GOST_28147_Packed GOST_28147_pack(const std::uint8_t (&boxes)[8][16]) noexcept {
    GOST_28147_Packed packed{};
    for (int v = 0; v < 16; ++v)
        for (int j = 0; j < 4; ++j)
            packed.bytes[4 * v + j] = static_cast<std::uint8_t>((boxes[2 * j][v] << 4) | boxes[2 * j + 1][v]);
    return packed;
}

// Expands a packed set into T0..T3 with the rotation by 11 folded in, so a
// round costs four lookups and three XORs.
constexpr void GOST_28147_expand(const std::uint8_t* packed, std::uint32_t* tables) noexcept {
    std::uint8_t k[8][16] = {};
    for (int v = 0; v < 16; ++v)
        for (int j = 0; j < 4; ++j) {
            k[2 * j][v] = static_cast<std::uint8_t>(packed[4 * v + j] >> 4);
            k[2 * j + 1][v] = static_cast<std::uint8_t>(packed[4 * v + j] & 15);
        }
    constexpr auto rol11 = [](std::uint32_t x) { return (x << 11) | (x >> 21); };
    for (int h = 0; h < 16; ++h)
        for (int l = 0; l < 16; ++l) {
            const int b = 16 * h + l;
            tables[b] = rol11(static_cast<std::uint32_t>(16 * k[7][h] + k[6][l]) << 24);
            tables[256 + b] = rol11(static_cast<std::uint32_t>(16 * k[5][h] + k[4][l]) << 16);
            tables[512 + b] = rol11(static_cast<std::uint32_t>(16 * k[3][h] + k[2][l]) << 8);
            tables[768 + b] = rol11(static_cast<std::uint32_t>(16 * k[1][h] + k[0][l]));
        }
}

// Built-in default parameters: the test set above, expanded at compile time,
// behind a block header (a keyed context records their address, which Java
// can read and hand back as a parameters handle). Read-only.
extern const sultra_builtin<GOST_28147_Params> GOST_28147_builtin_params;
inline constexpr const GOST_28147_Params& GOST_28147_default_params = GOST_28147_builtin_params.context;

[[nodiscard]] sultra_status GOST_28147_params_init(GOST_28147_Params* ctx, const std::uint8_t* packed) noexcept;
[[nodiscard]] sultra_status GOST_28147_params_clear(GOST_28147_Params* ctx) noexcept;

// ---- Block transforms ---------------------------------------------------
// None checks its arguments or can fail. `tables` is the 1024-word tables
// field of a parameters context; key_a and key_b are the two 8-word shares.

// 32-round encryption; out may be the same storage as in.
void GOST_28147_encrypt_block(const std::uint32_t* tables, const std::uint32_t* key_a, const std::uint32_t* key_b,
                              const std::uint32_t in[2], std::uint32_t out[2]) noexcept;

// 32-round decryption; out may be the same storage as in.
void GOST_28147_decrypt_block(const std::uint32_t* tables, const std::uint32_t* key_a, const std::uint32_t* key_b,
                              const std::uint32_t in[2], std::uint32_t out[2]) noexcept;

// state = 16-round imitation-insert transform of (state XOR data).
void GOST_28147_mac_block(const std::uint32_t* tables, const std::uint32_t* key_a, const std::uint32_t* key_b,
                          std::uint32_t state[2], const std::uint32_t data[2]) noexcept;
