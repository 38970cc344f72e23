// Status codes returned by every core operation on a tagged context and
// handed to Java unchanged by the natives.
#pragma once

#include <cstdint>

using sultra_status = std::int32_t;

inline constexpr sultra_status STATUS_OK = 0;
inline constexpr sultra_status STATUS_ALREADY_INITIALIZED = 1;
inline constexpr sultra_status STATUS_NOT_INITIALIZED = 2;
inline constexpr sultra_status STATUS_KEY_ABSENT = 3;
inline constexpr sultra_status STATUS_KEY_PRESENT = 4;
inline constexpr sultra_status STATUS_SIGNATURE_MISMATCH = 5;
inline constexpr sultra_status STATUS_SIGNATURE_R_ZERO = 6;
inline constexpr sultra_status STATUS_SIGNATURE_S_ZERO = 7;
inline constexpr sultra_status STATUS_SIGNATURE_R_RANGE = 8;
inline constexpr sultra_status STATUS_SIGNATURE_S_RANGE = 9;
// 10 to 13 are never returned.
inline constexpr sultra_status STATUS_WRONG_CONTEXT = 14;
inline constexpr sultra_status STATUS_BAD_ARGUMENT = 15;
