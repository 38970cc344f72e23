// Chained blocks, in which every block needs the result of the one before:
// the imitation insert and feedback encryption. The running value stays in
// registers from one block to the next instead of passing through memory
// between calls of the single-block transforms; the results are exactly
// those of GOST_28147_mac_block and GOST_28147_encrypt_block applied block
// by block.
#pragma once

#include <cstdint>

// For each of the `blocks` 8-byte blocks of data (N1, N2 little-endian):
// state = 16-round transform of (state XOR block), as GOST_28147_mac_block.
void GOST_28147_mac_blocks(const std::uint32_t* tables, const std::uint32_t* key_a, const std::uint32_t* key_b,
                           std::uint32_t state[2], const std::uint8_t* data, std::int32_t blocks) noexcept;

// Feedback encryption of `blocks` whole blocks: gamma = encryption of the
// feedback block, out = in XOR gamma, and the ciphertext block becomes the
// feedback block. Each input block is read before its output is written,
// so in and out may be the same bytes. On return `feedback` holds the last
// ciphertext block and `gamma` the last gamma block (blocks > 0).
void GOST_28147_cfb_encrypt_blocks(const std::uint32_t* tables, const std::uint32_t* key_a,
                                   const std::uint32_t* key_b, std::uint32_t feedback[2], std::uint32_t gamma[2],
                                   const std::uint8_t* in, std::uint8_t* out, std::int32_t blocks) noexcept;
