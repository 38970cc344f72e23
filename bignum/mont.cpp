// Montgomery arithmetic with R = 2^256: constants, multiplication,
// sliding-window recoding and exponentiation.
#include "mont.h"

#include <atomic>
#include <bit>
#include <cstring>

#include "sultra_cpu.h"
#include "sultra_wipe.h"

static_assert(std::endian::native == std::endian::little, "int256 words are read as 64-bit limbs");

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;

inline void load(u64 (&out)[4], const int256* x) noexcept { std::memcpy(out, x->w, sizeof out); }
inline void store(int256* out, const u64 (&x)[4]) noexcept { std::memcpy(out->w, x, sizeof x); }
[[maybe_unused]] inline u64 load_limb(const int256* x, int i) noexcept {
    u64 v;
    std::memcpy(&v, x->w + 2 * i, sizeof v);
    return v;
}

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

namespace {

// One multiply-accumulate step: (c, t) = t + a b + c. Cannot overflow:
// (2^64 - 1)^2 + 2 (2^64 - 1) = 2^128 - 1.
__attribute__((always_inline)) inline void mac(u64& t, u64 a, u64 b, u64& c) noexcept {
    const u128 s = static_cast<u128>(a) * b + t + c;
    t = static_cast<u64>(s);
    c = static_cast<u64>(s >> 64);
}

// The full product a b into eight limbs, then four reduction rounds, each
// adding m n (m = t[i] np mod 2^64) to clear limb i. The Montgomery
// quotient M = sum m_i 2^(64 i) satisfies a b + M n = 0 mod 2^256 with
// 0 <= M < 2^256, so it is the unique quotient the 32-bit-word loop finds
// too, and T = (a b + M n) / 2^256 is the same number. T < 2^256 + n, so
// one subtraction of n when T reaches 2^256 leaves it below 2^256, which is
// exactly what the 32-bit loop does; the words are the same.
__attribute__((always_inline)) inline void mont_mul_limbs(u64 (&r)[4], const u64 (&a)[4], const u64 (&b)[4],
                                                          const u64 (&n)[4], u64 np) noexcept {
    u64 t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0, t5 = 0, t6 = 0, t7 = 0, c;
    c = 0; mac(t0, a[0], b[0], c); mac(t1, a[1], b[0], c); mac(t2, a[2], b[0], c); mac(t3, a[3], b[0], c); t4 = c;
    c = 0; mac(t1, a[0], b[1], c); mac(t2, a[1], b[1], c); mac(t3, a[2], b[1], c); mac(t4, a[3], b[1], c); t5 = c;
    c = 0; mac(t2, a[0], b[2], c); mac(t3, a[1], b[2], c); mac(t4, a[2], b[2], c); mac(t5, a[3], b[2], c); t6 = c;
    c = 0; mac(t3, a[0], b[3], c); mac(t4, a[1], b[3], c); mac(t5, a[2], b[3], c); mac(t6, a[3], b[3], c); t7 = c;

    // Round i adds its last carry at limb i + 4 together with the carry bit
    // k left there by round i - 1; the sum stays below 2^65.
    u64 k = 0, m;
    u128 s;
    m = t0 * np; c = 0; mac(t0, m, n[0], c); mac(t1, m, n[1], c); mac(t2, m, n[2], c); mac(t3, m, n[3], c);
    s = static_cast<u128>(t4) + c; t4 = static_cast<u64>(s); k = static_cast<u64>(s >> 64);
    m = t1 * np; c = 0; mac(t1, m, n[0], c); mac(t2, m, n[1], c); mac(t3, m, n[2], c); mac(t4, m, n[3], c);
    s = static_cast<u128>(t5) + c + k; t5 = static_cast<u64>(s); k = static_cast<u64>(s >> 64);
    m = t2 * np; c = 0; mac(t2, m, n[0], c); mac(t3, m, n[1], c); mac(t4, m, n[2], c); mac(t5, m, n[3], c);
    s = static_cast<u128>(t6) + c + k; t6 = static_cast<u64>(s); k = static_cast<u64>(s >> 64);
    m = t3 * np; c = 0; mac(t3, m, n[0], c); mac(t4, m, n[1], c); mac(t5, m, n[2], c); mac(t6, m, n[3], c);
    s = static_cast<u128>(t7) + c + k; t7 = static_cast<u64>(s); k = static_cast<u64>(s >> 64);

    if (k != 0) {  // T >= 2^256: subtract n once
        u64 br;
        s = static_cast<u128>(t4) - n[0]; t4 = static_cast<u64>(s); br = static_cast<u64>(s >> 64) & 1;
        s = static_cast<u128>(t5) - n[1] - br; t5 = static_cast<u64>(s); br = static_cast<u64>(s >> 64) & 1;
        s = static_cast<u128>(t6) - n[2] - br; t6 = static_cast<u64>(s); br = static_cast<u64>(s >> 64) & 1;
        t7 = t7 - n[3] - br;
    }
    r[0] = t4; r[1] = t5; r[2] = t6; r[3] = t7;
}

__attribute__((always_inline)) inline void mont_mul_body(int256* out, const int256* a, const int256* b,
                                                         const mont_modulus* m) noexcept {
    u64 A[4], B[4], N[4], T[4];
    load(A, a);
    load(B, b);
    load(N, &m->n);
    mont_mul_limbs(T, A, B, N, n_prime64(m, N[0]));
    store(out, T);
}

#if SULTRA_X86_ASM
// The shapes of modulus with a shorter reduction. Each round of Montgomery
// reduction adds m n (m = t0 np mod 2^64) to clear the low limb; when n is
// 2^255 + c or 2^256 - c with c < 2^64, m n is m c plus or minus shifted
// copies of m, so the round needs one multiplication instead of four. The
// numbers added are the same, so the words are the same.
enum class modulus_shape { generic, high_bit, near_power };

inline modulus_shape shape_of(const mont_modulus* m) noexcept {
    const u64 n1 = load_limb(&m->n, 1), n2 = load_limb(&m->n, 2), n3 = load_limb(&m->n, 3);
    if (n1 == 0 && n2 == 0 && n3 == 0x8000000000000000ull) return modulus_shape::high_bit;  // 2^255 + c
    if ((n1 & n2 & n3) == ~0ull) return modulus_shape::near_power;                         // 2^256 - c
    return modulus_shape::generic;
}

// Product: operand scanning with mulx and two carry chains (adcx on CF,
// adox on OF), so the low and high halves of each row add in parallel.
// Each round adds a b_i, then m n, clearing t0, and drops the zero limb;
// the limb roles rotate instead of moving. The last step subtracts n when
// the top limb is set, selected by cmov, and stores from the registers (a
// 16-byte reload of two 8-byte stores would stall store forwarding). At
// most thirteen registers, so that it also builds with a frame pointer:
// the output address waits in memory and takes a's register at the end.
//
// Square: the six cross products once, doubled, plus the four squares,
// then the four reduction rounds over the eight-limb product (separated
// operand scanning). Round i adds the carries of round i - 1 at limb i + 4
// and leaves its own in the limb it cleared.
//
// Both find the unique quotient M (a b + M n = 0 mod 2^256, M < 2^256) of
// the 32-bit-word loop, so T = (a b + M n) / 2^256 is the same number and
// the one conditional subtraction gives the same words.

void mont_mul_generic(int256* out, const int256* a, const int256* b, const mont_modulus* m) noexcept {
    const u64 np = n_prime64(m, load_limb(&m->n, 0));
    u64 t0, t1, t2, t3, t4, t5, lo, hi, z, dx;
    const void* pa = a->w;
    void* const pout = out->w;
    __asm__ volatile(
        "xorq %[t0], %[t0]\n\t"
        "xorq %[t1], %[t1]\n\t"
        "xorq %[t2], %[t2]\n\t"
        "xorq %[t3], %[t3]\n\t"
        "xorq %[t4], %[t4]\n\t"
        "xorq %[t5], %[t5]\n\t"
        "movq 0(%[b]), %%rdx\n\t"
        "xorq %[z], %[z]\n\t"
        "mulxq 0(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t0]\n\t"
        "adoxq %[hi], %[t1]\n\t"
        "mulxq 8(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t1]\n\t"
        "adoxq %[hi], %[t2]\n\t"
        "mulxq 16(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t2]\n\t"
        "adoxq %[hi], %[t3]\n\t"
        "mulxq 24(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "adcxq %[z], %[t4]\n\t"
        "adoxq %[z], %[t5]\n\t"
        "adcxq %[z], %[t5]\n\t"
        "movq %[t0], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "xorq %[z], %[z]\n\t"
        "mulxq 0(%[n]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t0]\n\t"
        "adoxq %[hi], %[t1]\n\t"
        "mulxq 8(%[n]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t1]\n\t"
        "adoxq %[hi], %[t2]\n\t"
        "mulxq 16(%[n]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t2]\n\t"
        "adoxq %[hi], %[t3]\n\t"
        "mulxq 24(%[n]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "adcxq %[z], %[t4]\n\t"
        "adoxq %[z], %[t5]\n\t"
        "adcxq %[z], %[t5]\n\t"
        "movq 8(%[b]), %%rdx\n\t"
        "xorq %[z], %[z]\n\t"
        "mulxq 0(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t1]\n\t"
        "adoxq %[hi], %[t2]\n\t"
        "mulxq 8(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t2]\n\t"
        "adoxq %[hi], %[t3]\n\t"
        "mulxq 16(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "mulxq 24(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t4]\n\t"
        "adoxq %[hi], %[t5]\n\t"
        "adcxq %[z], %[t5]\n\t"
        "adoxq %[z], %[t0]\n\t"
        "adcxq %[z], %[t0]\n\t"
        "movq %[t1], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "xorq %[z], %[z]\n\t"
        "mulxq 0(%[n]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t1]\n\t"
        "adoxq %[hi], %[t2]\n\t"
        "mulxq 8(%[n]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t2]\n\t"
        "adoxq %[hi], %[t3]\n\t"
        "mulxq 16(%[n]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "mulxq 24(%[n]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t4]\n\t"
        "adoxq %[hi], %[t5]\n\t"
        "adcxq %[z], %[t5]\n\t"
        "adoxq %[z], %[t0]\n\t"
        "adcxq %[z], %[t0]\n\t"
        "movq 16(%[b]), %%rdx\n\t"
        "xorq %[z], %[z]\n\t"
        "mulxq 0(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t2]\n\t"
        "adoxq %[hi], %[t3]\n\t"
        "mulxq 8(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "mulxq 16(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t4]\n\t"
        "adoxq %[hi], %[t5]\n\t"
        "mulxq 24(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t5]\n\t"
        "adoxq %[hi], %[t0]\n\t"
        "adcxq %[z], %[t0]\n\t"
        "adoxq %[z], %[t1]\n\t"
        "adcxq %[z], %[t1]\n\t"
        "movq %[t2], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "xorq %[z], %[z]\n\t"
        "mulxq 0(%[n]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t2]\n\t"
        "adoxq %[hi], %[t3]\n\t"
        "mulxq 8(%[n]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "mulxq 16(%[n]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t4]\n\t"
        "adoxq %[hi], %[t5]\n\t"
        "mulxq 24(%[n]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t5]\n\t"
        "adoxq %[hi], %[t0]\n\t"
        "adcxq %[z], %[t0]\n\t"
        "adoxq %[z], %[t1]\n\t"
        "adcxq %[z], %[t1]\n\t"
        "movq 24(%[b]), %%rdx\n\t"
        "xorq %[z], %[z]\n\t"
        "mulxq 0(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "mulxq 8(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t4]\n\t"
        "adoxq %[hi], %[t5]\n\t"
        "mulxq 16(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t5]\n\t"
        "adoxq %[hi], %[t0]\n\t"
        "mulxq 24(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t0]\n\t"
        "adoxq %[hi], %[t1]\n\t"
        "adcxq %[z], %[t1]\n\t"
        "adoxq %[z], %[t2]\n\t"
        "adcxq %[z], %[t2]\n\t"
        "movq %[t3], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "xorq %[z], %[z]\n\t"
        "mulxq 0(%[n]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "mulxq 8(%[n]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t4]\n\t"
        "adoxq %[hi], %[t5]\n\t"
        "mulxq 16(%[n]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t5]\n\t"
        "adoxq %[hi], %[t0]\n\t"
        "mulxq 24(%[n]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t0]\n\t"
        "adoxq %[hi], %[t1]\n\t"
        "adcxq %[z], %[t1]\n\t"
        "adoxq %[z], %[t2]\n\t"
        "adcxq %[z], %[t2]\n\t"
        "movq %[t4], %[lo]\n\t"
        "subq 0(%[n]), %[lo]\n\t"
        "movq %[t5], %[hi]\n\t"
        "sbbq 8(%[n]), %[hi]\n\t"
        "movq %[t0], %[z]\n\t"
        "sbbq 16(%[n]), %[z]\n\t"
        "movq %[t1], %%rdx\n\t"
        "sbbq 24(%[n]), %%rdx\n\t"
        "testq %[t2], %[t2]\n\t"
        "cmovnzq %[lo], %[t4]\n\t"
        "cmovnzq %[hi], %[t5]\n\t"
        "cmovnzq %[z], %[t0]\n\t"
        "cmovnzq %%rdx, %[t1]\n\t"
        "movq %[out], %[a]\n\t"
        "movq %[t4], 0(%[a])\n\t"
        "movq %[t5], 8(%[a])\n\t"
        "movq %[t0], 16(%[a])\n\t"
        "movq %[t1], 24(%[a])\n\t"
        : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), [t5] "=&r"(t5),
          [lo] "=&r"(lo), [hi] "=&r"(hi), [z] "=&r"(z), "=&d"(dx), [a] "+&r"(pa)
        : [b] "r"(b->w), [n] "r"(m->n.w), [np] "m"(np), [out] "m"(pout)
        : "cc", "memory");
    (void)t0, (void)t1, (void)t2, (void)t3, (void)t4, (void)t5, (void)lo, (void)hi, (void)z, (void)dx;
}

