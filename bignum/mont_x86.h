// Internal to bignum: what the portable Montgomery code (mont.cpp) and the
// x86-64 BMI2/ADX code (mont_x86.cpp) share.
#pragma once

#include <cstdint>
#include <cstring>

#include "int256.h"
#include "sultra_types.h"

// Limb i (0..3) of x: words 2i and 2i + 1.
[[gnu::always_inline]] inline std::uint64_t mont_load_limb(const int256* x, int i) noexcept {
    std::uint64_t v;
    std::memcpy(&v, x->w + 2 * i, sizeof v);
    return v;
}

// -n^-1 mod 2^64 from the 32-bit constant: one Newton step doubles the
// number of correct low bits (y' = y (2 + n y) keeps n y' = -1 mod 2^64).
[[gnu::always_inline]] inline std::uint64_t mont_n_prime64(const mont_modulus* m) noexcept {
    const std::uint64_t y = m->n_prime, n0 = mont_load_limb(&m->n, 0);
    return y * (2 + n0 * y);
}

#if SULTRA_X86_ASM
// mont_mul and mont_sqr with mulx/adcx/adox: the caller has checked that the
// processor has BMI2 and ADX. Same contract and same words as the portable
// code; the form is chosen by the shape of the (public) modulus.
void mont_mul_adx(int256* out, const int256* a, const int256* b, const mont_modulus* m) noexcept;
void mont_sqr_adx(const int256* a, int256* out, const mont_modulus* m) noexcept;
#endif
