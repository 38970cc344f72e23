// The vector path of the parallel modes (ECB, gamma, feedback decryption):
// many blocks through the 32-round transforms at once in SIMD registers,
// chosen at run time, with the table path as the fallback.
//
// The vector code cannot read the 1024-word tables; it substitutes nibbles
// with byte shuffles over the eight 4-bit boxes. The boxes are recovered
// from the tables at the start of each call and the tables are rebuilt from
// them and compared word for word: tables that are not an expansion of
// eight boxes (words written through raw memory) fail the comparison and the
// call takes the table path, whose result is then the defined one.
#pragma once

#include <cstddef>
#include <cstdint>

// Blocks per batch of the vector transforms; calls hand them multiples.
inline constexpr std::size_t GOST_28147_VECTOR_BATCH = 40;

// Batches the gamma modes prepare at once on the stack (2560 bytes), so
// the per-call set-up of the vector transforms is paid once per chunk.
inline constexpr std::size_t GOST_28147_VECTOR_CHUNK = 8;

// Calls shorter than this many bytes stay on the table path: recovering and
// checking the boxes costs about 0.3 us, the table path's time for 100
// bytes; from two batches on the vector path is ahead (measured on ECB).
inline constexpr std::int32_t GOST_28147_VECTOR_MIN_BYTES = 640;

enum class GOST_28147_Vector_Kind : int { none, avx2, avx512 };

// The shuffle tables of one call: for byte position j of the round input,
// lo[j][v] = K(2j+1)[v] and hi[j][v] = K(2j+2)[v] << 4, each 16-byte row
// repeated for both 128-bit halves of a register (AVX2), and the same rows
// side by side, lo64[16 j + v] = lo[j][v] (one AVX-512 byte permutation).
// Not secret.
struct GOST_28147_Vector_Boxes {
    GOST_28147_Vector_Kind kind;
    alignas(32) std::uint8_t lo[4][32];
    alignas(32) std::uint8_t hi[4][32];
    alignas(64) std::uint8_t lo64[64];
    alignas(64) std::uint8_t hi64[64];
};

// Fills `boxes` and returns true when a call of `length` bytes over
// `tables` should take the vector path: a vector unit is present and
// allowed, the call is long enough, and the tables are an exact expansion.
[[nodiscard]] bool GOST_28147_vector_begin(const std::uint32_t* tables, std::int32_t length,
                                           GOST_28147_Vector_Boxes* boxes) noexcept;

// `batches` * GOST_28147_VECTOR_BATCH blocks from `in` to `out`, each
// exactly as GOST_28147_encrypt_block (decrypt_block) gives it. Blocks are
// read whole, up to two batches at a time, before any of them is written,
// so out == in works, and so does any out before in.
void GOST_28147_vector_encrypt(const GOST_28147_Vector_Boxes* boxes, const std::uint32_t* key_a,
                               const std::uint32_t* key_b, const std::uint8_t* in, std::uint8_t* out,
                               std::size_t batches) noexcept;
void GOST_28147_vector_decrypt(const GOST_28147_Vector_Boxes* boxes, const std::uint32_t* key_a,
                               const std::uint32_t* key_b, const std::uint8_t* in, std::uint8_t* out,
                               std::size_t batches) noexcept;

// Encrypts `blocks` in place as GOST_28147_vector_encrypt does and writes
// out = in XOR the encrypted blocks, batch by batch (out == in works).
void GOST_28147_vector_gamma(const GOST_28147_Vector_Boxes* boxes, const std::uint32_t* key_a,
                             const std::uint32_t* key_b, std::uint8_t* blocks, const std::uint8_t* in,
                             std::uint8_t* out, std::size_t batches) noexcept;

// The AVX2 and AVX-512 implementations (each in its own translation unit,
// the only code built for those extensions; called only after the run-time
// check).
void GOST_28147_avx2_encrypt(const GOST_28147_Vector_Boxes* boxes, const std::uint32_t* key_a,
                             const std::uint32_t* key_b, const std::uint8_t* in, std::uint8_t* out,
                             std::size_t batches) noexcept;
void GOST_28147_avx2_decrypt(const GOST_28147_Vector_Boxes* boxes, const std::uint32_t* key_a,
                             const std::uint32_t* key_b, const std::uint8_t* in, std::uint8_t* out,
                             std::size_t batches) noexcept;
void GOST_28147_avx2_gamma(const GOST_28147_Vector_Boxes* boxes, const std::uint32_t* key_a,
                           const std::uint32_t* key_b, std::uint8_t* blocks, const std::uint8_t* in,
                           std::uint8_t* out, std::size_t batches) noexcept;
void GOST_28147_avx512_encrypt(const GOST_28147_Vector_Boxes* boxes, const std::uint32_t* key_a,
                               const std::uint32_t* key_b, const std::uint8_t* in, std::uint8_t* out,
                               std::size_t batches) noexcept;
void GOST_28147_avx512_decrypt(const GOST_28147_Vector_Boxes* boxes, const std::uint32_t* key_a,
                               const std::uint32_t* key_b, const std::uint8_t* in, std::uint8_t* out,
                               std::size_t batches) noexcept;
void GOST_28147_avx512_gamma(const GOST_28147_Vector_Boxes* boxes, const std::uint32_t* key_a,
                             const std::uint32_t* key_b, std::uint8_t* blocks, const std::uint8_t* in,
                             std::uint8_t* out, std::size_t batches) noexcept;