void mont_sqr_generic(const int256* a, int256* out, const mont_modulus* m) noexcept {
    const u64 np = n_prime64(m, load_limb(&m->n, 0));
    u64 t0, t1, t2, t3, t4, t5, t6, t7, lo, hi, z, dx;
    const void* pa = a->w;
    const void* const pn = m->n.w;
    void* const pout = out->w;
    __asm__ volatile(
        "movq 0(%[a]), %%rdx\n\t"
        "mulxq 8(%[a]), %[t1], %[t2]\n\t"
        "mulxq 16(%[a]), %[lo], %[t3]\n\t"
        "addq %[lo], %[t2]\n\t"
        "mulxq 24(%[a]), %[lo], %[t4]\n\t"
        "adcq %[lo], %[t3]\n\t"
        "movl $0, %k[z]\n\t"
        "adcq %[z], %[t4]\n\t"
        "movq 8(%[a]), %%rdx\n\t"
        "xorl %k[z], %k[z]\n\t"
        "mulxq 16(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "mulxq 24(%[a]), %[lo], %[t5]\n\t"
        "adcxq %[lo], %[t4]\n\t"
        "adoxq %[z], %[t5]\n\t"
        "adcxq %[z], %[t5]\n\t"
        "movq 16(%[a]), %%rdx\n\t"
        "mulxq 24(%[a]), %[lo], %[t6]\n\t"
        "addq %[lo], %[t5]\n\t"
        "adcq %[z], %[t6]\n\t"
        "xorl %k[t7], %k[t7]\n\t"
        "addq %[t1], %[t1]\n\t"
        "adcq %[t2], %[t2]\n\t"
        "adcq %[t3], %[t3]\n\t"
        "adcq %[t4], %[t4]\n\t"
        "adcq %[t5], %[t5]\n\t"
        "adcq %[t6], %[t6]\n\t"
        "adcq %[z], %[t7]\n\t"
        "movq 0(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[t0], %[hi]\n\t"
        "addq %[hi], %[t1]\n\t"
        "movq 8(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[lo], %[hi]\n\t"
        "adcq %[lo], %[t2]\n\t"
        "adcq %[hi], %[t3]\n\t"
        "movq 16(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[lo], %[hi]\n\t"
        "adcq %[lo], %[t4]\n\t"
        "adcq %[hi], %[t5]\n\t"
        "movq 24(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[lo], %[hi]\n\t"
        "adcq %[lo], %[t6]\n\t"
        "adcq %[hi], %[t7]\n\t"
        "movq %[pn], %[a]\n\t"
        "movq %[t0], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "xorl %k[z], %k[z]\n\t"
        "mulxq 0(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t0]\n\t"
        "adoxq %[hi], %[t1]\n\t"
        "mulxq 8(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t1]\n\t"
        "adoxq %[hi], %[t2]\n\t"
        "mulxq 16(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t2]\n\t"
        "adoxq %[hi], %[t3]\n\t"
        "mulxq 24(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "adcxq %[z], %[t4]\n\t"
        "adoxq %[z], %[t0]\n\t"
        "adcxq %[z], %[t0]\n\t"
        "movq %[t1], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "xorl %k[z], %k[z]\n\t"
        "mulxq 0(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t1]\n\t"
        "adoxq %[hi], %[t2]\n\t"
        "mulxq 8(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t2]\n\t"
        "adoxq %[hi], %[t3]\n\t"
        "mulxq 16(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "mulxq 24(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t4]\n\t"
        "adoxq %[hi], %[t5]\n\t"
        "adcxq %[t0], %[t5]\n\t"
        "adoxq %[z], %[t1]\n\t"
        "adcxq %[z], %[t1]\n\t"
        "movq %[t2], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "xorl %k[z], %k[z]\n\t"
        "mulxq 0(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t2]\n\t"
        "adoxq %[hi], %[t3]\n\t"
        "mulxq 8(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "mulxq 16(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t4]\n\t"
        "adoxq %[hi], %[t5]\n\t"
        "mulxq 24(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t5]\n\t"
        "adoxq %[hi], %[t6]\n\t"
        "adcxq %[t1], %[t6]\n\t"
        "adoxq %[z], %[t2]\n\t"
        "adcxq %[z], %[t2]\n\t"
        "movq %[t3], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "xorl %k[z], %k[z]\n\t"
        "mulxq 0(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "mulxq 8(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t4]\n\t"
        "adoxq %[hi], %[t5]\n\t"
        "mulxq 16(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t5]\n\t"
        "adoxq %[hi], %[t6]\n\t"
        "mulxq 24(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t6]\n\t"
        "adoxq %[hi], %[t7]\n\t"
        "adcxq %[t2], %[t7]\n\t"
        "adoxq %[z], %[t3]\n\t"
        "adcxq %[z], %[t3]\n\t"
        "movq %[t4], %[lo]\n\t"
        "subq 0(%[a]), %[lo]\n\t"
        "movq %[t5], %[hi]\n\t"
        "sbbq 8(%[a]), %[hi]\n\t"
        "movq %[t6], %[z]\n\t"
        "sbbq 16(%[a]), %[z]\n\t"
        "movq %[t7], %%rdx\n\t"
        "sbbq 24(%[a]), %%rdx\n\t"
        "testq %[t3], %[t3]\n\t"
        "cmovnzq %[lo], %[t4]\n\t"
        "cmovnzq %[hi], %[t5]\n\t"
        "cmovnzq %[z], %[t6]\n\t"
        "cmovnzq %%rdx, %[t7]\n\t"
        "movq %[out], %[t0]\n\t"
        "movq %[t4], 0(%[t0])\n\t"
        "movq %[t5], 8(%[t0])\n\t"
        "movq %[t6], 16(%[t0])\n\t"
        "movq %[t7], 24(%[t0])\n\t"
        : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), [t5] "=&r"(t5),
          [t6] "=&r"(t6), [t7] "=&r"(t7), [lo] "=&r"(lo), [hi] "=&r"(hi), [z] "=&r"(z), "=&d"(dx), [a] "+&r"(pa)
        : [pn] "m"(pn), [np] "m"(np), [out] "m"(pout)
        : "cc", "memory");
    (void)t0, (void)t1, (void)t2, (void)t3, (void)t4, (void)t5, (void)t6, (void)t7, (void)lo, (void)hi, (void)z,
        (void)dx;
}

