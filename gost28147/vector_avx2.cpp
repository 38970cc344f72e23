// The AVX2 transforms. Everything after the target pragma is compiled for
// AVX2, and only these functions are: the rest of the library stays
// baseline x86-64, and these run only after the run-time check.
#include "sultra_wipe.h"
#include "vector.h"

#if defined(__clang__)
// Clang declares every intrinsic with its own target, so the header comes
// first; the attribute then marks each function below (lambdas and the
// schedule's templates included) as AVX2 code.
#include <immintrin.h>
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#include <immintrin.h>
#endif

// Included after the target pragma, so that the schedule compiles for the
// same extensions as the rounds it runs.
#include "schedule.h"

namespace {

// Groups of eight blocks per batch: five chains in flight hide the latency
// of one round (measured: two are latency-bound, six or eight spill too much).
constexpr int GROUPS = static_cast<int>(GOST_28147_VECTOR_BATCH / 8);

struct Substitution {
    __m256i lo[4];
    __m256i hi[4];
    __m256i nibble;
    __m256i odd_bytes;
};

// The round function on eight words at once: nibble 2j of the word (low
// nibble of byte j) through box K(2j+1), nibble 2j+1 through K(2j+2), then
// the rotation by 11. Each shuffle applies one box to every byte; the blends
// keep, per byte position j, the shuffles made with position j's boxes.
[[gnu::always_inline]] inline __m256i substitute(const Substitution& s, __m256i x) noexcept {
    const __m256i l = _mm256_and_si256(x, s.nibble);
    const __m256i h = _mm256_and_si256(_mm256_srli_epi32(x, 4), s.nibble);
    const __m256i u0 = _mm256_or_si256(_mm256_shuffle_epi8(s.lo[0], l), _mm256_shuffle_epi8(s.hi[0], h));
    const __m256i u1 = _mm256_or_si256(_mm256_shuffle_epi8(s.lo[1], l), _mm256_shuffle_epi8(s.hi[1], h));
    const __m256i u2 = _mm256_or_si256(_mm256_shuffle_epi8(s.lo[2], l), _mm256_shuffle_epi8(s.hi[2], h));
    const __m256i u3 = _mm256_or_si256(_mm256_shuffle_epi8(s.lo[3], l), _mm256_shuffle_epi8(s.hi[3], h));
    // Bytes 0, 1 of each word from u0, u1; bytes 2, 3 from u2, u3.
    const __m256i low_half = _mm256_blendv_epi8(u0, u1, s.odd_bytes);
    const __m256i high_half = _mm256_blendv_epi8(u2, u3, s.odd_bytes);
    const __m256i y = _mm256_blend_epi16(low_half, high_half, 0xAA);
    return _mm256_or_si256(_mm256_slli_epi32(y, 11), _mm256_srli_epi32(y, 21));
}

// other XOR f((n + A[i]) + B[i]) for every lane. The empty asm keeps the
// running value opaque between the two share additions, so the compiler
// cannot add the two broadcasts first and hoist their sum.
[[gnu::always_inline]] inline __m256i vector_round(const Substitution& s, __m256i n, __m256i a, __m256i b,
                                            __m256i other) noexcept {
    __m256i x = _mm256_add_epi32(n, a);
    asm("" : "+x"(x));
    x = _mm256_add_epi32(x, b);
    return _mm256_xor_si256(other, substitute(s, x));
}

// The broadcast key words live in ka and kb, which the transform wipes;
// their copies in registers are cleared at its end, but a copy spilled to
// another stack slot would stay. GCC keeps the copies in registers; clang
// may spill them (it does in AddressSanitizer builds), so under clang each
// round reads its broadcasts from the arrays into registers that die at the
// additions.
#if defined(__clang__)
[[gnu::always_inline]] inline __m256i share(const __m256i& k) noexcept {
    __m256i v;
    asm volatile("vmovdqa %1, %0" : "=x"(v) : "m"(k));
    return v;
}
#else
[[gnu::always_inline]] inline const __m256i& share(const __m256i& k) noexcept { return k; }
#endif

// The scheme of the single block (halves alternate instead of swapping; the
// unswapped last round leaves N1 in r), on GROUPS groups of eight blocks.
// With `data`, each batch's results also go XORed onto it: data_out = data
// XOR the results (the gamma modes).
template <GOST_28147_Cycle C, bool Xor>
void transform(const GOST_28147_Vector_Boxes* boxes, const std::uint32_t* key_a, const std::uint32_t* key_b,
               const std::uint8_t* in, std::uint8_t* out, std::size_t batches, const std::uint8_t* data,
               std::uint8_t* data_out) noexcept {
    Substitution s;
    for (int j = 0; j < 4; ++j) {
        s.lo[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(boxes->lo[j]));
        s.hi[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(boxes->hi[j]));
    }
    s.nibble = _mm256_set1_epi8(0x0F);
    s.odd_bytes = _mm256_set1_epi16(static_cast<short>(0xFF00));
    // The key words broadcast, one share at a time: secrets on the stack.
    __m256i ka[8];
    __m256i kb[8];
    for (int i = 0; i < 8; ++i) {
        ka[i] = _mm256_set1_epi32(static_cast<int>(key_a[i]));
        kb[i] = _mm256_set1_epi32(static_cast<int>(key_b[i]));
    }
    for (std::size_t batch = 0; batch < batches; ++batch) {
        const std::uint8_t* src = in + 8 * GOST_28147_VECTOR_BATCH * batch;
        std::uint8_t* dst = out + 8 * GOST_28147_VECTOR_BATCH * batch;
        __m256i l[GROUPS];
        __m256i r[GROUPS];
        for (int g = 0; g < GROUPS; ++g) {
            // Eight blocks N1 N2 N1 N2 ... split into a register of N1 and
            // one of N2 (lane order 0 1 4 5 | 2 3 6 7, undone on the store).
            const __m256 v0 = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 64 * g)));
            const __m256 v1 =
                _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 64 * g + 32)));
            l[g] = _mm256_castps_si256(_mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0)));
            r[g] = _mm256_castps_si256(_mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1)));
        }
        const auto pair = [&](int i, int j) __attribute__((always_inline)) {
#pragma GCC unroll 8
            for (int g = 0; g < GROUPS; ++g) r[g] = vector_round(s, l[g], share(ka[i]), share(kb[i]), r[g]);
#pragma GCC unroll 8
            for (int g = 0; g < GROUPS; ++g) l[g] = vector_round(s, r[g], share(ka[j]), share(kb[j]), l[g]);
        };
        GOST_28147_run_cycle<C>(pair);
        for (int g = 0; g < GROUPS; ++g) {
            const __m256i lo = _mm256_unpacklo_epi32(r[g], l[g]);
            const __m256i hi = _mm256_unpackhi_epi32(r[g], l[g]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 64 * g), lo);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 64 * g + 32), hi);
            if constexpr (Xor) {
                const std::size_t at = 8 * GOST_28147_VECTOR_BATCH * batch + 64 * static_cast<std::size_t>(g);
                const __m256i d0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
                const __m256i d1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at + 32));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(data_out + at), _mm256_xor_si256(d0, lo));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(data_out + at + 32), _mm256_xor_si256(d1, hi));
            }
        }
    }
    sultra_wipe(ka, sizeof ka);
    sultra_wipe(kb, sizeof kb);
    // Key words may remain in registers (and in spill slots of the
    // registers, which the wipes above cover when they are the arrays).
    _mm256_zeroall();
}

}  // namespace

void GOST_28147_avx2_encrypt(const GOST_28147_Vector_Boxes* boxes, const std::uint32_t* key_a,
                             const std::uint32_t* key_b, const std::uint8_t* in, std::uint8_t* out,
                             std::size_t batches) noexcept {
    transform<GOST_28147_Cycle::encrypt, false>(boxes, key_a, key_b, in, out, batches, nullptr, nullptr);
}

void GOST_28147_avx2_decrypt(const GOST_28147_Vector_Boxes* boxes, const std::uint32_t* key_a,
                             const std::uint32_t* key_b, const std::uint8_t* in, std::uint8_t* out,
                             std::size_t batches) noexcept {
    transform<GOST_28147_Cycle::decrypt, false>(boxes, key_a, key_b, in, out, batches, nullptr, nullptr);
}

void GOST_28147_avx2_gamma(const GOST_28147_Vector_Boxes* boxes, const std::uint32_t* key_a,
                           const std::uint32_t* key_b, std::uint8_t* blocks, const std::uint8_t* in,
                           std::uint8_t* out, std::size_t batches) noexcept {
    transform<GOST_28147_Cycle::encrypt, true>(boxes, key_a, key_b, blocks, blocks, batches, in, out);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
