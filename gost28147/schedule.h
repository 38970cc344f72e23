// The key schedule of the 32-round cycles, written once for every
// multi-block implementation (table lanes, AVX2, AVX-512): `pair(i, j)` runs
// one round under key word i on one half and one under key word j on the
// other. Encryption takes K0..K7 three times, then K7..K0; decryption
// K0..K7 once, then K7..K0 three times. The repeated eight rounds stay a
// loop: fully unrolled, a cycle over several blocks is many kilobytes of
// code, and its speed then depended on where the linker placed it.
#pragma once

enum class GOST_28147_Cycle { encrypt, decrypt };

template <GOST_28147_Cycle C, class Pair>
[[gnu::always_inline]] inline void GOST_28147_run_cycle(const Pair& pair) noexcept {
    const auto forward = [&]() __attribute__((always_inline)) {
        pair(0, 1);
        pair(2, 3);
        pair(4, 5);
        pair(6, 7);
    };
    const auto backward = [&]() __attribute__((always_inline)) {
        pair(7, 6);
        pair(5, 4);
        pair(3, 2);
        pair(1, 0);
    };
    if constexpr (C == GOST_28147_Cycle::encrypt) {
#pragma GCC unroll 1
        for (int pass = 0; pass < 3; ++pass) forward();
        backward();
    } else {
        forward();
#pragma GCC unroll 1
        for (int pass = 0; pass < 3; ++pass) backward();
    }
}