void mont_mul_high_bit(int256* out, const int256* a, const int256* b, const mont_modulus* m) noexcept {
    const u64 np = n_prime64(m, load_limb(&m->n, 0));
    u64 t0, t1, t2, t3, t4, t5, lo, hi, z, dx;
    const void* pa = a->w;
    void* const pout = out->w;
    __asm__ volatile(
        "xorq %[t0], %[t0]\n\t"
        "xorq %[t1], %[t1]\n\t"
        "xorq %[t2], %[t2]\n\t"
        "xorq %[t3], %[t3]\n\t"
        "xorq %[t4], %[t4]\n\t"
        "xorq %[t5], %[t5]\n\t"
        "movq 0(%[b]), %%rdx\n\t"
        "xorq %[z], %[z]\n\t"
        "mulxq 0(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t0]\n\t"
        "adoxq %[hi], %[t1]\n\t"
        "mulxq 8(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t1]\n\t"
        "adoxq %[hi], %[t2]\n\t"
        "mulxq 16(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t2]\n\t"
        "adoxq %[hi], %[t3]\n\t"
        "mulxq 24(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "adcxq %[z], %[t4]\n\t"
        "adoxq %[z], %[t5]\n\t"
        "adcxq %[z], %[t5]\n\t"
        "movq %[t0], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "mulxq 0(%[n]), %[lo], %[hi]\n\t"
        "movq %%rdx, %[z]\n\t"
        "shlq $63, %[z]\n\t"
        "shrq $1, %%rdx\n\t"
        "addq %[lo], %[t0]\n\t"
        "adcq %[hi], %[t1]\n\t"
        "adcq $0, %[t2]\n\t"
        "adcq %[z], %[t3]\n\t"
        "adcq %%rdx, %[t4]\n\t"
        "adcq $0, %[t5]\n\t"
        "movq 8(%[b]), %%rdx\n\t"
        "xorq %[z], %[z]\n\t"
        "mulxq 0(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t1]\n\t"
        "adoxq %[hi], %[t2]\n\t"
        "mulxq 8(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t2]\n\t"
        "adoxq %[hi], %[t3]\n\t"
        "mulxq 16(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "mulxq 24(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t4]\n\t"
        "adoxq %[hi], %[t5]\n\t"
        "adcxq %[z], %[t5]\n\t"
        "adoxq %[z], %[t0]\n\t"
        "adcxq %[z], %[t0]\n\t"
        "movq %[t1], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "mulxq 0(%[n]), %[lo], %[hi]\n\t"
        "movq %%rdx, %[z]\n\t"
        "shlq $63, %[z]\n\t"
        "shrq $1, %%rdx\n\t"
        "addq %[lo], %[t1]\n\t"
        "adcq %[hi], %[t2]\n\t"
        "adcq $0, %[t3]\n\t"
        "adcq %[z], %[t4]\n\t"
        "adcq %%rdx, %[t5]\n\t"
        "adcq $0, %[t0]\n\t"
        "movq 16(%[b]), %%rdx\n\t"
        "xorq %[z], %[z]\n\t"
        "mulxq 0(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t2]\n\t"
        "adoxq %[hi], %[t3]\n\t"
        "mulxq 8(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "mulxq 16(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t4]\n\t"
        "adoxq %[hi], %[t5]\n\t"
        "mulxq 24(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t5]\n\t"
        "adoxq %[hi], %[t0]\n\t"
        "adcxq %[z], %[t0]\n\t"
        "adoxq %[z], %[t1]\n\t"
        "adcxq %[z], %[t1]\n\t"
        "movq %[t2], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "mulxq 0(%[n]), %[lo], %[hi]\n\t"
        "movq %%rdx, %[z]\n\t"
        "shlq $63, %[z]\n\t"
        "shrq $1, %%rdx\n\t"
        "addq %[lo], %[t2]\n\t"
        "adcq %[hi], %[t3]\n\t"
        "adcq $0, %[t4]\n\t"
        "adcq %[z], %[t5]\n\t"
        "adcq %%rdx, %[t0]\n\t"
        "adcq $0, %[t1]\n\t"
        "movq 24(%[b]), %%rdx\n\t"
        "xorq %[z], %[z]\n\t"
        "mulxq 0(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "mulxq 8(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t4]\n\t"
        "adoxq %[hi], %[t5]\n\t"
        "mulxq 16(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t5]\n\t"
        "adoxq %[hi], %[t0]\n\t"
        "mulxq 24(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t0]\n\t"
        "adoxq %[hi], %[t1]\n\t"
        "adcxq %[z], %[t1]\n\t"
        "adoxq %[z], %[t2]\n\t"
        "adcxq %[z], %[t2]\n\t"
        "movq %[t3], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "mulxq 0(%[n]), %[lo], %[hi]\n\t"
        "movq %%rdx, %[z]\n\t"
        "shlq $63, %[z]\n\t"
        "shrq $1, %%rdx\n\t"
        "addq %[lo], %[t3]\n\t"
        "adcq %[hi], %[t4]\n\t"
        "adcq $0, %[t5]\n\t"
        "adcq %[z], %[t0]\n\t"
        "adcq %%rdx, %[t1]\n\t"
        "adcq $0, %[t2]\n\t"
        "movq %[t4], %[lo]\n\t"
        "subq 0(%[n]), %[lo]\n\t"
        "movq %[t5], %[hi]\n\t"
        "sbbq 8(%[n]), %[hi]\n\t"
        "movq %[t0], %[z]\n\t"
        "sbbq 16(%[n]), %[z]\n\t"
        "movq %[t1], %%rdx\n\t"
        "sbbq 24(%[n]), %%rdx\n\t"
        "testq %[t2], %[t2]\n\t"
        "cmovnzq %[lo], %[t4]\n\t"
        "cmovnzq %[hi], %[t5]\n\t"
        "cmovnzq %[z], %[t0]\n\t"
        "cmovnzq %%rdx, %[t1]\n\t"
        "movq %[out], %[a]\n\t"
        "movq %[t4], 0(%[a])\n\t"
        "movq %[t5], 8(%[a])\n\t"
        "movq %[t0], 16(%[a])\n\t"
        "movq %[t1], 24(%[a])\n\t"
        : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), [t5] "=&r"(t5),
          [lo] "=&r"(lo), [hi] "=&r"(hi), [z] "=&r"(z), "=&d"(dx), [a] "+&r"(pa)
        : [b] "r"(b->w), [n] "r"(m->n.w), [np] "m"(np), [out] "m"(pout)
        : "cc", "memory");
    (void)t0, (void)t1, (void)t2, (void)t3, (void)t4, (void)t5, (void)lo, (void)hi, (void)z, (void)dx;
}

