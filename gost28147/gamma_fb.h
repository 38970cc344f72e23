// GOST 28147-89 gamma with feedback (cipher feedback): each gamma block is
// the encryption of the previous ciphertext block, the first one the
// encryption of the synchro. A partly used gamma block and a partly filled
// feedback block carry over to the next call; a new gamma block is made only
// when the next byte arrives, so a call ending on a block boundary makes none
// in advance.
#pragma once

#include <cstdint>

#include "sultra_contexts.h"
#include "sultra_status.h"
#include "sultra_types.h"

// params null: the built-in default parameters; random null: the default
// Random_State; synchro (8 bytes) null: all zero. Nothing is encrypted here.
[[nodiscard]] sultra_status GOST_28147_gamma_fb_init(GOST_28147_Gamma_FB* ctx, const GOST_28147_Params* params,
                                                     Random_State* random, const std::uint8_t* key,
                                                     const std::uint8_t* synchro) noexcept;

// in and out may be the same bytes in both directions.
[[nodiscard]] sultra_status GOST_28147_gamma_fb_encrypt(GOST_28147_Gamma_FB* ctx, const std::uint8_t* in,
                                                        std::uint8_t* out, std::int32_t length) noexcept;
[[nodiscard]] sultra_status GOST_28147_gamma_fb_decrypt(GOST_28147_Gamma_FB* ctx, const std::uint8_t* in,
                                                        std::uint8_t* out, std::int32_t length) noexcept;

[[nodiscard]] sultra_status GOST_28147_gamma_fb_clear(GOST_28147_Gamma_FB* ctx) noexcept;
