// The key shares of the keyed GOST 28147-89 modes: loading a key, the
// refresh that moves fresh random words between the shares, and the init
// steps every keyed mode shares. The layer above the block transforms that
// draws from a Random_State.
#pragma once

#include <cstdint>

#include "gost28147.h"
#include "sultra_checks.h"
#include "sultra_contexts.h"
#include "sultra_status.h"
#include "sultra_types.h"

// Draws 32 bytes from `random` (null: the default state) as eight
// little-endian words R and moves them between the shares: key_a -= R,
// key_b += R. The key word sums are unchanged; R is wiped.
void GOST_28147_key_refresh(Random_State* random, std::uint32_t* key_a, std::uint32_t* key_b) noexcept;

// Loads a 32-byte key (key_a = key words, key_b = 0), then refreshes once.
void GOST_28147_key_load(Random_State* random, std::uint32_t* key_a, std::uint32_t* key_b,
                         const std::uint8_t* key) noexcept;

// The init steps every keyed mode shares: the shape checks (a null key is a
// missing mandatory input), the built-in parameters for null, the parameters
// check (15 leaves the context cleared), recording `random` and `params`,
// and loading the key with its first refresh. On STATUS_OK the mode sets its
// own fields and the flag.
template <class Ctx, class Clear>
[[nodiscard]] sultra_status GOST_28147_keyed_init(Ctx* ctx, std::uint32_t tag, Clear&& clear,
                                                  const GOST_28147_Params* params, Random_State* random,
                                                  const std::uint8_t* key) noexcept {
    const sultra_status status = sultra_init_begin(ctx, key != nullptr, tag, ~0u, clear);
    if (status != STATUS_OK) return status;
    if (params == nullptr) params = &GOST_28147_default_params;
    if (!sultra_params_ready(params, GOST_28147_PARAMS_TAG)) return STATUS_BAD_ARGUMENT;
    ctx->random = random;
    ctx->params = params;
    GOST_28147_key_load(random, ctx->key_a, ctx->key_b, key);
    return STATUS_OK;
}