void mont_sqr_high_bit(const int256* a, int256* out, const mont_modulus* m) noexcept {
    const u64 np = n_prime64(m, load_limb(&m->n, 0));
    u64 t0, t1, t2, t3, t4, t5, t6, t7, lo, hi, z, dx;
    const void* pa = a->w;
    const void* const pn = m->n.w;
    void* const pout = out->w;
    __asm__ volatile(
        "movq 0(%[a]), %%rdx\n\t"
        "mulxq 8(%[a]), %[t1], %[t2]\n\t"
        "mulxq 16(%[a]), %[lo], %[t3]\n\t"
        "addq %[lo], %[t2]\n\t"
        "mulxq 24(%[a]), %[lo], %[t4]\n\t"
        "adcq %[lo], %[t3]\n\t"
        "movl $0, %k[z]\n\t"
        "adcq %[z], %[t4]\n\t"
        "movq 8(%[a]), %%rdx\n\t"
        "xorl %k[z], %k[z]\n\t"
        "mulxq 16(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "mulxq 24(%[a]), %[lo], %[t5]\n\t"
        "adcxq %[lo], %[t4]\n\t"
        "adoxq %[z], %[t5]\n\t"
        "adcxq %[z], %[t5]\n\t"
        "movq 16(%[a]), %%rdx\n\t"
        "mulxq 24(%[a]), %[lo], %[t6]\n\t"
        "addq %[lo], %[t5]\n\t"
        "adcq %[z], %[t6]\n\t"
        "xorl %k[t7], %k[t7]\n\t"
        "addq %[t1], %[t1]\n\t"
        "adcq %[t2], %[t2]\n\t"
        "adcq %[t3], %[t3]\n\t"
        "adcq %[t4], %[t4]\n\t"
        "adcq %[t5], %[t5]\n\t"
        "adcq %[t6], %[t6]\n\t"
        "adcq %[z], %[t7]\n\t"
        "movq 0(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[t0], %[hi]\n\t"
        "addq %[hi], %[t1]\n\t"
        "movq 8(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[lo], %[hi]\n\t"
        "adcq %[lo], %[t2]\n\t"
        "adcq %[hi], %[t3]\n\t"
        "movq 16(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[lo], %[hi]\n\t"
        "adcq %[lo], %[t4]\n\t"
        "adcq %[hi], %[t5]\n\t"
        "movq 24(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[lo], %[hi]\n\t"
        "adcq %[lo], %[t6]\n\t"
        "adcq %[hi], %[t7]\n\t"
        "movq %[pn], %[a]\n\t"
        "movq %[t0], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "mulxq 0(%[a]), %[lo], %[hi]\n\t"
        "movq %%rdx, %[z]\n\t"
        "shlq $63, %[z]\n\t"
        "shrq $1, %%rdx\n\t"
        "addq %[lo], %[t0]\n\t"
        "adcq %[hi], %[t1]\n\t"
        "adcq $0, %[t2]\n\t"
        "adcq %[z], %[t3]\n\t"
        "adcq %%rdx, %[t4]\n\t"
        "adcq $0, %[t0]\n\t"
        "movq %[t1], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "mulxq 0(%[a]), %[lo], %[hi]\n\t"
        "movq %%rdx, %[z]\n\t"
        "shlq $63, %[z]\n\t"
        "shrq $1, %%rdx\n\t"
        "addq %[t0], %%rdx\n\t"
        "addq %[lo], %[t1]\n\t"
        "adcq %[hi], %[t2]\n\t"
        "adcq $0, %[t3]\n\t"
        "adcq %[z], %[t4]\n\t"
        "adcq %%rdx, %[t5]\n\t"
        "adcq $0, %[t1]\n\t"
        "movq %[t2], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "mulxq 0(%[a]), %[lo], %[hi]\n\t"
        "movq %%rdx, %[z]\n\t"
        "shlq $63, %[z]\n\t"
        "shrq $1, %%rdx\n\t"
        "addq %[t1], %%rdx\n\t"
        "addq %[lo], %[t2]\n\t"
        "adcq %[hi], %[t3]\n\t"
        "adcq $0, %[t4]\n\t"
        "adcq %[z], %[t5]\n\t"
        "adcq %%rdx, %[t6]\n\t"
        "adcq $0, %[t2]\n\t"
        "movq %[t3], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "mulxq 0(%[a]), %[lo], %[hi]\n\t"
        "movq %%rdx, %[z]\n\t"
        "shlq $63, %[z]\n\t"
        "shrq $1, %%rdx\n\t"
        "addq %[t2], %%rdx\n\t"
        "addq %[lo], %[t3]\n\t"
        "adcq %[hi], %[t4]\n\t"
        "adcq $0, %[t5]\n\t"
        "adcq %[z], %[t6]\n\t"
        "adcq %%rdx, %[t7]\n\t"
        "adcq $0, %[t3]\n\t"
        "movq %[t4], %[lo]\n\t"
        "subq 0(%[a]), %[lo]\n\t"
        "movq %[t5], %[hi]\n\t"
        "sbbq 8(%[a]), %[hi]\n\t"
        "movq %[t6], %[z]\n\t"
        "sbbq 16(%[a]), %[z]\n\t"
        "movq %[t7], %%rdx\n\t"
        "sbbq 24(%[a]), %%rdx\n\t"
        "testq %[t3], %[t3]\n\t"
        "cmovnzq %[lo], %[t4]\n\t"
        "cmovnzq %[hi], %[t5]\n\t"
        "cmovnzq %[z], %[t6]\n\t"
        "cmovnzq %%rdx, %[t7]\n\t"
        "movq %[out], %[t0]\n\t"
        "movq %[t4], 0(%[t0])\n\t"
        "movq %[t5], 8(%[t0])\n\t"
        "movq %[t6], 16(%[t0])\n\t"
        "movq %[t7], 24(%[t0])\n\t"
        : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), [t5] "=&r"(t5),
          [t6] "=&r"(t6), [t7] "=&r"(t7), [lo] "=&r"(lo), [hi] "=&r"(hi), [z] "=&r"(z), "=&d"(dx), [a] "+&r"(pa)
        : [pn] "m"(pn), [np] "m"(np), [out] "m"(pout)
        : "cc", "memory");
    (void)t0, (void)t1, (void)t2, (void)t3, (void)t4, (void)t5, (void)t6, (void)t7, (void)lo, (void)hi, (void)z,
        (void)dx;
}

