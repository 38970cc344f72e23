// Four independent blocks through the 32-round transforms side by side: the
// one multi-block implementation that ECB, the counter keystream, feedback
// decryption and the hash step share.
//
// The rounds of one block form a serial chain of table lookups; with four
// chains interleaved the processor keeps four blocks in flight. Feedback
// encryption and the imitation insert chain their blocks and cannot use it.
#pragma once

#include <cstdint>

inline constexpr int GOST_28147_LANES = 4;

// blocks[2k], blocks[2k + 1] are N1, N2 of block k (k < 4); each is replaced
// by its encryption (decryption), exactly as GOST_28147_encrypt_block
// (GOST_28147_decrypt_block) gives it under the shares key_a, key_b.
void GOST_28147_encrypt_blocks4(const std::uint32_t* tables, const std::uint32_t* key_a,
                                const std::uint32_t* key_b, std::uint32_t blocks[2 * GOST_28147_LANES]) noexcept;
void GOST_28147_decrypt_blocks4(const std::uint32_t* tables, const std::uint32_t* key_a,
                                const std::uint32_t* key_b, std::uint32_t blocks[2 * GOST_28147_LANES]) noexcept;

// The same encryption with block k under its own plain key keys[k], as
// GOST_28147_encrypt_block gives it with key_a = keys[k] and key_b all zero
// (the four keys of a hash step, which are not secret shares: one addition
// per round).
void GOST_28147_encrypt_blocks4_keys(const std::uint32_t* tables, const std::uint32_t keys[GOST_28147_LANES][8],
                                     std::uint32_t blocks[2 * GOST_28147_LANES]) noexcept;
