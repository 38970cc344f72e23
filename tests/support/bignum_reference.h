// Slow, obviously correct 256-bit arithmetic for checking the fast code:
// schoolbook products, bitwise long division, the 32-bit Montgomery loop
// word for word, and affine curve arithmetic built on them.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "sultra_types.h"
#include "test_support.h"

namespace ref {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

inline int256 from_hex(const std::string& text) {
    const auto bytes = hex(text);
    std::uint8_t be[32] = {};
    std::memcpy(be + 32 - bytes.size(), bytes.data(), bytes.size());
    int256 x{};
    for (int i = 0; i < 8; ++i) {
        const std::uint8_t* b = be + 4 * (7 - i);
        x.w[i] = u32{b[0]} << 24 | u32{b[1]} << 16 | u32{b[2]} << 8 | b[3];
    }
    return x;
}

inline std::string to_hex(const int256& x) {
    std::string s;
    static const char* digits = "0123456789ABCDEF";
    for (int i = 7; i >= 0; --i)
        for (int k = 28; k >= 0; k -= 4) s += digits[(x.w[i] >> k) & 15];
    return s;
}

inline bool eq(const int256& a, const int256& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline int cmp(const int256& a, const int256& b) {
    for (int i = 7; i >= 0; --i)
        if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
}

// a - b over eight words, returning the borrow.
inline u32 sub(int256& a, const int256& b) {
    u64 borrow = 0;
    for (int i = 0; i < 8; ++i) {
        const u64 d = u64{a.w[i]} - b.w[i] - borrow;
        a.w[i] = static_cast<u32>(d);
        borrow = (d >> 32) & 1;
    }
    return static_cast<u32>(borrow);
}

// x (16 words) mod n, one bit at a time.
inline int256 mod_wide(const u32 (&x)[16], const int256& n) {
    int256 r{};
    for (int bit = 511; bit >= 0; --bit) {
        const u32 top = r.w[7] >> 31;
        for (int i = 7; i > 0; --i) r.w[i] = r.w[i] << 1 | r.w[i - 1] >> 31;
        r.w[0] = r.w[0] << 1 | ((x[bit / 32] >> (bit % 32)) & 1);
        if (top || cmp(r, n) >= 0) sub(r, n);
    }
    return r;
}

inline int256 mod(const int256& x, const int256& n) {
    u32 wide[16] = {};
    std::memcpy(wide, x.w, 32);
    return mod_wide(wide, n);
}

inline int256 mul_mod(const int256& a, const int256& b, const int256& n) {
    u32 wide[16] = {};
    for (int i = 0; i < 8; ++i) {
        u64 carry = 0;
        for (int j = 0; j < 8; ++j) {
            const u64 t = u64{a.w[i]} * b.w[j] + wide[i + j] + carry;
            wide[i + j] = static_cast<u32>(t);
            carry = t >> 32;
        }
        wide[i + 8] = static_cast<u32>(carry);
    }
    return mod_wide(wide, n);
}

// x * 2^256 mod n.
inline int256 times_r(const int256& x, const int256& n) {
    u32 wide[16] = {};
    std::memcpy(wide + 8, x.w, 32);
    return mod_wide(wide, n);
}

inline int256 add_mod(const int256& a, const int256& b, const int256& n) {
    const int256 ra = mod(a, n), rb = mod(b, n);
    u32 wide[16] = {};
    u64 carry = 0;
    for (int i = 0; i < 8; ++i) {
        const u64 s = u64{ra.w[i]} + rb.w[i] + carry;
        wide[i] = static_cast<u32>(s);
        carry = s >> 32;
    }
    wide[8] = static_cast<u32>(carry);
    return mod_wide(wide, n);
}

inline int256 sub_mod(const int256& a, const int256& b, const int256& n) {
    int256 ra = mod(a, n);
    const int256 rb = mod(b, n);
    if (cmp(ra, rb) >= 0) {
        sub(ra, rb);
        return ra;
    }
    int256 d = rb;
    sub(d, ra);  // n - (rb - ra)
    int256 out = n;
    sub(out, d);
    return out;
}

// The lazy add and subtract word for word as defined on eight 32-bit
// words: on a carry (borrow) out of w7, subtract (add) n until one borrows
// (carries). The fast code must give exactly these words.
inline int256 lazy_add_mod32(const int256& a, const int256& b, const int256& n) {
    int256 out{};
    u64 carry = 0;
    for (int i = 0; i < 8; ++i) {
        const u64 s = u64{a.w[i]} + b.w[i] + carry;
        out.w[i] = static_cast<u32>(s);
        carry = s >> 32;
    }
    if (carry != 0)
        while (sub(out, n) == 0) {
        }
    return out;
}

inline int256 lazy_sub_mod32(const int256& a, const int256& b, const int256& n) {
    int256 out = a;
    if (sub(out, b) == 0) return out;
    for (;;) {
        u64 c = 0;
        for (int i = 0; i < 8; ++i) {
            const u64 s = u64{out.w[i]} + n.w[i] + c;
            out.w[i] = static_cast<u32>(s);
            c = s >> 32;
        }
        if (c != 0) return out;
    }
}

inline int256 pow_mod(const int256& x, const int256& e, const int256& n) {
    int256 r{};
    r.w[0] = 1;
    r = mod(r, n);
    for (int bit = 255; bit >= 0; --bit) {
        r = mul_mod(r, r, n);
        if ((e.w[bit / 32] >> (bit % 32)) & 1) r = mul_mod(r, x, n);
    }
    return r;
}

inline int256 inverse(const int256& x, const int256& prime) {
    int256 e = prime;
    int256 two{};
    two.w[0] = 2;
    sub(e, two);
    return pow_mod(x, e, prime);
}

// The Montgomery multiplication over 32-bit words exactly as the loop is
// defined: product pass, reduction pass, one final subtraction on carry.
inline int256 cios32(const int256& a, const int256& b, const int256& n, u32 n_prime) {
    u32 T[8] = {};
    u32 t8 = 0, t9 = 0;
    for (int i = 0; i < 8; ++i) {
        if (i == 0 || b.w[i] != 0) {
            u64 carry = 0;
            for (int j = 0; j < 8; ++j) {
                const u64 t = (i == 0 ? 0 : u64{T[j]}) + u64{a.w[j]} * b.w[i] + carry;
                T[j] = static_cast<u32>(t);
                carry = t >> 32;
            }
            if (i == 0) {
                t8 = static_cast<u32>(carry);
                t9 = 0;
            } else {
                const u64 s = u64{t8} + carry;
                t8 = static_cast<u32>(s);
                t9 = static_cast<u32>(s >> 32);
            }
        }
        const u32 m = T[0] * n_prime;
        u64 carry = (u64{T[0]} + u64{m} * n.w[0]) >> 32;
        for (int j = 1; j < 8; ++j) {
            const u64 t = u64{T[j]} + u64{m} * n.w[j] + carry;
            T[j - 1] = static_cast<u32>(t);
            carry = t >> 32;
        }
        const u64 s = u64{t8} + carry;
        T[7] = static_cast<u32>(s);
        t8 = t9 + static_cast<u32>(s >> 32);
        t9 = 0;
    }
    int256 out{};
    std::memcpy(out.w, T, 32);
    if (t8 != 0)
        while (sub(out, n) == 0) {
        }
    return out;
}

// Affine points for the reference curve arithmetic; infinity flagged.
struct Affine {
    int256 x, y;
    bool infinity = false;
};

struct Curve {
    int256 p, a;
};

inline Affine add(const Curve& c, const Affine& P, const Affine& Q) {
    if (P.infinity) return Q;
    if (Q.infinity) return P;
    int256 lambda;
    if (eq(mod(P.x, c.p), mod(Q.x, c.p))) {
        if (!eq(mod(P.y, c.p), mod(Q.y, c.p)) || eq(mod(P.y, c.p), int256{})) return Affine{{}, {}, true};
        int256 three{};
        three.w[0] = 3;
        const int256 num = add_mod(mul_mod(three, mul_mod(P.x, P.x, c.p), c.p), c.a, c.p);
        const int256 den = add_mod(P.y, P.y, c.p);
        lambda = mul_mod(num, inverse(den, c.p), c.p);
    } else {
        lambda = mul_mod(sub_mod(Q.y, P.y, c.p), inverse(sub_mod(Q.x, P.x, c.p), c.p), c.p);
    }
    const int256 x3 = sub_mod(sub_mod(mul_mod(lambda, lambda, c.p), P.x, c.p), Q.x, c.p);
    const int256 y3 = sub_mod(mul_mod(lambda, sub_mod(P.x, x3, c.p), c.p), P.y, c.p);
    return Affine{x3, y3, false};
}

// k * P by double-and-add from the top bit.
inline Affine mul(const Curve& c, const int256& k, const Affine& P) {
    Affine r{{}, {}, true};
    for (int bit = 255; bit >= 0; --bit) {
        r = add(c, r, r);
        if ((k.w[bit / 32] >> (bit % 32)) & 1) r = add(c, r, P);
    }
    return r;
}

inline int256 random_int256(std::mt19937_64& rng) {
    int256 x{};
    for (int i = 0; i < 8; i += 2) {
        const u64 v = rng();
        x.w[i] = static_cast<u32>(v);
        x.w[i + 1] = static_cast<u32>(v >> 32);
    }
    return x;
}

}  // namespace ref