void mont_mul_near_power(int256* out, const int256* a, const int256* b, const mont_modulus* m) noexcept {
    const u64 np = n_prime64(m, load_limb(&m->n, 0));
    const u64 c = 0 - load_limb(&m->n, 0);  // n = 2^256 - c
    u64 t0, t1, t2, t3, t4, t5, lo, hi, z, dx;
    const void* pa = a->w;
    void* const pout = out->w;
    __asm__ volatile(
        "xorq %[t0], %[t0]\n\t"
        "xorq %[t1], %[t1]\n\t"
        "xorq %[t2], %[t2]\n\t"
        "xorq %[t3], %[t3]\n\t"
        "xorq %[t4], %[t4]\n\t"
        "xorq %[t5], %[t5]\n\t"
        "movq 0(%[b]), %%rdx\n\t"
        "xorq %[z], %[z]\n\t"
        "mulxq 0(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t0]\n\t"
        "adoxq %[hi], %[t1]\n\t"
        "mulxq 8(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t1]\n\t"
        "adoxq %[hi], %[t2]\n\t"
        "mulxq 16(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t2]\n\t"
        "adoxq %[hi], %[t3]\n\t"
        "mulxq 24(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "adcxq %[z], %[t4]\n\t"
        "adoxq %[z], %[t5]\n\t"
        "adcxq %[z], %[t5]\n\t"
        "movq %[t0], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "mulxq %[c], %[lo], %[hi]\n\t"
        "subq %[lo], %[t0]\n\t"
        "sbbq %[hi], %[t1]\n\t"
        "sbbq $0, %[t2]\n\t"
        "sbbq $0, %[t3]\n\t"
        "sbbq $0, %%rdx\n\t"
        "addq %%rdx, %[t4]\n\t"
        "adcq $0, %[t5]\n\t"
        "movq 8(%[b]), %%rdx\n\t"
        "xorq %[z], %[z]\n\t"
        "mulxq 0(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t1]\n\t"
        "adoxq %[hi], %[t2]\n\t"
        "mulxq 8(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t2]\n\t"
        "adoxq %[hi], %[t3]\n\t"
        "mulxq 16(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "mulxq 24(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t4]\n\t"
        "adoxq %[hi], %[t5]\n\t"
        "adcxq %[z], %[t5]\n\t"
        "adoxq %[z], %[t0]\n\t"
        "adcxq %[z], %[t0]\n\t"
        "movq %[t1], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "mulxq %[c], %[lo], %[hi]\n\t"
        "subq %[lo], %[t1]\n\t"
        "sbbq %[hi], %[t2]\n\t"
        "sbbq $0, %[t3]\n\t"
        "sbbq $0, %[t4]\n\t"
        "sbbq $0, %%rdx\n\t"
        "addq %%rdx, %[t5]\n\t"
        "adcq $0, %[t0]\n\t"
        "movq 16(%[b]), %%rdx\n\t"
        "xorq %[z], %[z]\n\t"
        "mulxq 0(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t2]\n\t"
        "adoxq %[hi], %[t3]\n\t"
        "mulxq 8(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "mulxq 16(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t4]\n\t"
        "adoxq %[hi], %[t5]\n\t"
        "mulxq 24(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t5]\n\t"
        "adoxq %[hi], %[t0]\n\t"
        "adcxq %[z], %[t0]\n\t"
        "adoxq %[z], %[t1]\n\t"
        "adcxq %[z], %[t1]\n\t"
        "movq %[t2], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "mulxq %[c], %[lo], %[hi]\n\t"
        "subq %[lo], %[t2]\n\t"
        "sbbq %[hi], %[t3]\n\t"
        "sbbq $0, %[t4]\n\t"
        "sbbq $0, %[t5]\n\t"
        "sbbq $0, %%rdx\n\t"
        "addq %%rdx, %[t0]\n\t"
        "adcq $0, %[t1]\n\t"
        "movq 24(%[b]), %%rdx\n\t"
        "xorq %[z], %[z]\n\t"
        "mulxq 0(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "mulxq 8(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t4]\n\t"
        "adoxq %[hi], %[t5]\n\t"
        "mulxq 16(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t5]\n\t"
        "adoxq %[hi], %[t0]\n\t"
        "mulxq 24(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t0]\n\t"
        "adoxq %[hi], %[t1]\n\t"
        "adcxq %[z], %[t1]\n\t"
        "adoxq %[z], %[t2]\n\t"
        "adcxq %[z], %[t2]\n\t"
        "movq %[t3], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "mulxq %[c], %[lo], %[hi]\n\t"
        "subq %[lo], %[t3]\n\t"
        "sbbq %[hi], %[t4]\n\t"
        "sbbq $0, %[t5]\n\t"
        "sbbq $0, %[t0]\n\t"
        "sbbq $0, %%rdx\n\t"
        "addq %%rdx, %[t1]\n\t"
        "adcq $0, %[t2]\n\t"
        "movq %[t4], %[lo]\n\t"
        "subq 0(%[n]), %[lo]\n\t"
        "movq %[t5], %[hi]\n\t"
        "sbbq 8(%[n]), %[hi]\n\t"
        "movq %[t0], %[z]\n\t"
        "sbbq 16(%[n]), %[z]\n\t"
        "movq %[t1], %%rdx\n\t"
        "sbbq 24(%[n]), %%rdx\n\t"
        "testq %[t2], %[t2]\n\t"
        "cmovnzq %[lo], %[t4]\n\t"
        "cmovnzq %[hi], %[t5]\n\t"
        "cmovnzq %[z], %[t0]\n\t"
        "cmovnzq %%rdx, %[t1]\n\t"
        "movq %[out], %[a]\n\t"
        "movq %[t4], 0(%[a])\n\t"
        "movq %[t5], 8(%[a])\n\t"
        "movq %[t0], 16(%[a])\n\t"
        "movq %[t1], 24(%[a])\n\t"
        : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), [t5] "=&r"(t5),
          [lo] "=&r"(lo), [hi] "=&r"(hi), [z] "=&r"(z), "=&d"(dx), [a] "+&r"(pa)
        : [b] "r"(b->w), [n] "r"(m->n.w), [np] "m"(np), [out] "m"(pout), [c] "m"(c)
        : "cc", "memory");
    (void)t0, (void)t1, (void)t2, (void)t3, (void)t4, (void)t5, (void)lo, (void)hi, (void)z, (void)dx;
}

