// Montgomery multiplication and squaring on x86-64 with mulx, adcx and adox
// (BMI2 and ADX), one form per shape of modulus.
//
// Product: operand scanning with two carry chains (adcx on CF, adox on OF),
// so the low and high halves of each row add in parallel. Each round adds
// a b_i, then m n, clearing t0, and drops the zero limb; the limb roles
// rotate instead of moving. At most thirteen registers, so that it also
// builds with a frame pointer: the output address waits in memory and takes
// a's register at the end.
//
// Square: the six cross products once, doubled, plus the four squares,
// then the four reduction rounds over the eight-limb product (separated
// operand scanning). Round i adds the carries of round i - 1 at limb i + 4
// and leaves its own in the limb it cleared.
//
// Reduction: each round adds m n (m = t0 np mod 2^64) to clear the low
// limb. When n is 2^255 + c or 2^256 - c with c < 2^64, m n is m c plus or
// minus shifted copies of m, so the round needs one multiplication instead
// of four. The numbers added are the same, so the words are the same.
//
// Every form finds the unique quotient M (a b + M n = 0 mod 2^256,
// M < 2^256) of the 32-bit-word loop, so T = (a b + M n) / 2^256 is the same
// number and the one conditional subtraction gives the same words.
//
// Constant time: the instructions and the addresses they touch (fixed
// offsets from a, b, n and out) are the same for every operand value; the
// only choice, of the form, is made on the modulus.
//
// Each asm statement is composed from the text pieces below; a piece names
// the limbs it works on, so one text serves every rotation of the roles.
#include "mont_x86.h"

#if SULTRA_X86_ASM

namespace {

using u64 = std::uint64_t;

#define MX_R(x) "%[" #x "]"

// Adds rdx times the four limbs at src into x0..x4: low halves on the CF
// chain into x0..x3, high halves on the OF chain into x1..x4. Clears z and
// both flags first; leaves both chains open.
#define MX_ROW(src, x0, x1, x2, x3, x4)           \
    "xorl %k[z], %k[z]\n\t"                      \
    "mulxq 0(" src "), %[lo], %[hi]\n\t"         \
    "adcxq %[lo], " MX_R(x0) "\n\t"              \
    "adoxq %[hi], " MX_R(x1) "\n\t"              \
    "mulxq 8(" src "), %[lo], %[hi]\n\t"         \
    "adcxq %[lo], " MX_R(x1) "\n\t"              \
    "adoxq %[hi], " MX_R(x2) "\n\t"              \
    "mulxq 16(" src "), %[lo], %[hi]\n\t"        \
    "adcxq %[lo], " MX_R(x2) "\n\t"              \
    "adoxq %[hi], " MX_R(x3) "\n\t"              \
    "mulxq 24(" src "), %[lo], %[hi]\n\t"        \
    "adcxq %[lo], " MX_R(x3) "\n\t"              \
    "adoxq %[hi], " MX_R(x4) "\n\t"

// rdx = x0 np mod 2^64, the multiple of n that clears x0.
#define MX_QUOTIENT(x0)                \
    "movq " MX_R(x0) ", %%rdx\n\t"     \
    "imulq %[np], %%rdx\n\t"

// Closes both chains of a product round into x4 and the sixth limb x5.
#define MX_MUL_CLOSE(x4, x5)             \
    "adcxq %[z], " MX_R(x4) "\n\t"       \
    "adoxq %[z], " MX_R(x5) "\n\t"       \
    "adcxq %[z], " MX_R(x5) "\n\t"

// Closes both chains of a squaring's reduction round: the carry c of the
// previous round (z in the first) goes into x4, the round's own carries
// into the limb x0 it cleared.
#define MX_SQR_CLOSE(c, x0, x4)          \
    "adcxq " MX_R(c) ", " MX_R(x4) "\n\t" \
    "adoxq %[z], " MX_R(x0) "\n\t"       \
    "adcxq %[z], " MX_R(x0) "\n\t"

// Product row: x0..x5 += a b_i, b_i at byte offset off of b.
#define MX_MUL_ROW(off, x0, x1, x2, x3, x4, x5) \
    "movq " off "(%[b]), %%rdx\n\t"             \
    MX_ROW("%[a]", x0, x1, x2, x3, x4)          \
    MX_MUL_CLOSE(x4, x5)

// Reduction round for n = 2^255 + c: m n = m c + m 2^255, the second term
// as (m << 63) at limb 3 and (m >> 1) at limb 4. pre runs once rdx holds
// m >> 1 (a squaring adds the previous round's carry there); the last
// carry goes into sink.
#define MX_HIGH_BIT_ROUND(n, x0, x1, x2, x3, x4, sink, pre) \
    MX_QUOTIENT(x0)                                         \
    "mulxq 0(" n "), %[lo], %[hi]\n\t"                      \
    "movq %%rdx, %[z]\n\t"                                  \
    "shlq $63, %[z]\n\t"                                    \
    "shrq $1, %%rdx\n\t"                                    \
    pre                                                     \
    "addq %[lo], " MX_R(x0) "\n\t"                          \
    "adcq %[hi], " MX_R(x1) "\n\t"                          \
    "adcq $0, " MX_R(x2) "\n\t"                             \
    "adcq %[z], " MX_R(x3) "\n\t"                           \
    "adcq %%rdx, " MX_R(x4) "\n\t"                          \
    "adcq $0, " MX_R(sink) "\n\t"

// Reduction round for n = 2^256 - c: m n = m 2^256 - m c, so m c is
// subtracted from x0..x3 and m, less the borrow, added at x4; the carry
// goes into sink, and post runs last (a squaring adds the previous round's
// carry there).
#define MX_NEAR_POWER_ROUND(x0, x1, x2, x3, x4, sink, post) \
    MX_QUOTIENT(x0)                                         \
    "mulxq %[c], %[lo], %[hi]\n\t"                          \
    "subq %[lo], " MX_R(x0) "\n\t"                          \
    "sbbq %[hi], " MX_R(x1) "\n\t"                          \
    "sbbq $0, " MX_R(x2) "\n\t"                             \
    "sbbq $0, " MX_R(x3) "\n\t"                             \
    "sbbq $0, %%rdx\n\t"                                    \
    "addq %%rdx, " MX_R(x4) "\n\t"                          \
    "adcq $0, " MX_R(sink) "\n\t"                           \
    post

// The pre and post pieces that carry a squaring round's carry c on.
#define MX_CARRY_TO_RDX(c) "addq " MX_R(c) ", %%rdx\n\t"
#define MX_CARRY_TO(c, x4, x0)           \
    "addq " MX_R(c) ", " MX_R(x4) "\n\t" \
    "adcq $0, " MX_R(x0) "\n\t"

// Reduction rounds of a product, one per shape; limbs x0..x5.
#define MX_GENERIC_MUL_ROUND(x0, x1, x2, x3, x4, x5) \
    MX_QUOTIENT(x0) MX_ROW("%[n]", x0, x1, x2, x3, x4) MX_MUL_CLOSE(x4, x5)
#define MX_HIGH_BIT_MUL_ROUND(x0, x1, x2, x3, x4, x5) MX_HIGH_BIT_ROUND("%[n]", x0, x1, x2, x3, x4, x5, "")
#define MX_NEAR_POWER_MUL_ROUND(x0, x1, x2, x3, x4, x5) MX_NEAR_POWER_ROUND(x0, x1, x2, x3, x4, x5, "")

// T (limbs x4..x7, and top, 0 or 1, standing for 2^256) less n when top is
// set: T - n is formed in lo, hi, z and rdx and taken by cmov, so no branch
// and no address depends on the value. Stored from the registers (a 16-byte
// reload of two 8-byte stores would stall store forwarding) through p,
// loaded from the saved output address.
#define MX_SUBTRACT_STORE(n, x4, x5, x6, x7, top, p) \
    "movq " MX_R(x4) ", %[lo]\n\t"                   \
    "subq 0(" n "), %[lo]\n\t"                       \
    "movq " MX_R(x5) ", %[hi]\n\t"                   \
    "sbbq 8(" n "), %[hi]\n\t"                       \
    "movq " MX_R(x6) ", %[z]\n\t"                    \
    "sbbq 16(" n "), %[z]\n\t"                       \
    "movq " MX_R(x7) ", %%rdx\n\t"                   \
    "sbbq 24(" n "), %%rdx\n\t"                      \
    "testq " MX_R(top) ", " MX_R(top) "\n\t"         \
    "cmovnzq %[lo], " MX_R(x4) "\n\t"                \
    "cmovnzq %[hi], " MX_R(x5) "\n\t"                \
    "cmovnzq %[z], " MX_R(x6) "\n\t"                 \
    "cmovnzq %%rdx, " MX_R(x7) "\n\t"                \
    "movq %[out], " MX_R(p) "\n\t"                   \
    "movq " MX_R(x4) ", 0(" MX_R(p) ")\n\t"          \
    "movq " MX_R(x5) ", 8(" MX_R(p) ")\n\t"          \
    "movq " MX_R(x6) ", 16(" MX_R(p) ")\n\t"         \
    "movq " MX_R(x7) ", 24(" MX_R(p) ")\n\t"

// The whole product with the given reduction round; the result ends in
// t4, t5, t0, t1 with the top bit in t2.
#define MX_MONT_MUL(ROUND)                                                   \
    "xorl %k[t0], %k[t0]\n\t"                                                \
    "xorl %k[t1], %k[t1]\n\t"                                                \
    "xorl %k[t2], %k[t2]\n\t"                                                \
    "xorl %k[t3], %k[t3]\n\t"                                                \
    "xorl %k[t4], %k[t4]\n\t"                                                \
    "xorl %k[t5], %k[t5]\n\t"                                                \
    MX_MUL_ROW("0", t0, t1, t2, t3, t4, t5) ROUND(t0, t1, t2, t3, t4, t5)    \
    MX_MUL_ROW("8", t1, t2, t3, t4, t5, t0) ROUND(t1, t2, t3, t4, t5, t0)    \
    MX_MUL_ROW("16", t2, t3, t4, t5, t0, t1) ROUND(t2, t3, t4, t5, t0, t1)   \
    MX_MUL_ROW("24", t3, t4, t5, t0, t1, t2) ROUND(t3, t4, t5, t0, t1, t2)   \
    MX_SUBTRACT_STORE("%[n]", t4, t5, t0, t1, t2, a)

// The square a^2 into t0..t7, then a's register takes n's address for the
// reduction rounds.
#define MX_SQR_PRODUCT                     \
    "movq 0(%[a]), %%rdx\n\t"              \
    "mulxq 8(%[a]), %[t1], %[t2]\n\t"      \
    "mulxq 16(%[a]), %[lo], %[t3]\n\t"     \
    "addq %[lo], %[t2]\n\t"                \
    "mulxq 24(%[a]), %[lo], %[t4]\n\t"     \
    "adcq %[lo], %[t3]\n\t"                \
    "movl $0, %k[z]\n\t"                   \
    "adcq %[z], %[t4]\n\t"                 \
    "movq 8(%[a]), %%rdx\n\t"              \
    "xorl %k[z], %k[z]\n\t"                \
    "mulxq 16(%[a]), %[lo], %[hi]\n\t"     \
    "adcxq %[lo], %[t3]\n\t"               \
    "adoxq %[hi], %[t4]\n\t"               \
    "mulxq 24(%[a]), %[lo], %[t5]\n\t"     \
    "adcxq %[lo], %[t4]\n\t"               \
    "adoxq %[z], %[t5]\n\t"                \
    "adcxq %[z], %[t5]\n\t"                \
    "movq 16(%[a]), %%rdx\n\t"             \
    "mulxq 24(%[a]), %[lo], %[t6]\n\t"     \
    "addq %[lo], %[t5]\n\t"                \
    "adcq %[z], %[t6]\n\t"                 \
    "xorl %k[t7], %k[t7]\n\t"              \
    "addq %[t1], %[t1]\n\t"                \
    "adcq %[t2], %[t2]\n\t"                \
    "adcq %[t3], %[t3]\n\t"                \
    "adcq %[t4], %[t4]\n\t"                \
    "adcq %[t5], %[t5]\n\t"                \
    "adcq %[t6], %[t6]\n\t"                \
    "adcq %[z], %[t7]\n\t"                 \
    "movq 0(%[a]), %%rdx\n\t"              \
    "mulxq %%rdx, %[t0], %[hi]\n\t"        \
    "addq %[hi], %[t1]\n\t"                \
    "movq 8(%[a]), %%rdx\n\t"              \
    "mulxq %%rdx, %[lo], %[hi]\n\t"        \
    "adcq %[lo], %[t2]\n\t"                \
    "adcq %[hi], %[t3]\n\t"                \
    "movq 16(%[a]), %%rdx\n\t"             \
    "mulxq %%rdx, %[lo], %[hi]\n\t"        \
    "adcq %[lo], %[t4]\n\t"                \
    "adcq %[hi], %[t5]\n\t"                \
    "movq 24(%[a]), %%rdx\n\t"             \
    "mulxq %%rdx, %[lo], %[hi]\n\t"        \
    "adcq %[lo], %[t6]\n\t"                \
    "adcq %[hi], %[t7]\n\t"                \
    "movq %[pn], %[a]\n\t"

// The square's reduction rounds, one per shape: round i works on limbs
// i..i+4, with c the limb holding round i - 1's carry (z in round 0).
#define MX_GENERIC_SQR_ROUND(c, x0, x1, x2, x3, x4) \
    MX_QUOTIENT(x0) MX_ROW("%[a]", x0, x1, x2, x3, x4) MX_SQR_CLOSE(c, x0, x4)
#define MX_HIGH_BIT_SQR_ROUND(c, x0, x1, x2, x3, x4) \
    MX_HIGH_BIT_ROUND("%[a]", x0, x1, x2, x3, x4, x0, MX_CARRY_TO_RDX(c))
#define MX_NEAR_POWER_SQR_ROUND(c, x0, x1, x2, x3, x4) \
    MX_NEAR_POWER_ROUND(x0, x1, x2, x3, x4, x0, MX_CARRY_TO(c, x4, x0))
// Round 0 has no carry to take: z (zero) stands for it in the generic form,
// the short forms leave the piece out.
#define MX_GENERIC_SQR_FIRST(x0, x1, x2, x3, x4) MX_GENERIC_SQR_ROUND(z, x0, x1, x2, x3, x4)
#define MX_HIGH_BIT_SQR_FIRST(x0, x1, x2, x3, x4) MX_HIGH_BIT_ROUND("%[a]", x0, x1, x2, x3, x4, x0, "")
#define MX_NEAR_POWER_SQR_FIRST(x0, x1, x2, x3, x4) MX_NEAR_POWER_ROUND(x0, x1, x2, x3, x4, x0, "")

// The whole square with the given first and later reduction rounds; the
// result ends in t4..t7 with the top bit in t3.
#define MX_MONT_SQR(FIRST, ROUND)                                 \
    MX_SQR_PRODUCT                                                \
    FIRST(t0, t1, t2, t3, t4)                                     \
    ROUND(t0, t1, t2, t3, t4, t5)                                 \
    ROUND(t1, t2, t3, t4, t5, t6)                                 \
    ROUND(t2, t3, t4, t5, t6, t7)                                 \
    MX_SUBTRACT_STORE("%[a]", t4, t5, t6, t7, t3, t0)

// Operands: the limbs and scratch registers as outputs (never read after),
// a's address in a register that the code reuses, the rest in registers or
// memory as the register count allows.
#define MX_MUL_OUTPUTS                                                                                  \
    [t0] "=&r"(s.t0), [t1] "=&r"(s.t1), [t2] "=&r"(s.t2), [t3] "=&r"(s.t3), [t4] "=&r"(s.t4),          \
        [t5] "=&r"(s.t5), [lo] "=&r"(s.lo), [hi] "=&r"(s.hi), [z] "=&r"(s.z), "=&d"(s.dx), [a] "+&r"(pa)
#define MX_MUL_INPUTS [b] "r"(b->w), [n] "r"(m->n.w), [np] "m"(np), [out] "m"(pout)
#define MX_SQR_OUTPUTS                                                                                  \
    [t0] "=&r"(s.t0), [t1] "=&r"(s.t1), [t2] "=&r"(s.t2), [t3] "=&r"(s.t3), [t4] "=&r"(s.t4),          \
        [t5] "=&r"(s.t5), [t6] "=&r"(s.t6), [t7] "=&r"(s.t7), [lo] "=&r"(s.lo), [hi] "=&r"(s.hi),       \
        [z] "=&r"(s.z), "=&d"(s.dx), [a] "+&r"(pa)
#define MX_SQR_INPUTS [pn] "m"(pn), [np] "m"(np), [out] "m"(pout)

// The registers each statement takes, none of them read afterwards.
struct mul_scratch {
    u64 t0, t1, t2, t3, t4, t5, lo, hi, z, dx;
};
struct sqr_scratch {
    u64 t0, t1, t2, t3, t4, t5, t6, t7, lo, hi, z, dx;
};

enum class modulus_shape { generic, high_bit, near_power };

inline modulus_shape shape_of(const mont_modulus* m) noexcept {
    const u64 n1 = mont_load_limb(&m->n, 1), n2 = mont_load_limb(&m->n, 2), n3 = mont_load_limb(&m->n, 3);
    if (n1 == 0 && n2 == 0 && n3 == 0x8000000000000000ull) return modulus_shape::high_bit;  // 2^255 + c
    if ((n1 & n2 & n3) == ~0ull) return modulus_shape::near_power;                         // 2^256 - c
    return modulus_shape::generic;
}

[[gnu::always_inline]] inline void mul_generic(int256* out, const int256* a, const int256* b,
                                               const mont_modulus* m) noexcept {
    const u64 np = mont_n_prime64(m);
    mul_scratch s;
    const void* pa = a->w;
    void* const pout = out->w;
    __asm__ volatile(MX_MONT_MUL(MX_GENERIC_MUL_ROUND) : MX_MUL_OUTPUTS : MX_MUL_INPUTS : "cc", "memory");
}

[[gnu::always_inline]] inline void mul_high_bit(int256* out, const int256* a, const int256* b,
                                                const mont_modulus* m) noexcept {
    const u64 np = mont_n_prime64(m);
    mul_scratch s;
    const void* pa = a->w;
    void* const pout = out->w;
    __asm__ volatile(MX_MONT_MUL(MX_HIGH_BIT_MUL_ROUND) : MX_MUL_OUTPUTS : MX_MUL_INPUTS : "cc", "memory");
}

[[gnu::always_inline]] inline void mul_near_power(int256* out, const int256* a, const int256* b,
                                                  const mont_modulus* m) noexcept {
    const u64 np = mont_n_prime64(m);
    const u64 c = 0 - mont_load_limb(&m->n, 0);  // n = 2^256 - c
    mul_scratch s;
    const void* pa = a->w;
    void* const pout = out->w;
    __asm__ volatile(MX_MONT_MUL(MX_NEAR_POWER_MUL_ROUND)
                     : MX_MUL_OUTPUTS
                     : MX_MUL_INPUTS, [c] "m"(c)
                     : "cc", "memory");
}

[[gnu::always_inline]] inline void sqr_generic(const int256* a, int256* out, const mont_modulus* m) noexcept {
    const u64 np = mont_n_prime64(m);
    sqr_scratch s;
    const void* pa = a->w;
    const void* const pn = m->n.w;
    void* const pout = out->w;
    __asm__ volatile(MX_MONT_SQR(MX_GENERIC_SQR_FIRST, MX_GENERIC_SQR_ROUND)
                     : MX_SQR_OUTPUTS
                     : MX_SQR_INPUTS
                     : "cc", "memory");
}

[[gnu::always_inline]] inline void sqr_high_bit(const int256* a, int256* out, const mont_modulus* m) noexcept {
    const u64 np = mont_n_prime64(m);
    sqr_scratch s;
    const void* pa = a->w;
    const void* const pn = m->n.w;
    void* const pout = out->w;
    __asm__ volatile(MX_MONT_SQR(MX_HIGH_BIT_SQR_FIRST, MX_HIGH_BIT_SQR_ROUND)
                     : MX_SQR_OUTPUTS
                     : MX_SQR_INPUTS
                     : "cc", "memory");
}

[[gnu::always_inline]] inline void sqr_near_power(const int256* a, int256* out, const mont_modulus* m) noexcept {
    const u64 np = mont_n_prime64(m);
    const u64 c = 0 - mont_load_limb(&m->n, 0);  // n = 2^256 - c
    sqr_scratch s;
    const void* pa = a->w;
    const void* const pn = m->n.w;
    void* const pout = out->w;
    __asm__ volatile(MX_MONT_SQR(MX_NEAR_POWER_SQR_FIRST, MX_NEAR_POWER_SQR_ROUND)
                     : MX_SQR_OUTPUTS
                     : MX_SQR_INPUTS, [c] "m"(c)
                     : "cc", "memory");
}

}  // namespace

void mont_mul_adx(int256* out, const int256* a, const int256* b, const mont_modulus* m) noexcept {
    switch (shape_of(m)) {
        case modulus_shape::high_bit: mul_high_bit(out, a, b, m); return;
        case modulus_shape::near_power: mul_near_power(out, a, b, m); return;
        case modulus_shape::generic: mul_generic(out, a, b, m); return;
    }
}

void mont_sqr_adx(const int256* a, int256* out, const mont_modulus* m) noexcept {
    switch (shape_of(m)) {
        case modulus_shape::high_bit: sqr_high_bit(a, out, m); return;
        case modulus_shape::near_power: sqr_near_power(a, out, m); return;
        case modulus_shape::generic: sqr_generic(a, out, m); return;
    }
}

#endif
