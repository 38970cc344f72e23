// Several independent blocks through the 32-round encryption side by side.
//
// The rounds of one block form a serial chain of table lookups; with four
// chains interleaved the processor keeps four blocks in flight. The counter
// keystream and feedback decryption, whose blocks are known in advance, use
// this; the feedback encryption and the imitation insert cannot.
#pragma once

#include <cstdint>

inline constexpr int GOST_28147_LANES = 4;

// blocks[2k], blocks[2k + 1] are N1, N2 of block k (k < 4); each is replaced
// by its encryption, exactly as GOST_28147_encrypt_block would give it.
void GOST_28147_encrypt_blocks4(const std::uint32_t* tables, const std::uint32_t* key_a,
                                const std::uint32_t* key_b, std::uint32_t blocks[2 * GOST_28147_LANES]) noexcept;
