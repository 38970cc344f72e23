// Differential target for the 256-bit and Montgomery arithmetic: every
// exported function of int256.h and mont.h against the slow reference, word
// for word (lazy results included), over moduli of each shape the fast code
// tells apart, with operands and operations taken from the input. Every
// Montgomery operation runs on the mulx/adx code and on the portable code.
//
// Input: a modulus kind byte and its parameters, then operations, each an
// opcode byte followed by what it reads. Bytes past the end read as zero.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bignum_reference.h"
#include "int256.h"
#include "mont.h"

namespace {

using ref::u32;
using ref::u64;

struct Reader {
    const std::uint8_t* p;
    std::size_t left;

    std::uint8_t byte() {
        if (left == 0) return 0;
        --left;
        return *p++;
    }
    u32 word() {
        u32 v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | byte();
        return v;
    }
    u64 dword() { return u64{word()} << 32 | word(); }
    // 32 bytes, most significant first.
    int256 value() {
        int256 x{};
        for (int i = 7; i >= 0; --i) x.w[i] = word();
        return x;
    }
};

int256 from_u64(u64 v) {
    int256 x{};
    x.w[0] = static_cast<u32>(v);
    x.w[1] = static_cast<u32>(v >> 32);
    return x;
}

int256 plus(int256 a, const int256& b) {
    u64 c = 0;
    for (int i = 0; i < 8; ++i) {
        const u64 s = u64{a.w[i]} + b.w[i] + c;
        a.w[i] = static_cast<u32>(s);
        c = s >> 32;
    }
    return a;
}

int256 minus(int256 a, const int256& b) {
    ref::sub(a, b);
    return a;
}

// ---- What is being checked, for the report on a failure.

const int256* g_n = nullptr;
const char* g_path = "";

[[noreturn]] void fail(const char* what, const int256& got, const int256& want,
                       std::initializer_list<const int256*> operands) {
    std::fprintf(stderr, "bignum: %s differs (%s)\n  n    %s\n", what, g_path, ref::to_hex(*g_n).c_str());
    int i = 0;
    for (const int256* x : operands) std::fprintf(stderr, "  op%d  %s\n", i++, ref::to_hex(*x).c_str());
    std::fprintf(stderr, "  got  %s\n  want %s\n", ref::to_hex(got).c_str(), ref::to_hex(want).c_str());
    std::abort();
}

void expect(const char* what, const int256& got, const int256& want,
            std::initializer_list<const int256*> operands) {
    if (!ref::eq(got, want)) fail(what, got, want, operands);
}

[[noreturn]] void fail_msg(const char* what) {
    std::fprintf(stderr, "bignum: %s (%s)\n  n    %s\n", what, g_path, g_n ? ref::to_hex(*g_n).c_str() : "-");
    std::abort();
}

// A value between guard words, 4 bytes off 8-byte alignment, so that a
// store past the value (which the sanitizers cannot see inside inline
// assembly) or a limb access that assumes alignment shows.
constexpr u32 GUARD = 0xA5C3E1F7u;
struct alignas(8) Slot {
    u32 pad;
    u32 below[8];
    int256 v;
    u32 above[8];

