// GOST R 34.10-2001 signing and verification over a digest the caller has
// computed, with the keys of a GOST_R3410 context.
//
// Digest: 32 bytes read most significant byte first as alpha; e = alpha mod q,
// or 1 when that is zero. Signature: 64 bytes, r then s, each 32 bytes
// big-endian, both in [1, q - 1].
#pragma once

#include <cstdint>

#include "sultra_contexts.h"
#include "sultra_status.h"

// Most nonces one signature tries. With sound parameters r or s is zero with
// negligible probability; parameters that make one of them zero for every
// nonce would otherwise loop for ever.
inline constexpr int GOST_R3410_SIGN_ATTEMPTS = 64;

// Signs with a nonce of 32 bytes of Random_Secure per attempt (a nonce that
// reduces to zero counts as an attempt that gave r = 0). Writes r || s only
// on success, then refreshes the private key's shares. 3 without a private
// key; 15 when every attempt gave r = 0 or s = 0. No branch and no memory
// address depends on the nonce, the private key or its shares; r and the
// rare retry events are the only values made public on the way.
[[nodiscard]] sultra_status GOST_R3410_sign(GOST_R3410* ctx, const std::uint8_t* digest,
                                            std::uint8_t* signature) noexcept;

// 0 when the signature verifies; 8, 6, 9, 7 (in this order of testing) when
// r >= q, r = 0, s >= q, s = 0; 5 otherwise. 3 without a public key. Reads the
// context only and draws nothing.
[[nodiscard]] sultra_status GOST_R3410_verify(const GOST_R3410* ctx, const std::uint8_t* digest,
                                              const std::uint8_t* signature) noexcept;

// The signing core with the nonces given: attempt i uses the 32 bytes at
// nonces + 32 * i, read most significant byte first, for i < count (at most
// GOST_R3410_SIGN_ATTEMPTS). Known-answer tests only; not exported from the
// shared library. GOST_R3410_sign is this core fed by Random_Secure.
[[nodiscard]] sultra_status GOST_R3410_sign_with_nonces(GOST_R3410* ctx, const std::uint8_t* digest,
                                                        std::uint8_t* signature, const std::uint8_t* nonces,
                                                        int count) noexcept;
