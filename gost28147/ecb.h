// GOST 28147-89 simple replacement (ECB): whole 8-byte blocks encrypted or
// decrypted independently under a key held as two shares, which are
// refreshed once at init and once at the end of every successful call.
#pragma once

#include <cstdint>

#include "sultra_contexts.h"
#include "sultra_status.h"
#include "sultra_types.h"

// Binds the context to `params` (null: the built-in default parameters) and
// `random` (null: the built-in default state, recorded as null) and loads
// the 32-byte key. 15 for a null context or key, or for parameters that are
// not an initialised parameters context (the context is then left cleared).
[[nodiscard]] sultra_status GOST_28147_ecb_init(GOST_28147_ECB* ctx, const GOST_28147_Params* params,
                                                Random_State* random, const std::uint8_t* key) noexcept;

// length must be a non-negative multiple of 8. `out` may equal `in`; any
// other overlap is allowed too and gives the first-to-last block result.
// Nothing is written and the shares are kept on any non-zero status.
[[nodiscard]] sultra_status GOST_28147_ecb_encrypt(GOST_28147_ECB* ctx, const std::uint8_t* in, std::uint8_t* out,
                                                   std::int32_t length) noexcept;
[[nodiscard]] sultra_status GOST_28147_ecb_decrypt(GOST_28147_ECB* ctx, const std::uint8_t* in, std::uint8_t* out,
                                                   std::int32_t length) noexcept;

// Tags the context, drops its references and wipes both key shares.
[[nodiscard]] sultra_status GOST_28147_ecb_clear(GOST_28147_ECB* ctx) noexcept;