void mont_sqr_near_power(const int256* a, int256* out, const mont_modulus* m) noexcept {
    const u64 np = n_prime64(m, load_limb(&m->n, 0));
    const u64 c = 0 - load_limb(&m->n, 0);  // n = 2^256 - c
    u64 t0, t1, t2, t3, t4, t5, t6, t7, lo, hi, z, dx;
    const void* pa = a->w;
    const void* const pn = m->n.w;
    void* const pout = out->w;
    __asm__ volatile(
        "movq 0(%[a]), %%rdx\n\t"
        "mulxq 8(%[a]), %[t1], %[t2]\n\t"
        "mulxq 16(%[a]), %[lo], %[t3]\n\t"
        "addq %[lo], %[t2]\n\t"
        "mulxq 24(%[a]), %[lo], %[t4]\n\t"
        "adcq %[lo], %[t3]\n\t"
        "movl $0, %k[z]\n\t"
        "adcq %[z], %[t4]\n\t"
        "movq 8(%[a]), %%rdx\n\t"
        "xorl %k[z], %k[z]\n\t"
        "mulxq 16(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "mulxq 24(%[a]), %[lo], %[t5]\n\t"
        "adcxq %[lo], %[t4]\n\t"
        "adoxq %[z], %[t5]\n\t"
        "adcxq %[z], %[t5]\n\t"
        "movq 16(%[a]), %%rdx\n\t"
        "mulxq 24(%[a]), %[lo], %[t6]\n\t"
        "addq %[lo], %[t5]\n\t"
        "adcq %[z], %[t6]\n\t"
        "xorl %k[t7], %k[t7]\n\t"
        "addq %[t1], %[t1]\n\t"
        "adcq %[t2], %[t2]\n\t"
        "adcq %[t3], %[t3]\n\t"
        "adcq %[t4], %[t4]\n\t"
        "adcq %[t5], %[t5]\n\t"
        "adcq %[t6], %[t6]\n\t"
        "adcq %[z], %[t7]\n\t"
        "movq 0(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[t0], %[hi]\n\t"
        "addq %[hi], %[t1]\n\t"
        "movq 8(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[lo], %[hi]\n\t"
        "adcq %[lo], %[t2]\n\t"
        "adcq %[hi], %[t3]\n\t"
        "movq 16(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[lo], %[hi]\n\t"
        "adcq %[lo], %[t4]\n\t"
        "adcq %[hi], %[t5]\n\t"
        "movq 24(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[lo], %[hi]\n\t"
        "adcq %[lo], %[t6]\n\t"
        "adcq %[hi], %[t7]\n\t"
        "movq %[pn], %[a]\n\t"
        "movq %[t0], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "mulxq %[c], %[lo], %[hi]\n\t"
        "subq %[lo], %[t0]\n\t"
        "sbbq %[hi], %[t1]\n\t"
        "sbbq $0, %[t2]\n\t"
        "sbbq $0, %[t3]\n\t"
        "sbbq $0, %%rdx\n\t"
        "addq %%rdx, %[t4]\n\t"
        "adcq $0, %[t0]\n\t"
        "movq %[t1], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "mulxq %[c], %[lo], %[hi]\n\t"
        "subq %[lo], %[t1]\n\t"
        "sbbq %[hi], %[t2]\n\t"
        "sbbq $0, %[t3]\n\t"
        "sbbq $0, %[t4]\n\t"
        "sbbq $0, %%rdx\n\t"
        "addq %%rdx, %[t5]\n\t"
        "adcq $0, %[t1]\n\t"
        "addq %[t0], %[t5]\n\t"
        "adcq $0, %[t1]\n\t"
        "movq %[t2], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "mulxq %[c], %[lo], %[hi]\n\t"
        "subq %[lo], %[t2]\n\t"
        "sbbq %[hi], %[t3]\n\t"
        "sbbq $0, %[t4]\n\t"
        "sbbq $0, %[t5]\n\t"
        "sbbq $0, %%rdx\n\t"
        "addq %%rdx, %[t6]\n\t"
        "adcq $0, %[t2]\n\t"
        "addq %[t1], %[t6]\n\t"
        "adcq $0, %[t2]\n\t"
        "movq %[t3], %%rdx\n\t"
        "imulq %[np], %%rdx\n\t"
        "mulxq %[c], %[lo], %[hi]\n\t"
        "subq %[lo], %[t3]\n\t"
        "sbbq %[hi], %[t4]\n\t"
        "sbbq $0, %[t5]\n\t"
        "sbbq $0, %[t6]\n\t"
        "sbbq $0, %%rdx\n\t"
        "addq %%rdx, %[t7]\n\t"
        "adcq $0, %[t3]\n\t"
        "addq %[t2], %[t7]\n\t"
        "adcq $0, %[t3]\n\t"
        "movq %[t4], %[lo]\n\t"
        "subq 0(%[a]), %[lo]\n\t"
        "movq %[t5], %[hi]\n\t"
        "sbbq 8(%[a]), %[hi]\n\t"
        "movq %[t6], %[z]\n\t"
        "sbbq 16(%[a]), %[z]\n\t"
        "movq %[t7], %%rdx\n\t"
        "sbbq 24(%[a]), %%rdx\n\t"
        "testq %[t3], %[t3]\n\t"
        "cmovnzq %[lo], %[t4]\n\t"
        "cmovnzq %[hi], %[t5]\n\t"
        "cmovnzq %[z], %[t6]\n\t"
        "cmovnzq %%rdx, %[t7]\n\t"
        "movq %[out], %[t0]\n\t"
        "movq %[t4], 0(%[t0])\n\t"
        "movq %[t5], 8(%[t0])\n\t"
        "movq %[t6], 16(%[t0])\n\t"
        "movq %[t7], 24(%[t0])\n\t"
        : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), [t5] "=&r"(t5),
          [t6] "=&r"(t6), [t7] "=&r"(t7), [lo] "=&r"(lo), [hi] "=&r"(hi), [z] "=&r"(z), "=&d"(dx), [a] "+&r"(pa)
        : [pn] "m"(pn), [np] "m"(np), [out] "m"(pout), [c] "m"(c)
        : "cc", "memory");
    (void)t0, (void)t1, (void)t2, (void)t3, (void)t4, (void)t5, (void)t6, (void)t7, (void)lo, (void)hi, (void)z,
        (void)dx;
}

