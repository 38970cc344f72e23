// GOST R 34.10-2001 curve parameter contexts and the built-in example curve.
#pragma once

#include <cstdint>

#include "sultra_contexts.h"
#include "sultra_status.h"

// The example curve of GOST R 34.10-2001 as 32-byte big-endian numbers.
extern const std::uint8_t GOST_R3410_EXAMPLE_P[32];
extern const std::uint8_t GOST_R3410_EXAMPLE_Q[32];
extern const std::uint8_t GOST_R3410_EXAMPLE_A[32];
extern const std::uint8_t GOST_R3410_EXAMPLE_B[32];
extern const std::uint8_t GOST_R3410_EXAMPLE_X[32];
extern const std::uint8_t GOST_R3410_EXAMPLE_Y[32];

// RFC 4357's CryptoPro-A curve, the other curve with a precomputed comb.
extern const std::uint8_t GOST_R3410_CRYPTOPRO_A_P[32];
extern const std::uint8_t GOST_R3410_CRYPTOPRO_A_Q[32];
extern const std::uint8_t GOST_R3410_CRYPTOPRO_A_A[32];
extern const std::uint8_t GOST_R3410_CRYPTOPRO_A_B[32];
extern const std::uint8_t GOST_R3410_CRYPTOPRO_A_X[32];
extern const std::uint8_t GOST_R3410_CRYPTOPRO_A_Y[32];

// Init shape: sets the curve from six 32-byte big-endian numbers and builds
// the 64-entry fixed-base table. For the example curve and CryptoPro-A,
// given exactly as above, it also builds comb_table and sets comb_ready:
// their p is prime and P has prime order q, which is what makes the comb's
// k P and the projective x test of verification provably the same as the
// defined procedure; any other parameters keep comb_ready 0 and the defined
// paths. Refuses (15, context left cleared) a p or q
// that is even or below 2^255; nothing else is validated.
[[nodiscard]] sultra_status GOST_R3410_params_set(GOST_R3410_Params* ctx, const std::uint8_t* p,
                                                  const std::uint8_t* q, const std::uint8_t* a,
                                                  const std::uint8_t* b, const std::uint8_t* x,
                                                  const std::uint8_t* y) noexcept;

// Use shape: writes each non-null output (x and y only together).
[[nodiscard]] sultra_status GOST_R3410_params_get(const GOST_R3410_Params* ctx, std::uint8_t* p, std::uint8_t* q,
                                                  std::uint8_t* a, std::uint8_t* b, std::uint8_t* x,
                                                  std::uint8_t* y) noexcept;

// Clear shape: tag and flag 0; the public tables stay.
[[nodiscard]] sultra_status GOST_R3410_params_clear(GOST_R3410_Params* ctx) noexcept;

// The process-wide default parameters context, set from the example curve on
// first demand. Safe when several threads arrive at once: the build runs
// under a mutex and its completion is published with release/acquire, so no
// thread sees a half-built table. A failed build is retried by the next call.
// On success *out points to the context.
[[nodiscard]] sultra_status GOST_R3410_default_params(const GOST_R3410_Params** out) noexcept;
