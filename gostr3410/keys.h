// GOST R 34.10-2001 key-pair contexts: binding to a curve and a random
// state, the masked private key, the public-key table, and their clears.
//
// The private key d (0 <= d < q) is held only as the shares key_a, key_b:
// word i of d is key_a[i] + key_b[i] mod 2^32, word by word without carries.
// d is formed whole only in a local of the operation that needs it, which
// wipes it before returning, and every operation that formed or loaded d
// ends with a share refresh. The public key Q is held as public_table, entry
// j = (2j + 1) * Q, entry 0 affine, the others projective.
//
// Every operation checks in the fixed order: null context or required
// buffer (15), tag (14), binding (2: bit 0 clear, or the parameters context
// missing or no longer initialised), key presence (3, 4), then works. A
// failing operation writes nothing.
#pragma once

#include <cstdint>

#include "sultra_contexts.h"
#include "sultra_status.h"
#include "sultra_types.h"

// Init shape. A null params selects the process-wide default curve context
// (built on first demand); a null random stays null and selects the built-in
// default Random_State at every draw. A params that is not an initialised
// GOST_R3410_Params gives 15 and leaves ctx cleared.
[[nodiscard]] sultra_status GOST_R3410_init(GOST_R3410* ctx, const GOST_R3410_Params* params,
                                            Random_State* random) noexcept;

// d = 32 bytes of Random_Secure (read as eight little-endian words) mod q.
// 4 if any key is held. Zero is not refused.
[[nodiscard]] sultra_status GOST_R3410_gen_private_key(GOST_R3410* ctx) noexcept;

// d = the 32-byte big-endian key mod q. 4 if any key is held. Any 32 bytes
// are accepted, zero and q included.
[[nodiscard]] sultra_status GOST_R3410_set_private_key(GOST_R3410* ctx, const std::uint8_t* key) noexcept;

// Writes d as 32 bytes big-endian. 3 without a private key.
[[nodiscard]] sultra_status GOST_R3410_get_private_key(GOST_R3410* ctx, std::uint8_t* key) noexcept;

// Q = d * P over the fixed-base table, then the public-key table. 4 if a
// public key is held, 3 without a private key, 15 for d = 0 (whose product
// is the point at infinity, no usable public key).
[[nodiscard]] sultra_status GOST_R3410_gen_public_key(GOST_R3410* ctx) noexcept;

// Q = (x, y), 32 bytes big-endian each, neither validated nor reduced. 4 if
// a public key is held; a private key held does not matter.
[[nodiscard]] sultra_status GOST_R3410_set_public_key(GOST_R3410* ctx, const std::uint8_t* x,
                                                      const std::uint8_t* y) noexcept;

// Writes Q's affine coordinates reduced mod p, 32 bytes big-endian each.
// 3 without a public key.
[[nodiscard]] sultra_status GOST_R3410_get_public_key(const GOST_R3410* ctx, std::uint8_t* x,
                                                      std::uint8_t* y) noexcept;

// Use shape, but only bit 0 is tested, not the parameters context: a key
// can always be dropped from a bound context. The public table stays.
[[nodiscard]] sultra_status GOST_R3410_clear_public_key(GOST_R3410* ctx) noexcept;
// Wipes both shares.
[[nodiscard]] sultra_status GOST_R3410_clear_private_key(GOST_R3410* ctx) noexcept;

// Clear shape: tag, state 0, shares wiped, random and params null. The
// public table is not wiped (it is public).
[[nodiscard]] sultra_status GOST_R3410_clear(GOST_R3410* ctx) noexcept;

// Moves 32 bytes of Random (eight little-endian words R) between the shares:
// key_a += R, key_b -= R, word by word; the sum is unchanged. R is wiped.
// The reverse of the cipher keys' direction.
void GOST_R3410_key_refresh(Random_State* random, std::uint32_t* key_a, std::uint32_t* key_b) noexcept;

// ---- Shared with the signing operations -----------------------------------

// Steps 1 to 3 of the use shape. `arguments_ok` is false for a null required
// buffer; `need_params` false tests bit 0 alone (the two key clears).
[[nodiscard]] sultra_status GOST_R3410_use_check(const GOST_R3410* ctx, bool arguments_ok,
                                                 bool need_params = true) noexcept;

// d = key_a + key_b word by word. The caller wipes d.
void GOST_R3410_private_key_form(const GOST_R3410* ctx, int256* d) noexcept;

// ---- The comb's public key ----------------------------------------------------

// Whether the modulus is within 2^64 of 2^256 (words 2 to 7 all ones), so
// that almost every value modulo it has a single representative below
// 2^256.
[[nodiscard]] bool GOST_R3410_near_power_modulus(const int256* p) noexcept;

// Whether v (below p) is the only value below 2^256 congruent to v modulo
// p, that is v + p >= 2^256.
[[nodiscard]] bool GOST_R3410_only_representative(const int256* v, const int256* p) noexcept;
