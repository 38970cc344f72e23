// Montgomery arithmetic with R = 2^256: constants, multiplication,
// sliding-window recoding and exponentiation.
#include "mont.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "int256 words are read as 64-bit limbs");

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;

inline void load(u64 (&out)[4], const int256* x) noexcept { std::memcpy(out, x->w, sizeof out); }
inline void store(int256* out, const u64 (&x)[4]) noexcept { std::memcpy(out->w, x, sizeof x); }

// -n^-1 mod 2^64 from the 32-bit constant: one Newton step doubles the
// number of correct low bits (y' = y (2 + n y) keeps n y' = -1 mod 2^64).
inline u64 n_prime64(const mont_modulus* m, u64 n0) noexcept {
    const u64 y = m->n_prime;
    return y * (2 + n0 * y);
}

}  // namespace

std::uint32_t mont_n_prime(const int256* n) noexcept {
    const u32 b = 0u - n->w[0];  // -n mod 2^32, odd
    u32 e = (b & 3u) == 1u ? 1u : 3u;
    for (int k = 2; k < 32; ++k) {
        if (((b * e) >> k) & 1u) e |= 1u << k;
    }
    return e;  // b e = 1, so n e = -1 (mod 2^32)
}

void mont_r2(int256* out, const int256* n) noexcept {
    // 2^256 - n = R mod n for n above 2^255.
    u64 borrow = 0;
    for (int i = 0; i < 8; ++i) {
        const u64 d = 0 - static_cast<u64>(n->w[i]) - borrow;
        out->w[i] = static_cast<u32>(d);
        borrow = (d >> 32) & 1;
    }
    // 256 doublings take R to R^2 = 2^512 (mod n).
    for (int round = 0; round < 256; ++round) {
        const u32 top = out->w[7] >> 31;
        for (int i = 7; i > 0; --i) out->w[i] = out->w[i] << 1 | out->w[i - 1] >> 31;
        out->w[0] <<= 1;
        if (top == 0) continue;
        // out stands for out + 2^256: subtract until a borrow consumes it.
        for (;;) {
            u64 br = 0;
            for (int i = 0; i < 8; ++i) {
                const u64 d = static_cast<u64>(out->w[i]) - n->w[i] - br;
                out->w[i] = static_cast<u32>(d);
                br = (d >> 32) & 1;
            }
            if (br != 0) break;
        }
    }
    int256_reduce(out, n);
}

// Operand scanning over 64-bit limbs. The Montgomery quotient M (a b + M n
// = 0 mod 2^256, 0 <= M < 2^256) is unique, so the value before the final
// subtraction, (a b + M n) / 2^256, is the same as with 32-bit words; it is
// below 2^256 + n, so one subtraction of n when it reaches 2^256 brings it
// below 2^256, exactly as the 32-bit form does.
void mont_mul(int256* out, const int256* a, const int256* b, const mont_modulus* m) noexcept {
    u64 A[4], B[4], N[4];
    load(A, a);
    load(B, b);
    load(N, &m->n);
    const u64 np = n_prime64(m, N[0]);

    u64 t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0;
    for (int i = 0; i < 4; ++i) {
        u64 t5 = 0;
        const u64 bi = B[i];
        if (bi != 0) {  // a zero limb adds nothing: skip its product pass
            u128 s = static_cast<u128>(A[0]) * bi + t0;
            t0 = static_cast<u64>(s);
            s = static_cast<u128>(A[1]) * bi + t1 + static_cast<u64>(s >> 64);
            t1 = static_cast<u64>(s);
            s = static_cast<u128>(A[2]) * bi + t2 + static_cast<u64>(s >> 64);
            t2 = static_cast<u64>(s);
            s = static_cast<u128>(A[3]) * bi + t3 + static_cast<u64>(s >> 64);
            t3 = static_cast<u64>(s);
            s = static_cast<u128>(t4) + static_cast<u64>(s >> 64);
            t4 = static_cast<u64>(s);
            t5 = static_cast<u64>(s >> 64);
        }
        // Add mm n, which clears the low limb, and shift down one limb.
        const u64 mm = t0 * np;
        u128 s = static_cast<u128>(mm) * N[0] + t0;
        s = static_cast<u128>(mm) * N[1] + t1 + static_cast<u64>(s >> 64);
        t0 = static_cast<u64>(s);
        s = static_cast<u128>(mm) * N[2] + t2 + static_cast<u64>(s >> 64);
        t1 = static_cast<u64>(s);
        s = static_cast<u128>(mm) * N[3] + t3 + static_cast<u64>(s >> 64);
        t2 = static_cast<u64>(s);
        s = static_cast<u128>(t4) + static_cast<u64>(s >> 64);
        t3 = static_cast<u64>(s);
        t4 = t5 + static_cast<u64>(s >> 64);
    }

    u64 T[4] = {t0, t1, t2, t3};
    if (t4 != 0) {
        u64 borrow = 0;
        for (int j = 0; j < 4; ++j) {
            const u128 d = static_cast<u128>(T[j]) - N[j] - borrow;
            T[j] = static_cast<u64>(d);
            borrow = static_cast<u64>(d >> 64) & 1;
        }
    }
    store(out, T);
}

