// GOST 28147-89 gamma mode: a keystream made by encrypting a counter that
// starts from the encrypted synchro and advances by the constants C2, C1.
// Encryption and decryption are the same operation; the unused part of the
// current gamma block carries over, so the keystream does not depend on how
// the data are split into calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sultra_contexts.h"
#include "sultra_status.h"
#include "sultra_types.h"

inline constexpr std::uint32_t GOST_28147_C1 = 0x01010104u;  // added to N4
inline constexpr std::uint32_t GOST_28147_C2 = 0x01010101u;  // added to N3

// One counter step: N3 += C2 mod 2^32; N4 += C1 with a carry out of 32 bits
// added back in, so 0xFEFEFEFC gives 1 and 0xFEFEFEFB gives 0xFFFFFFFF
// (a sum of exactly 0xFFFFFFFF is kept, not reduced to 0).
constexpr void GOST_28147_gamma_step(std::uint32_t counter[2]) noexcept {
    counter[0] += GOST_28147_C2;
    const std::uint32_t s = counter[1] + GOST_28147_C1;
    counter[1] = s + (s < GOST_28147_C1 ? 1u : 0u);
}

// `count` steps of the counter: blocks[2k], blocks[2k + 1] = N3, N4 after
// step k + 1, and the counter left after the last step; the same words as
// GOST_28147_gamma_step one step at a time.
void GOST_28147_gamma_steps(std::uint32_t counter[2], std::uint32_t* blocks, std::size_t count) noexcept;

// params null: the built-in default parameters; random null: the default
// Random_State; synchro (8 bytes) null: all zero. The key is 32 bytes.
[[nodiscard]] sultra_status GOST_28147_gamma_init(GOST_28147_Gamma* ctx, const GOST_28147_Params* params,
                                                  Random_State* random, const std::uint8_t* key,
                                                  const std::uint8_t* synchro) noexcept;

// out[i] = in[i] XOR gamma, for length bytes; in and out may be the same.
[[nodiscard]] sultra_status GOST_28147_gamma_crypt(GOST_28147_Gamma* ctx, const std::uint8_t* in, std::uint8_t* out,
                                                   std::int32_t length) noexcept;

[[nodiscard]] sultra_status GOST_28147_gamma_clear(GOST_28147_Gamma* ctx) noexcept;