void mont_mul_adx(int256* out, const int256* a, const int256* b, const mont_modulus* m) noexcept {
    switch (shape_of(m)) {
        case modulus_shape::high_bit: mont_mul_high_bit(out, a, b, m); return;
        case modulus_shape::near_power: mont_mul_near_power(out, a, b, m); return;
        case modulus_shape::generic: mont_mul_generic(out, a, b, m); return;
    }
}

void mont_sqr_adx(const int256* a, int256* out, const mont_modulus* m) noexcept {
    switch (shape_of(m)) {
        case modulus_shape::high_bit: mont_sqr_high_bit(a, out, m); return;
        case modulus_shape::near_power: mont_sqr_near_power(a, out, m); return;
        case modulus_shape::generic: mont_sqr_generic(a, out, m); return;
    }
}
#endif

void mont_mul_portable(int256* out, const int256* a, const int256* b, const mont_modulus* m) noexcept {
    mont_mul_body(out, a, b, m);
}

bool detect_adx() noexcept {
#if SULTRA_X86_ASM
    const sultra_cpu_features f = sultra_cpu_detect();
    return f.bmi2 && f.adx;
#else
    return false;
#endif
}

// The product code, chosen on first use and not at load (loading the
// library runs nothing of its own): 0 not chosen yet, 1 portable,
// 2 mulx/adcx/adox. Tests switch it to run the portable code too.
std::atomic<int> product_code{0};

[[gnu::noinline]] int choose_product_code() noexcept {
    int expected = 0;
    product_code.compare_exchange_strong(expected, detect_adx() ? 2 : 1, std::memory_order_relaxed);
    return product_code.load(std::memory_order_relaxed);
}

[[gnu::always_inline]] inline bool use_adx() noexcept {
    int code = product_code.load(std::memory_order_relaxed);
    if (code == 0) [[unlikely]]
        code = choose_product_code();
    return code == 2;
}

}  // namespace

bool mont_fast_path(bool enable) noexcept {
    const bool before = use_adx();
    product_code.store(enable && detect_adx() ? 2 : 1, std::memory_order_relaxed);
    return before;
}

void mont_mul(int256* out, const int256* a, const int256* b, const mont_modulus* m) noexcept {
#if SULTRA_X86_ASM
    if (use_adx()) {
        mont_mul_adx(out, a, b, m);
        return;
    }
#endif
    mont_mul_portable(out, a, b, m);
}

void mont_one(int256* out, const mont_modulus* m) noexcept {
    u64 borrow = 0;
    for (int i = 0; i < 8; ++i) {
        const u64 d = 0 - static_cast<u64>(m->n.w[i]) - borrow;
        out->w[i] = static_cast<u32>(d);
        borrow = (d >> 32) & 1;
    }
}

void mont_sqr(const int256* a, int256* out, const mont_modulus* m) noexcept {
#if SULTRA_X86_ASM
    if (use_adx()) {
        mont_sqr_adx(a, out, m);
        return;
    }
#endif
    mont_mul(out, a, a, m);
}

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
    } else {
        *out = *acc;
    }
    // The powers of an inverted Z give back the projective form of a point
    // made from a secret scalar; nothing of them stays on the stack.
    sultra_wipe_object(sq);
    sultra_wipe_object(powers);
    sultra_wipe_object(work);
}