void mont_one(int256* out, const mont_modulus* m) noexcept {
    u64 borrow = 0;
    for (int i = 0; i < 8; ++i) {
        const u64 d = 0 - static_cast<u64>(m->n.w[i]) - borrow;
        out->w[i] = static_cast<u32>(d);
        borrow = (d >> 32) & 1;
    }
}

void mont_sqr(const int256* a, int256* out, const mont_modulus* m) noexcept { mont_mul(out, a, a, m); }

void mont_from(int256* out, const int256* a, const mont_modulus* m) noexcept { mont_mul(out, a, &INT256_ONE, m); }

void window_recode(const int256* k, std::uint8_t digits[256], int w) noexcept {
    bool open = false;
    int start = 0;
    int count = 0;
    unsigned accumulator = 0;
    for (int t = 0; t < 256; ++t) {
        digits[t] = 0;
        const unsigned bit = (k->w[t >> 5] >> (t & 31)) & 1u;
        if (!open) {
            if (bit != 0) {
                open = true;
                start = t;
                count = 1;
                accumulator = 0;
            }
        } else {
            accumulator |= bit << (count - 1);
            ++count;
        }
        if (open && count == w) {
            digits[start] = static_cast<std::uint8_t>(accumulator + 1);
            open = false;
        }
    }
    if (open) digits[start] = static_cast<std::uint8_t>(accumulator + 1);
}

void mont_exp(const int256* base, const int256* e, int256* out, const mont_modulus* m) noexcept {
    // Odd powers: entry j holds x^(2j+1); entry 0 is the base itself.
    int256 sq;
    int256 powers[15];
    mont_sqr(base, &sq, m);
    mont_mul(&powers[0], base, &sq, m);
    for (int j = 1; j < 15; ++j) mont_mul(&powers[j], &powers[j - 1], &sq, m);
    auto entry = [&](int j) -> const int256* { return j == 0 ? base : &powers[j - 1]; };

    std::uint8_t digits[256];
    window_recode(e, digits, 5);

    // Two work buffers in turn, since mont_mul does not work in place.
    int256 work[2];
    const int256* acc = nullptr;
    int next = 0;
    for (int t = 255; t >= 0; --t) {
        const int d = digits[t];
        if (d != 0) {
            if (acc == nullptr) {
                acc = entry(d - 1);
            } else {
                mont_mul(&work[next], acc, entry(d - 1), m);
                acc = &work[next];
                next ^= 1;
            }
        }
        if (t > 0 && acc != nullptr) {
            mont_sqr(acc, &work[next], m);
            acc = &work[next];
            next ^= 1;
        }
    }
    if (acc == nullptr) {
        mont_one(out, m);  // zero exponent: x^0
        return;
    }
    *out = *acc;
}
