// The AVX-512 transforms (F, BW, VL and VBMI). Everything after the target
// pragma is compiled for those extensions, and only these functions are;
// they run only after the run-time check.
//
// One byte permutation (vpermb) looks up 64 entries, so a single table
// holds the four boxes of one nibble half for all four byte positions: the
// index byte is the nibble plus 16 times its byte position. A round is then
// ten instructions on sixteen words, against some twenty on eight words for
// the AVX2 shuffles and blends.
#include "sultra_wipe.h"
#include "vector.h"

#if defined(__clang__)
// Clang declares every intrinsic with its own target, so the header comes
// first; the attribute then marks each function below (lambdas and the
// schedule's templates included) as AVX-512 code.
#include <immintrin.h>
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vbmi")
// GCC 12 reports the deliberately undefined pass-through operand inside its
// own AVX-512 intrinsic headers as (maybe-)uninitialized.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#endif

// Included after the target pragma, so that the schedule compiles for the
// same extensions as the rounds it runs.
#include "schedule.h"

namespace {

// Sixteen blocks per group: a pair of batches (80 blocks) runs as five
// groups in flight, whose independent round chains hide the latency of one
// round, and a lone last batch as two groups and a half.
constexpr int GROUPS = 5;
constexpr std::size_t GROUP_BYTES = 128;

struct Substitution {
    __m512i lo;        // [16 j + v] = K(2j+1)[v]
    __m512i hi;        // [16 j + v] = K(2j+2)[v] << 4
    __m512i nibble;    // 0x0F in every byte
    __m512i position;  // 16 j in byte j of every word
};

[[gnu::always_inline]] inline Substitution substitution(const GOST_28147_Vector_Boxes* boxes) noexcept {
    return {_mm512_load_si512(boxes->lo64), _mm512_load_si512(boxes->hi64), _mm512_set1_epi8(0x0F),
            _mm512_set1_epi32(0x30201000)};
}

[[gnu::always_inline]] inline __m512i substitute(const Substitution& s, __m512i x) noexcept {
    // (x & nibble) | position: the ternary-logic truth table 0xEA.
    const __m512i l = _mm512_ternarylogic_epi32(x, s.nibble, s.position, 0xEA);
    const __m512i h = _mm512_ternarylogic_epi32(_mm512_srli_epi32(x, 4), s.nibble, s.position, 0xEA);
    const __m512i y = _mm512_or_si512(_mm512_permutexvar_epi8(l, s.lo), _mm512_permutexvar_epi8(h, s.hi));
    return _mm512_rol_epi32(y, 11);
}

// other XOR f((n + A[i]) + B[i]) for every lane. The empty asm keeps the
// running value opaque between the two share additions, so the compiler
// cannot add the two broadcasts first and hoist their sum.
[[gnu::always_inline]] inline __m512i vector_round(const Substitution& s, __m512i n, __m512i a, __m512i b,
                                                   __m512i other) noexcept {
    __m512i x = _mm512_add_epi32(n, a);
    asm("" : "+v"(x));
    x = _mm512_add_epi32(x, b);
    return _mm512_xor_si512(other, substitute(s, x));
}

// The broadcast key words live in ka and kb, which the transform wipes;
// their copies in registers are cleared at its end, but a copy spilled to
// another stack slot would stay. GCC keeps the copies in registers; clang
// may spill them (it does in AddressSanitizer builds), so under clang each
// round reads its broadcasts from the arrays into registers that die at the
// additions.
#if defined(__clang__)
[[gnu::always_inline]] inline __m512i share(const __m512i& k) noexcept {
    __m512i v;
    asm volatile("vmovdqa64 %1, %0" : "=v"(v) : "m"(k));
    return v;
}
#else
[[gnu::always_inline]] inline const __m512i& share(const __m512i& k) noexcept { return k; }
#endif

// G groups of sixteen blocks from src to dst (the last group only eight
// blocks when Half), all read before any is written. With Xor, data_out =
// data XOR the results as well (the gamma modes).
template <GOST_28147_Cycle C, bool Xor, int G, bool Half>
[[gnu::always_inline]] inline void groups(const Substitution& s, const __m512i (&ka)[8], const __m512i (&kb)[8],
                                          const std::uint8_t* src, std::uint8_t* dst, const std::uint8_t* data,
                                          std::uint8_t* data_out) noexcept {
    // N1 of every block from the even words of two registers, N2 from the
    // odd ones; the results go back as (N1, N2) = (r, l).
    const __m512i even = _mm512_set_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i odd = _mm512_set_epi32(31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
    const __m512i first = _mm512_set_epi32(23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0);
    const __m512i second = _mm512_set_epi32(31, 15, 30, 14, 29, 13, 28, 12, 27, 11, 26, 10, 25, 9, 24, 8);
    __m512i l[G];
    __m512i r[G];
    for (int g = 0; g < G; ++g) {
        const bool half = Half && g == G - 1;
        const std::size_t at = GROUP_BYTES * static_cast<std::size_t>(g);
        const __m512i v0 = _mm512_loadu_si512(src + at);
        const __m512i v1 = half ? _mm512_setzero_si512() : _mm512_loadu_si512(src + at + 64);
        l[g] = _mm512_permutex2var_epi32(v0, even, v1);
        r[g] = _mm512_permutex2var_epi32(v0, odd, v1);
    }
    const auto pair = [&](int i, int j) __attribute__((always_inline)) {
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g) r[g] = vector_round(s, l[g], share(ka[i]), share(kb[i]), r[g]);
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g) l[g] = vector_round(s, r[g], share(ka[j]), share(kb[j]), l[g]);
    };
    GOST_28147_run_cycle<C>(pair);
    for (int g = 0; g < G; ++g) {
        const bool half = Half && g == G - 1;
        const __m512i w0 = _mm512_permutex2var_epi32(r[g], first, l[g]);
        const __m512i w1 = _mm512_permutex2var_epi32(r[g], second, l[g]);
        const std::size_t at = GROUP_BYTES * static_cast<std::size_t>(g);
        _mm512_storeu_si512(dst + at, w0);
        if (!half) _mm512_storeu_si512(dst + at + 64, w1);
        if constexpr (Xor) {
            _mm512_storeu_si512(data_out + at, _mm512_xor_si512(_mm512_loadu_si512(data + at), w0));
            if (!half)
                _mm512_storeu_si512(data_out + at + 64,
                                    _mm512_xor_si512(_mm512_loadu_si512(data + at + 64), w1));
        }
    }
}