    explicit Slot(const int256& x) : pad(0) {
        for (int i = 0; i < 8; ++i) below[i] = above[i] = GUARD;
        v = x;
    }
    Slot() : Slot(int256{{0x5A5A5A5Au, 0x5A5A5A5Au, 0x5A5A5A5Au, 0x5A5A5A5Au, 0x5A5A5A5Au, 0x5A5A5A5Au,
                          0x5A5A5A5Au, 0x5A5A5A5Au}}) {}
    void check(const char* what) const {
        for (int i = 0; i < 8; ++i)
            if (below[i] != GUARD || above[i] != GUARD) {
                std::fprintf(stderr, "bignum: %s wrote outside its output\n", what);
                fail_msg("guard words changed");
            }
    }
};

// ---- Moduli.

struct Known {
    const char* hex;
    bool prime;
};

// The curves' moduli, primes next to the shape boundaries, the ends of the
// two short-reduction shapes (2^255 + c, 2^256 - c with c < 2^64) and
// their neighbours just outside them.
const Known KNOWN[] = {
    {"8000000000000000000000000000000000000000000000000000000000000431", true},   // example p
    {"8000000000000000000000000000000150FE8A1892976154C59CFC193ACCF5B3", true},   // example q
    {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFD97", true},   // CryptoPro-A p
    {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF6C611070995AD10045841B09B761B893", true},   // CryptoPro-A q
    {"8000000000000000000000000000000000000000000000000000000000000C99", true},   // CryptoPro-B p
    {"800000000000000000000000000000015F700CFFF1A624E5E497161BCC8A198F", true},   // CryptoPro-B q
    {"9B9F605F5A858107AB1EC85E6B41C8AACF846E86789051D37998F7B9022D759B", true},   // CryptoPro-C p
    {"9B9F605F5A858107AB1EC85E6B41C8AA582CA3511EDDFB74F02F3A6598980BB9", true},   // CryptoPro-C q
    {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF43", true},   // 2^256 - 189
    {"800000000000000000000000000000000000000000000000000000000000005F", true},   // 2^255 + 95
    {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0000000000000065", true},   // 2^256 - 2^64 + 101
    {"800000000000000000000000000000000000000000000000FFFFFFFFFFFFFF87", true},   // 2^255 + 2^64 - 121
    {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", false},  // 2^256 - 1
    {"8000000000000000000000000000000000000000000000000000000000000001", false},  // 2^255 + 1
    {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0000000000000001", false},
    {"800000000000000000000000000000000000000000000000FFFFFFFFFFFFFFFF", false},
    {"8000000000000000000000000000000000000000000000010000000000000001", false},
    {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFFFFFFFFFFFF", false},
    {"8000000000000001000000000000000000000000000000000000000000000001", false},
    {"FFFFFFFFFFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", false},
    {"8000000000000000000000000000000100000000000000000000000000000001", false},
    {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000000000000000000000000001", false},
};
constexpr int KNOWN_COUNT = sizeof KNOWN / sizeof KNOWN[0];

int256 known_value(int i) {
    static int256 values[KNOWN_COUNT];
    static bool ready = false;
    if (!ready) {
        for (int k = 0; k < KNOWN_COUNT; ++k) values[k] = ref::from_hex(KNOWN[k].hex);
        ready = true;
    }
    return values[i];
}

// Every kind ends odd and above 2^255, the library's contract.
int256 read_modulus(Reader& in, bool& prime) {
    prime = false;
    int256 n{};
    switch (in.byte() % 6) {
        case 0: {
            const int i = in.byte() % KNOWN_COUNT;
            prime = KNOWN[i].prime;
            return known_value(i);
        }
        case 1:  // arbitrary
            n = in.value();
            break;
        case 2:  // 2^256 - c, c < 2^64
            n = minus(INT256_ZERO, from_u64(in.dword() | 1));
            break;
        case 3:  // 2^255 + c, c < 2^64
            n = from_u64(in.dword());
            break;
        case 4: {  // runs of zero, all-ones and other fixed words
            for (int i = 0; i < 8; ++i) {
                const std::uint8_t sel = in.byte();
                switch (sel % 6) {
                    case 0: n.w[i] = 0; break;
                    case 1: n.w[i] = 0xFFFFFFFFu; break;
                    case 2: n.w[i] = 0x80000000u; break;
                    case 3: n.w[i] = 1; break;
                    case 4: n.w[i] = 0xFFFFFFFEu; break;
                    default: n.w[i] = in.word(); break;
                }
            }
            break;
        }
        default: {  // 2^256 - c or 2^255 + c with c < 2^128: past the short shapes
            int256 c{};
            c.w[3] = in.word();
            c.w[2] = in.word();
            c.w[1] = in.word();
            c.w[0] = in.word() | 1;
            n = (in.byte() & 1) ? minus(INT256_ZERO, c) : c;
            break;
        }
    }
    n.w[7] |= 0x80000000u;
    n.w[0] |= 1;
    return n;
}

// ---- Reference definitions the library's functions are checked against.

int256 ref_one(const int256& n) { return minus(INT256_ZERO, n); }

// Sliding windows from the bottom: a window opens at a set bit and takes w
// bits (those past bit 255 are zero); its digit is (value + 1) / 2.
void ref_recode(const int256& k, std::uint8_t digits[256], int w) {
    std::memset(digits, 0, 256);
    auto bit = [&](int t) { return t < 256 ? (k.w[t / 32] >> (t % 32)) & 1u : 0u; };
    for (int t = 0; t < 256;) {
        if (!bit(t)) {
            ++t;
            continue;
        }
        u32 v = 0;
        for (int j = 0; j < w; ++j) v |= bit(t + j) << j;
        digits[t] = static_cast<std::uint8_t>((v + 1) / 2);
        t += w;
    }
}

// The width-5 sliding-window exponentiation over the 32-bit loop: table of
// odd powers x, x^3, ..., x^31, then from the top digit down a product per
// digit and a square per bit.
int256 ref_exp_window(const int256& base, const int256& e, const int256& n, u32 np) {
    int256 pw[16];
    const int256 sq = ref::cios32(base, base, n, np);
    pw[0] = base;
    for (int j = 1; j < 16; ++j) pw[j] = ref::cios32(pw[j - 1], sq, n, np);
    std::uint8_t digits[256];
    ref_recode(e, digits, 5);
    bool have = false;
    int256 acc{};
    for (int t = 255; t >= 0; --t) {
        if (digits[t] != 0) {
            acc = have ? ref::cios32(acc, pw[digits[t] - 1], n, np) : pw[digits[t] - 1];
            have = true;
        }
        if (t > 0 && have) acc = ref::cios32(acc, acc, n, np);
    }
    return have ? acc : ref_one(n);
}

// base^e R^(1-e) by square-and-multiply: the value, reached another way.
int256 ref_exp_binary(const int256& base, const int256& e, const int256& n, u32 np) {
    int256 r = ref_one(n);
    for (int bit = 255; bit >= 0; --bit) {
        r = ref::cios32(r, r, n, np);
        if ((e.w[bit / 32] >> (bit % 32)) & 1) r = ref::cios32(r, base, n, np);
    }
    return r;
}

// ---- Operands.

struct Pool {
    int256 v[16];
    int count = 0;
    int next = 0;
    void push(const int256& x) {
        v[next] = x;
        next = (next + 1) % 16;
        if (count < 16) ++count;
    }
};

// Any value below 2^256, shaped from the input: raw, reduced, near n, near
// 2^256, small, word patterns, or an earlier result (a lazy residue).
int256 read_operand(Reader& in, const int256& n, const Pool& pool) {
    const std::uint8_t kind = in.byte();
    switch (kind % 10) {
        case 0: return in.value();
        case 1: return ref::mod(in.value(), n);
        case 2: return plus(n, from_u64(in.word()));
        case 3: return minus(n, from_u64(in.word()));
        case 4: return from_u64(in.word());
        case 5: return minus(INT256_ZERO, from_u64(in.word()));
        case 6: return pool.count ? pool.v[in.byte() % pool.count] : n;
        case 7: {
            int256 x{};
            const u32 sel = in.word();
            for (int i = 0; i < 8; ++i) {
                switch ((sel >> (2 * i)) & 3) {
                    case 0: x.w[i] = 0; break;
                    case 1: x.w[i] = 0xFFFFFFFFu; break;
                    case 2: x.w[i] = n.w[i]; break;
                    default: x.w[i] = in.word(); break;
                }
            }
            return x;
        }
        case 8: {  // the other representative of a reduced value, where it exists
            const int256 x = ref::mod(in.value(), n);
            const int256 y = plus(x, n);
            return ref::cmp(y, x) > 0 ? y : x;
        }
        default: {  // x + 2^256 - n: a reduced value's lazy twin or wrap, near the top
            const int256 x = from_u64(in.dword());
            return plus(x, ref_one(n));
        }
    }
}

// ---- Checks, each on both multiplication codes where it matters.

struct Ctx {
    mont_modulus m;
    bool prime;
    int exps = 0;
};

// Each check runs both codes; it starts with the one in use and ends on the
// other, so that a check switches once (enabling the fast code asks the
// processor for its features, which is slow).
bool g_fast = true;

struct Paths {
    bool order[2];
    const bool* begin() const { return order; }
    const bool* end() const { return order + 2; }
};

Paths paths() { return Paths{{g_fast, !g_fast}}; }

void use_path(bool fast) {
    if (fast != g_fast) mont_fast_path(fast);
    g_fast = fast;
    g_path = fast ? "fast path where available" : "portable path";
}

// The reference cross-checks (the reference against a slower definition)
// run for the first operation of each kind in an input.
unsigned g_cross_checked = 0;

bool cross_check(int kind) {
    const unsigned bit = 1u << kind;
    if ((g_cross_checked & bit) != 0) return false;
    g_cross_checked |= bit;
    return true;
}

void check_constants(Ctx& c) {
    const int256& n = c.m.n;
    if (static_cast<u32>(n.w[0] * c.m.n_prime) != 0xFFFFFFFFu) fail_msg("mont_n_prime: n * n' != -1 mod 2^32");
    expect("mont_r2", c.m.r2, ref::times_r(ref::times_r(INT256_ONE, n), n), {});
    Slot one;
    mont_one(&one.v, &c.m);
    one.check("mont_one");
    expect("mont_one", one.v, ref_one(n), {});
    for (const bool fast : paths()) {
        use_path(fast);
        Slot from;
        mont_from(&from.v, &c.m.r2, &c.m);
        from.check("mont_from");
        expect("mont_from(r2) vs mont_one", from.v, one.v, {&c.m.r2});
    }
}

int256 check_mul(const Ctx& c, const int256& a, const int256& b) {
    const int256 want = ref::cios32(a, b, c.m.n, c.m.n_prime);
    if (cross_check(0))
        expect("reference product mod n", ref::times_r(want, c.m.n), ref::mul_mod(a, b, c.m.n), {&a, &b});
    for (const bool fast : paths()) {
        use_path(fast);
        const Slot sa(a), sb(b);
        Slot out;
        mont_mul(&out.v, &sa.v, &sb.v, &c.m);
        out.check("mont_mul");
        expect("mont_mul", out.v, want, {&a, &b});
    }
    return want;
}

int256 check_sqr(const Ctx& c, const int256& a) {
    const int256 want = ref::cios32(a, a, c.m.n, c.m.n_prime);
    for (const bool fast : paths()) {
        use_path(fast);
        const Slot sa(a);
        Slot out, same;
        mont_sqr(&sa.v, &out.v, &c.m);
        out.check("mont_sqr");
        expect("mont_sqr", out.v, want, {&a});
        mont_mul(&same.v, &sa.v, &sa.v, &c.m);  // one pointer for both factors
        same.check("mont_mul(a, a)");
        expect("mont_mul(a, a)", same.v, want, {&a});
    }
    return want;
}

int256 check_from(const Ctx& c, const int256& a) {
    const int256 want = ref::cios32(a, INT256_ONE, c.m.n, c.m.n_prime);
    if (cross_check(1)) expect("reference from mod n", ref::times_r(want, c.m.n), ref::mod(a, c.m.n), {&a});
    for (const bool fast : paths()) {
        use_path(fast);
        const Slot sa(a);
        Slot out;
        mont_from(&out.v, &sa.v, &c.m);
        out.check("mont_from");
        expect("mont_from", out.v, want, {&a});
    }
    return want;
}

// The reference power of the last few (n, base, e): mutations elsewhere in
// an input keep them, and each costs hundreds of reference products.
struct CachedPower {
    bool used = false;
    int256 n, base, e, value;
};

constexpr int POWER_CACHE = 8;

int256 reference_power(const Ctx& c, const int256& base, const int256& e) {
    static CachedPower cache[POWER_CACHE];
    static int next = 0;
    for (const auto& entry : cache)
        if (entry.used && ref::eq(entry.n, c.m.n) && ref::eq(entry.base, base) && ref::eq(entry.e, e))
            return entry.value;
    const int256 want = ref_exp_window(base, e, c.m.n, c.m.n_prime);
    if (cross_check(2)) {
        const int256 other = ref_exp_binary(base, e, c.m.n, c.m.n_prime);
        expect("reference window vs square-and-multiply mod n", ref::mod(want, c.m.n), ref::mod(other, c.m.n),
               {&base, &e});
    }
    CachedPower& entry = cache[next];
    next = (next + 1) % POWER_CACHE;
    entry = CachedPower{true, c.m.n, base, e, want};
    return want;
}

int256 check_exp(const Ctx& c, const int256& base, const int256& e) {
    const int256 want = reference_power(c, base, e);
    for (const bool fast : paths()) {
        use_path(fast);
        const Slot sb(base), se(e);
        Slot out;
        mont_exp(&sb.v, &se.v, &out.v, &c.m);
        out.check("mont_exp");
        expect("mont_exp", out.v, want, {&base, &e});
    }
    return want;
}

// The inverse by exponent n - 2; for a prime n its product with the base
// is the representative of 1 (of 0 for a base that is 0 mod n).
int256 check_inverse(const Ctx& c, const int256& base) {
    const int256 e = minus(c.m.n, INT256_TWO);
    const int256 inv = check_exp(c, base, e);
    if (c.prime) {
        const int256 product = ref::mod(ref::cios32(base, inv, c.m.n, c.m.n_prime), c.m.n);
        const bool zero = int256_is_zero(&base) || ref::eq(ref::mod(base, c.m.n), INT256_ZERO);
        expect("inverse * base", product, zero ? INT256_ZERO : ref_one(c.m.n), {&base, &inv});
    }
    return inv;
}

int256 check_add_sub(const Ctx& c, const int256& a, const int256& b, std::uint8_t mode, bool add) {
    const int256& n = c.m.n;
    const char* name = add ? "int256_add_mod" : "int256_sub_mod";
    const int256 want = add ? ref::lazy_add_mod32(a, b, n) : ref::lazy_sub_mod32(a, b, n);
    if (cross_check(add ? 3 : 4)) {
        const int256 value = add ? ref::add_mod(a, b, n) : ref::sub_mod(a, b, n);
        expect(add ? "lazy add mod n" : "lazy sub mod n", ref::mod(want, n), value, {&a, &b});
    }
    auto op = [&](const int256* x, const int256* y, int256* out) {
        if (add) int256_add_mod(x, y, out, &n);
        else int256_sub_mod(x, y, out, &n);
    };
    const Slot sn(n);
    switch (mode % 4) {
        case 0: {
            const Slot sa(a), sb(b);
            Slot out;
            op(&sa.v, &sb.v, &out.v);
            out.check(name);
            expect(name, out.v, want, {&a, &b});
            break;
        }
        case 1: {  // out is a
            Slot sa(a);
            const Slot sb(b);
            op(&sa.v, &sb.v, &sa.v);
            sa.check(name);
            expect("lazy op into a", sa.v, want, {&a, &b});
            break;
        }
        case 2: {  // out is b
            const Slot sa(a);
            Slot sb(b);
            op(&sa.v, &sb.v, &sb.v);
            sb.check(name);
            expect("lazy op into b", sb.v, want, {&a, &b});
            break;
        }
        default: {  // one operand twice, result into it
            const int256 twice = add ? ref::lazy_add_mod32(a, a, n) : ref::lazy_sub_mod32(a, a, n);
            Slot sa(a);
            op(&sa.v, &sa.v, &sa.v);
            sa.check(name);
            expect("lazy op of a with itself into a", sa.v, twice, {&a});
            break;
        }
    }
    return want;
}

void check_reduce(const Ctx& c, const int256& a) {
    Slot x(a);
    const Slot sn(c.m.n);
    int256_reduce(&x.v, &sn.v);
    x.check("int256_reduce");
    expect("int256_reduce", x.v, ref::mod(a, c.m.n), {&a});
}

void check_compare(const int256& a, const int256& b) {
    const int want = ref::cmp(a, b);
    if (int256_compare(&a, &b) != want || int256_compare(&b, &a) != -want || int256_compare(&a, &a) != 0)
        fail("int256_compare", a, b, {});
    bool zero = true;
    for (const u32 w : a.w) zero = zero && w == 0;
    if (int256_is_zero(&a) != zero) fail("int256_is_zero", a, INT256_ZERO, {});
}

void check_convert(const int256& x, const std::uint8_t raw[32]) {
    std::uint8_t bytes[32], back[32];
    for (int i = 0; i < 32; ++i) bytes[i] = static_cast<std::uint8_t>(x.w[7 - i / 4] >> (24 - 8 * (i % 4)));
    int256_convert(back, &x);
    if (std::memcmp(back, bytes, 32) != 0) fail("int256_convert to bytes", x, x, {});
    Slot y;
    int256_convert(&y.v, raw);
    y.check("int256_convert");
    int256 want{};
    for (int i = 0; i < 32; ++i) want.w[7 - i / 4] |= u32{raw[i]} << (24 - 8 * (i % 4));
    expect("int256_convert from bytes", y.v, want, {});
    int256_convert(back, &y.v);
    if (std::memcmp(back, raw, 32) != 0) fail("int256_convert round trip", y.v, want, {});
}

void check_recode(const int256& k, int w) {
    std::uint8_t got[256 + 8], want[256];
    std::memset(got, 0xAA, sizeof got);
    window_recode(&k, got, w);
    for (int t = 256; t < 256 + 8; ++t)
        if (got[t] != 0xAA) fail_msg("window_recode wrote past 256 digits");
    ref_recode(k, want, w);
    for (int t = 0; t < 256; ++t)
        if (got[t] != want[t]) {
            std::fprintf(stderr, "window_recode w=%d bit %d: got %d want %d\n", w, t, got[t], want[t]);
            fail("window_recode", k, k, {});
        }
    // The digits sum back to k, each within 1..2^(w-1), w bits apart.
    u32 acc[9] = {};
    int last = -1000;
    for (int t = 0; t < 256; ++t) {
        if (want[t] == 0) continue;
        if (want[t] > (1u << (w - 1)) || t - last < w) fail("reference recode shape", k, k, {});
        last = t;
        u64 carry = u64{2u * want[t] - 1u} << (t % 32);
        for (int i = t / 32; i < 9 && carry != 0; ++i) {
            const u64 s = u64{acc[i]} + (carry & 0xFFFFFFFFu);
            acc[i] = static_cast<u32>(s);
            carry = (carry >> 32) + (s >> 32);
        }
    }
    int256 sum;
    std::memcpy(sum.w, acc, 32);
    if (acc[8] != 0 || !ref::eq(sum, k)) fail("reference recode sum", sum, k, {});
}

// The constants of a modulus and their checks, kept for the last few moduli
// (mutations of the operations keep the modulus): mont_n_prime and mont_r2
// are functions of n alone, checked once when n is first seen.
struct CachedModulus {
    bool used = false;
    mont_modulus m;
};

constexpr int MODULUS_CACHE = 8;

const mont_modulus& modulus_constants(Ctx& c) {
    static CachedModulus cache[MODULUS_CACHE];
    static int next = 0;
    for (const auto& entry : cache)
        if (entry.used && ref::eq(entry.m.n, c.m.n)) return entry.m;
    c.m.n_prime = mont_n_prime(&c.m.n);
    {
        Slot r2;
        mont_r2(&r2.v, &c.m.n);
        r2.check("mont_r2");
        c.m.r2 = r2.v;
    }
    check_constants(c);
    CachedModulus& entry = cache[next];
    next = (next + 1) % MODULUS_CACHE;
    entry.m = c.m;
    entry.used = true;
    return entry.m;
}

constexpr int MAX_OPS = 24;
constexpr int MAX_EXPS = 2;  // each costs several hundred reference products

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    Reader in{data, size};
    Ctx c{};
    c.m.n = read_modulus(in, c.prime);
    g_n = &c.m.n;
    g_cross_checked = 0;
    c.m = modulus_constants(c);

    Pool pool;
    pool.push(c.m.r2);
    pool.push(ref_one(c.m.n));
    const int256& n = c.m.n;
    for (int op = 0; op < MAX_OPS && in.left > 0; ++op) {
        const std::uint8_t code = in.byte();
        switch (code % 11) {
            case 0: {
                const int256 a = read_operand(in, n, pool), b = read_operand(in, n, pool);
                pool.push(check_mul(c, a, b));
                break;
            }
            case 1: {
                const int256 a = read_operand(in, n, pool);
                pool.push(check_sqr(c, a));
                break;
            }
            case 2: {
                const int256 a = read_operand(in, n, pool);
                pool.push(check_from(c, a));
                break;
            }
            case 3: {
                const int256 base = read_operand(in, n, pool), e = read_operand(in, n, pool);
                if (c.exps++ < MAX_EXPS) pool.push(check_exp(c, base, e));
                break;
            }
            case 4: {
                const int256 base = read_operand(in, n, pool);
                if (c.exps++ < MAX_EXPS) pool.push(check_inverse(c, base));
                break;
            }
            case 5:
            case 6: {
                const int256 a = read_operand(in, n, pool), b = read_operand(in, n, pool);
                pool.push(check_add_sub(c, a, b, in.byte(), code % 11 == 5));
                break;
            }
            case 7:
                check_reduce(c, read_operand(in, n, pool));
                break;
            case 8: {
                const int256 a = read_operand(in, n, pool);
                const std::uint8_t mode = in.byte();
                int256 b = a;
                if (mode % 3 == 0) b = read_operand(in, n, pool);
                else if (mode % 3 == 1) b.w[(mode >> 2) & 7] ^= 1u << ((mode >> 5) * 4);
                check_compare(a, b);
                break;
            }
            case 9: {
                std::uint8_t raw[32];
                for (auto& b : raw) b = in.byte();
                check_convert(read_operand(in, n, pool), raw);
                break;
            }
            default: {
                const int w = 1 + in.byte() % 8;
                check_recode(read_operand(in, n, pool), w);
                break;
            }
        }
    }
    return 0;
}
