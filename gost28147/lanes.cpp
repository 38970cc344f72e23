#include "lanes.h"

namespace {

// The round function of the single-block transforms: x = (n + A[i]) + B[i]
// with the intermediate made opaque, so that A[i] + B[i] is never formed
// and hoisted out of the loop over lanes.
[[gnu::always_inline]] inline std::uint32_t round_f(const std::uint32_t* t, std::uint32_t n, std::uint32_t a,
                                                   std::uint32_t b) noexcept {
    std::uint32_t x = n + a;
    asm("" : "+r"(x));
    x += b;
    return t[x >> 24] ^ t[256 + ((x >> 16) & 0xFF)] ^ t[512 + ((x >> 8) & 0xFF)] ^ t[768 + (x & 0xFF)];
}

}  // namespace

// Same scheme as the single block: the halves alternate instead of swapping,
// and the unswapped last round leaves N1 in r.
void GOST_28147_encrypt_blocks4(const std::uint32_t* t, const std::uint32_t* a, const std::uint32_t* b,
                                std::uint32_t blocks[2 * GOST_28147_LANES]) noexcept {
    std::uint32_t l[GOST_28147_LANES];
    std::uint32_t r[GOST_28147_LANES];
    for (int k = 0; k < GOST_28147_LANES; ++k) {
        l[k] = blocks[2 * k];
        r[k] = blocks[2 * k + 1];
    }
    const auto pair = [&](int i, int j) __attribute__((always_inline)) {
#pragma GCC unroll 4
        for (int k = 0; k < GOST_28147_LANES; ++k) r[k] ^= round_f(t, l[k], a[i], b[i]);
#pragma GCC unroll 4
        for (int k = 0; k < GOST_28147_LANES; ++k) l[k] ^= round_f(t, r[k], a[j], b[j]);
    };
#pragma GCC unroll 3
    for (int cycle = 0; cycle < 3; ++cycle) {
        pair(0, 1);
        pair(2, 3);
        pair(4, 5);
        pair(6, 7);
    }
    pair(7, 6);
    pair(5, 4);
    pair(3, 2);
    pair(1, 0);
    for (int k = 0; k < GOST_28147_LANES; ++k) {
        blocks[2 * k] = r[k];
        blocks[2 * k + 1] = l[k];
    }
}