template <GOST_28147_Cycle C, bool Xor>
void transform(const GOST_28147_Vector_Boxes* boxes, const std::uint32_t* key_a, const std::uint32_t* key_b,
               const std::uint8_t* in, std::uint8_t* out, std::size_t batches, const std::uint8_t* data,
               std::uint8_t* data_out) noexcept {
    const Substitution s = substitution(boxes);
    // The key words broadcast, one share at a time: secrets on the stack.
    __m512i ka[8];
    __m512i kb[8];
    for (int i = 0; i < 8; ++i) {
        ka[i] = _mm512_set1_epi32(static_cast<int>(key_a[i]));
        kb[i] = _mm512_set1_epi32(static_cast<int>(key_b[i]));
    }
    constexpr std::size_t BATCH_BYTES = 8 * GOST_28147_VECTOR_BATCH;
    std::size_t done = 0;
    for (; done + 2 <= batches; done += 2) {
        const std::size_t at = BATCH_BYTES * done;
        groups<C, Xor, GROUPS, false>(s, ka, kb, in + at, out + at, Xor ? data + at : nullptr,
                                      Xor ? data_out + at : nullptr);
    }
    if (done < batches) {
        const std::size_t at = BATCH_BYTES * done;
        groups<C, Xor, 3, true>(s, ka, kb, in + at, out + at, Xor ? data + at : nullptr,
                                Xor ? data_out + at : nullptr);
    }
    sultra_wipe(ka, sizeof ka);
    sultra_wipe(kb, sizeof kb);
    // Key words may remain in registers: zmm16 to zmm31 here, zmm0 to zmm15
    // by vzeroall.
    asm volatile(
        "vpxord %%zmm16, %%zmm16, %%zmm16\n\tvpxord %%zmm17, %%zmm17, %%zmm17\n\t"
        "vpxord %%zmm18, %%zmm18, %%zmm18\n\tvpxord %%zmm19, %%zmm19, %%zmm19\n\t"
        "vpxord %%zmm20, %%zmm20, %%zmm20\n\tvpxord %%zmm21, %%zmm21, %%zmm21\n\t"
        "vpxord %%zmm22, %%zmm22, %%zmm22\n\tvpxord %%zmm23, %%zmm23, %%zmm23\n\t"
        "vpxord %%zmm24, %%zmm24, %%zmm24\n\tvpxord %%zmm25, %%zmm25, %%zmm25\n\t"
        "vpxord %%zmm26, %%zmm26, %%zmm26\n\tvpxord %%zmm27, %%zmm27, %%zmm27\n\t"
        "vpxord %%zmm28, %%zmm28, %%zmm28\n\tvpxord %%zmm29, %%zmm29, %%zmm29\n\t"
        "vpxord %%zmm30, %%zmm30, %%zmm30\n\tvpxord %%zmm31, %%zmm31, %%zmm31"
        :
        :
        : "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24", "xmm25", "xmm26",
          "xmm27", "xmm28", "xmm29", "xmm30", "xmm31");
    _mm256_zeroall();
}

}  // namespace

void GOST_28147_avx512_encrypt(const GOST_28147_Vector_Boxes* boxes, const std::uint32_t* key_a,
                               const std::uint32_t* key_b, const std::uint8_t* in, std::uint8_t* out,
                               std::size_t batches) noexcept {
    transform<GOST_28147_Cycle::encrypt, false>(boxes, key_a, key_b, in, out, batches, nullptr, nullptr);
}

void GOST_28147_avx512_decrypt(const GOST_28147_Vector_Boxes* boxes, const std::uint32_t* key_a,
                               const std::uint32_t* key_b, const std::uint8_t* in, std::uint8_t* out,
                               std::size_t batches) noexcept {
    transform<GOST_28147_Cycle::decrypt, false>(boxes, key_a, key_b, in, out, batches, nullptr, nullptr);
}

void GOST_28147_avx512_gamma(const GOST_28147_Vector_Boxes* boxes, const std::uint32_t* key_a,
                             const std::uint32_t* key_b, std::uint8_t* blocks, const std::uint8_t* in,
                             std::uint8_t* out, std::size_t batches) noexcept {
    transform<GOST_28147_Cycle::encrypt, true>(boxes, key_a, key_b, blocks, blocks, batches, in, out);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif
