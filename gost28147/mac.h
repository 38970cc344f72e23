// GOST 28147-89 imitation insert: each full 8-byte block is combined into a
// 64-bit chaining value by exclusive-or and the 16-round transform. The last
// block stays in the buffer until a further byte arrives, so final can pad
// it with zero bytes without changing the state: final may be called any
// number of times, and updates after it continue the same message.
#pragma once

#include <cstdint>

#include "sultra_contexts.h"
#include "sultra_status.h"
#include "sultra_types.h"

// params null: the built-in default parameters; random null: the default
// Random_State; initial_value (8 bytes, taken as the starting chaining value,
// not encrypted) null: zero. The key is 32 bytes.
[[nodiscard]] sultra_status GOST_28147_mac_init(GOST_28147_MAC* ctx, const GOST_28147_Params* params,
                                                Random_State* random, const std::uint8_t* key,
                                                const std::uint8_t* initial_value) noexcept;

[[nodiscard]] sultra_status GOST_28147_mac_update(GOST_28147_MAC* ctx, const std::uint8_t* data,
                                                  std::int32_t length) noexcept;

// Writes all 8 bytes of the imitation insert (N1 then N2, little-endian);
// with no data since init that is the initial value itself.
[[nodiscard]] sultra_status GOST_28147_mac_final(GOST_28147_MAC* ctx, std::uint8_t out[8]) noexcept;

[[nodiscard]] sultra_status GOST_28147_mac_clear(GOST_28147_MAC* ctx) noexcept;
