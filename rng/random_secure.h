// Strengthened random output: generator words encrypted with GOST 28147-89
// under a key drawn afresh for every call, with the built-in default
// substitution tables. Serves private keys and signature nonces.
#pragma once

#include <cstdint>

#include "sultra_types.h"

// Fills n bytes. Null buffer or n <= 0: no effect. A call for n bytes
// advances the lanes 16 + 2 * ceil(n / 8) steps; each ciphertext word gives
// its bytes least significant first. The per-call key and block are wiped.
void Random_Secure(Random_State* state, std::uint8_t* buffer, std::int32_t n) noexcept;
