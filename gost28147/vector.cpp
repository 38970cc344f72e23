#include "vector.h"

#include <atomic>

#include "sultra_cpu.h"
#include "sultra_wipe.h"
#include "vector_switch.h"

namespace {

GOST_28147_Vector_Kind detect() noexcept {
    const sultra_cpu_features f = sultra_cpu_detect();
    if (f.avx512) return GOST_28147_Vector_Kind::avx512;
    if (f.avx2) return GOST_28147_Vector_Kind::avx2;
    return GOST_28147_Vector_Kind::none;
}

GOST_28147_Vector_Kind best() noexcept {
    static const GOST_28147_Vector_Kind kind = detect();
    return kind;
}

// Whether the processor runs `kind` (AVX-512 processors run AVX2 too).
bool available(GOST_28147_Vector_Kind kind) noexcept {
    switch (kind) {
        case GOST_28147_Vector_Kind::none: return true;
        case GOST_28147_Vector_Kind::avx2: return best() != GOST_28147_Vector_Kind::none;
        case GOST_28147_Vector_Kind::avx512: return best() == GOST_28147_Vector_Kind::avx512;
    }
    return false;
}

// Set by the tests only; the library itself never changes it.
std::atomic<GOST_28147_Vector_Path> forced{GOST_28147_Vector_Path::automatic};

GOST_28147_Vector_Kind chosen() noexcept {
    switch (forced.load(std::memory_order_relaxed)) {
        case GOST_28147_Vector_Path::table:
            return GOST_28147_Vector_Kind::none;
        case GOST_28147_Vector_Path::avx2:
            return GOST_28147_Vector_Kind::avx2;
        case GOST_28147_Vector_Path::avx512:
            return GOST_28147_Vector_Kind::avx512;
        case GOST_28147_Vector_Path::automatic:
            break;
    }
    return best();
}

constexpr std::uint32_t ror11(std::uint32_t x) noexcept { return (x >> 11) | (x << 21); }
constexpr std::uint32_t rol11(std::uint32_t x) noexcept { return (x << 11) | (x >> 21); }

// Table T (T0..T3 at shift 24, 16, 8, 0) holds ROL11((16 K_high[h] +
// K_low[l]) << shift) at 16h + l: row h = 0 gives the low box, column l = 0
// the high box. Rebuilding the whole table from those and comparing every
// word tells whether the table is such an expansion at all.
bool recover(const std::uint32_t* table, unsigned shift, std::uint8_t* low, std::uint8_t* high) noexcept {
    for (int v = 0; v < 16; ++v) {
        low[v] = static_cast<std::uint8_t>((ror11(table[v]) >> shift) & 15);
        high[v] = static_cast<std::uint8_t>((ror11(table[16 * v]) >> (shift + 4)) & 15);
    }
    std::uint32_t differ = 0;
    for (int h = 0; h < 16; ++h)
        for (int l = 0; l < 16; ++l)
            differ |= table[16 * h + l] ^ rol11(static_cast<std::uint32_t>(16 * high[h] + low[l]) << shift);
    return differ == 0;
}

}  // namespace

bool GOST_28147_vector_force(GOST_28147_Vector_Path path) noexcept {
    if (path == GOST_28147_Vector_Path::avx2 && !available(GOST_28147_Vector_Kind::avx2)) return false;
    if (path == GOST_28147_Vector_Path::avx512 && !available(GOST_28147_Vector_Kind::avx512)) return false;
    forced.store(path, std::memory_order_relaxed);
    return true;
}

bool GOST_28147_vector_begin(const std::uint32_t* tables, std::int32_t length,
                             GOST_28147_Vector_Boxes* boxes) noexcept {
    if (length < GOST_28147_VECTOR_MIN_BYTES) return false;
    const GOST_28147_Vector_Kind kind = chosen();
    if (kind == GOST_28147_Vector_Kind::none) return false;
    // k[m] is box K(m+1); T3 holds K1, K2, T2 K3, K4, T1 K5, K6, T0 K7, K8.
    std::uint8_t k[8][16];
    bool exact = true;
    for (int j = 0; j < 4; ++j)
        exact &= recover(tables + 256 * (3 - j), static_cast<unsigned>(8 * j), k[2 * j], k[2 * j + 1]);
    if (!exact) return false;
    boxes->kind = kind;
    for (int j = 0; j < 4; ++j)
        for (int v = 0; v < 32; ++v) {
            boxes->lo[j][v] = k[2 * j][v & 15];
            boxes->hi[j][v] = static_cast<std::uint8_t>(k[2 * j + 1][v & 15] << 4);
        }
    for (int j = 0; j < 4; ++j)
        for (int v = 0; v < 16; ++v) {
            boxes->lo64[16 * j + v] = boxes->lo[j][v];
            boxes->hi64[16 * j + v] = boxes->hi[j][v];
        }
    return true;
}

namespace {

// The vector transforms keep the broadcast key shares in arrays they wipe, but
// the compiler also spills copies of them into the transform's frame, where
// no wipe can name them. A frame at least as large, wiped right after the
// transform returns from the same caller, overwrites that dead stack.
[[gnu::noinline]] void burn_transform_frame() noexcept {
    unsigned char frame[8192];
    sultra_wipe(frame, sizeof frame);
    asm volatile("" : : "r"(frame) : "memory");
}

}  // namespace

void GOST_28147_vector_encrypt(const GOST_28147_Vector_Boxes* boxes, const std::uint32_t* key_a,
                               const std::uint32_t* key_b, const std::uint8_t* in, std::uint8_t* out,
                               std::size_t batches) noexcept {
    if (boxes->kind == GOST_28147_Vector_Kind::avx512) {
        GOST_28147_avx512_encrypt(boxes, key_a, key_b, in, out, batches);
        burn_transform_frame();
    } else if (boxes->kind == GOST_28147_Vector_Kind::avx2) {
        GOST_28147_avx2_encrypt(boxes, key_a, key_b, in, out, batches);
        burn_transform_frame();
    }
}

void GOST_28147_vector_decrypt(const GOST_28147_Vector_Boxes* boxes, const std::uint32_t* key_a,
                               const std::uint32_t* key_b, const std::uint8_t* in, std::uint8_t* out,
                               std::size_t batches) noexcept {
    if (boxes->kind == GOST_28147_Vector_Kind::avx512) {
        GOST_28147_avx512_decrypt(boxes, key_a, key_b, in, out, batches);
        burn_transform_frame();
    } else if (boxes->kind == GOST_28147_Vector_Kind::avx2) {
        GOST_28147_avx2_decrypt(boxes, key_a, key_b, in, out, batches);
        burn_transform_frame();
    }
}

void GOST_28147_vector_gamma(const GOST_28147_Vector_Boxes* boxes, const std::uint32_t* key_a,
                             const std::uint32_t* key_b, std::uint8_t* blocks, const std::uint8_t* in,
                             std::uint8_t* out, std::size_t batches) noexcept {
    if (boxes->kind == GOST_28147_Vector_Kind::avx512) {
        GOST_28147_avx512_gamma(boxes, key_a, key_b, blocks, in, out, batches);
        burn_transform_frame();
    } else if (boxes->kind == GOST_28147_Vector_Kind::avx2) {
        GOST_28147_avx2_gamma(boxes, key_a, key_b, blocks, in, out, batches);
        burn_transform_frame();
    }
}
