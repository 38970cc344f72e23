// Words from bytes and back, in the byte orders of the library's
// boundaries: little-endian for GOST 28147-89 blocks and keys and the hash's
// values, big-endian for the curve numbers' 32-byte strings.
#pragma once

#include <cstdint>

[[nodiscard, gnu::always_inline]] constexpr std::uint32_t sultra_load_le32(const std::uint8_t* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

[[gnu::always_inline]] constexpr void sultra_store_le32(std::uint8_t* p, std::uint32_t w) noexcept {
    p[0] = static_cast<std::uint8_t>(w);
    p[1] = static_cast<std::uint8_t>(w >> 8);
    p[2] = static_cast<std::uint8_t>(w >> 16);
    p[3] = static_cast<std::uint8_t>(w >> 24);
}

[[nodiscard, gnu::always_inline]] constexpr std::uint64_t sultra_load_le64(const std::uint8_t* p) noexcept {
    return static_cast<std::uint64_t>(sultra_load_le32(p)) |
           (static_cast<std::uint64_t>(sultra_load_le32(p + 4)) << 32);
}

[[nodiscard, gnu::always_inline]] constexpr std::uint32_t sultra_load_be32(const std::uint8_t* p) noexcept {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

[[gnu::always_inline]] constexpr void sultra_store_be32(std::uint8_t* p, std::uint32_t w) noexcept {
    p[0] = static_cast<std::uint8_t>(w >> 24);
    p[1] = static_cast<std::uint8_t>(w >> 16);
    p[2] = static_cast<std::uint8_t>(w >> 8);
    p[3] = static_cast<std::uint8_t>(w);
}
