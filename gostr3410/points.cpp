// Jacobian point arithmetic (IEEE 1363-2000 A.10) over Montgomery-form
// coordinates, and interleaved sliding-window scalar multiplication.
//
// Zero tests look at a fully reduced copy: a lazy residue may hold a value
// congruent to zero as p, and treating that as nonzero would send P + P or
// P + (-P) through the general formula with W = 0 and give a wrong point.
#include "points.h"

#include "int256.h"
#include "lookup.h"
#include "mont.h"
#include "sultra_ct.h"
#include "sultra_wipe.h"

namespace {

// All ones when x is congruent to zero modulo n (x below 2^256 < 2n: x is
// 0 or n), else zero; the answer of is_zero_mod without a branch.
std::uint32_t zero_mod_mask(const int256* x, const int256* n) noexcept {
    std::uint32_t zero = 0, equal = 0;
    for (int i = 0; i < 8; ++i) {
        zero |= x->w[i];
        equal |= x->w[i] ^ n->w[i];
    }
    return sultra_ct_mask32(sultra_ct_is_zero32(zero) | sultra_ct_is_zero32(equal));
}

// A value below 2^256 < 2n is congruent to zero exactly when it is 0 or n:
// the same answer as reducing a copy and testing it.
bool is_zero_mod(const int256* x, const int256* n) noexcept { return zero_mod_mask(x, n) != 0; }

void set_infinity(const GOST_R3410_Params* ctx, EC_Point* out) noexcept {
    mont_one(&out->x, &ctx->p);
    out->y = out->x;
    out->z = INT256_ZERO;
}

}  // namespace

void ec_point_import(const GOST_R3410_Params* ctx, EC_Point* out, const std::uint8_t* x,
                     const std::uint8_t* y) noexcept {
    int256 v;
    int256_convert(&v, x);
    mont_mul(&out->x, &v, &ctx->p.r2, &ctx->p);
    int256_convert(&v, y);
    mont_mul(&out->y, &v, &ctx->p.r2, &ctx->p);
    mont_one(&out->z, &ctx->p);
}

void ec_point_export(const GOST_R3410_Params* ctx, std::uint8_t* x, std::uint8_t* y, const EC_Point* point) noexcept {
    EC_Point affine;
    ec_point_normalize(ctx, &affine, point);
    int256 v;
    mont_from(&v, &affine.x, &ctx->p);
    int256_reduce(&v, &ctx->p.n);
    int256_convert(x, &v);
    mont_from(&v, &affine.y, &ctx->p);
    int256_reduce(&v, &ctx->p.n);
    int256_convert(y, &v);
}

namespace {

// The doubling formula alone. For Y or Z congruent to zero it still gives
// Z3 = 2 Y Z congruent to zero, a point at infinity (with other X and Y than
// set_infinity writes), so the constant-time paths use it without a test.
// out may be point.
void double_unchecked(const GOST_R3410_Params* ctx, const EC_Point* point, EC_Point* out) noexcept {
    const mont_modulus* m = &ctx->p;
    const int256* n = &m->n;
    // Local copies: out may be the input. The products that do not depend
    // on each other are issued side by side so that the processor overlaps
    // them; each value is the same product of the same operands as in the
    // formula's textbook order, so every word is unchanged.
    const int256 X = point->x, Y = point->y, Z = point->z;
    int256 t1, t2, t3, M, S, yz, y2;
    mont_sqr(&Z, &t1, m);    // t1 = Z^2
    mont_mul(&yz, &Z, &Y, m);  // yz = Y Z
    mont_sqr(&Y, &y2, m);    // y2 = Y^2
    if (ctx->a_is_minus_3 != 0) {
        int256_sub_mod(&X, &t1, &t2, n);  // t2 = X - Z^2
        int256_add_mod(&X, &t1, &t1, n);  // t1 = X + Z^2
        mont_mul(&t3, &t1, &t2, m);       // t3 = X^2 - Z^4
        mont_mul(&S, &y2, &X, m);         // S = X Y^2, for now
        int256_add_mod(&t3, &t3, &t1, n);
        int256_add_mod(&t1, &t3, &M, n);  // M = 3 (X^2 - Z^4)
    } else {
        mont_sqr(&t1, &t2, m);     // t2 = Z^4
        mont_sqr(&X, &t3, m);      // t3 = X^2
        mont_mul(&S, &y2, &X, m);  // S = X Y^2, for now
        mont_mul(&t1, &t2, &ctx->a_mont, m);  // t1 = a Z^4
        int256_add_mod(&t3, &t3, &t2, n);
        int256_add_mod(&t3, &t2, &t2, n);  // t2 = 3 X^2
        int256_add_mod(&t1, &t2, &M, n);   // M = 3 X^2 + a Z^4
    }
    int256_add_mod(&yz, &yz, &out->z, n);  // Z3 = 2 Y Z
    int256_add_mod(&S, &S, &t2, n);
    int256_add_mod(&t2, &t2, &S, n);  // S = 4 X Y^2
    mont_sqr(&M, &t2, m);             // t2 = M^2
    mont_sqr(&y2, &t1, m);            // t1 = Y^4
    int256_sub_mod(&t2, &S, &t2, n);
    int256_sub_mod(&t2, &S, &out->x, n);  // X3 = M^2 - 2 S
    int256_add_mod(&t1, &t1, &t1, n);
    int256_add_mod(&t1, &t1, &t1, n);
    int256_add_mod(&t1, &t1, &t3, n);  // T = 8 Y^4
    int256_sub_mod(&S, &out->x, &t2, n);
    mont_mul(&t1, &t2, &M, m);
    int256_sub_mod(&t1, &t3, &out->y, n);  // Y3 = M (S - X3) - T
}

}  // namespace

// 4 squarings and 4 products with a = -3, 6 squarings and 4 products else.
void ec_point_double(const GOST_R3410_Params* ctx, const EC_Point* point, EC_Point* out) noexcept {
    const int256* n = &ctx->p.n;
    if (is_zero_mod(&point->y, n) || is_zero_mod(&point->z, n)) {
        set_infinity(ctx, out);
        return;
    }
    double_unchecked(ctx, point, out);
}

namespace {

// The addition on coordinates: z1 null means P1 is affine (Z1 = 1, not
// read). p0 and the coordinates of P1 must not be out.
void add_coordinates(const GOST_R3410_Params* ctx, const EC_Point* p0, const int256* x1, const int256* y1,
                     const int256* z1, EC_Point* out) noexcept {
    const mont_modulus* m = &ctx->p;
    const int256* n = &m->n;
    const bool p1_projective = z1 != nullptr;
    if (is_zero_mod(&p0->z, n)) {
        out->x = *x1;
        out->y = *y1;
        if (p1_projective) out->z = *z1;
        else mont_one(&out->z, m);
        return;
    }
    if (p1_projective && is_zero_mod(z1, n)) {
        *out = *p0;
        return;
    }
    // Products that do not depend on each other are issued side by side so
    // that the processor overlaps them; each is the same product of the same
    // operands as in the formula's textbook order, so every word is unchanged.
    int256 U0, S0, U1, S1, z02, z03;
    if (p1_projective) {
        int256 z12, z13;
        mont_sqr(z1, &z12, m);            // Z1^2
        mont_sqr(&p0->z, &z02, m);        // Z0^2
        mont_mul(&U0, &z12, &p0->x, m);   // U0 = X0 Z1^2
        mont_mul(&z13, &z12, z1, m);      // Z1^3
        mont_mul(&U1, &z02, x1, m);       // U1 = X1 Z0^2
        mont_mul(&z03, &z02, &p0->z, m);  // Z0^3
        mont_mul(&S0, &z13, &p0->y, m);   // S0 = Y0 Z1^3
        mont_mul(&S1, &z03, y1, m);       // S1 = Y1 Z0^3
    } else {
        U0 = p0->x;
        S0 = p0->y;
        mont_sqr(&p0->z, &z02, m);        // Z0^2
        mont_mul(&U1, &z02, x1, m);       // U1 = X1 Z0^2
        mont_mul(&z03, &z02, &p0->z, m);  // Z0^3
        mont_mul(&S1, &z03, y1, m);       // S1 = Y1 Z0^3
    }
    int256 W, R;
    int256_sub_mod(&U0, &U1, &W, n);
    int256_sub_mod(&S0, &S1, &R, n);
    if (is_zero_mod(&W, n)) {
        if (is_zero_mod(&R, n)) {
            ec_point_double(ctx, p0, out);  // P1 = P0
        } else {
            set_infinity(ctx, out);  // P1 = -P0
        }
        return;
    }
    int256 T, M, t, W2, R2, W3, h, mw3;
    int256_add_mod(&U0, &U1, &T, n);  // T = U0 + U1
    int256_add_mod(&S0, &S1, &M, n);  // M = S0 + S1
    mont_sqr(&W, &W2, m);             // W^2
    mont_sqr(&R, &R2, m);             // R^2
    if (p1_projective) {
        mont_mul(&t, &p0->z, z1, m);
        mont_mul(&out->z, &t, &W, m);  // Z2 = Z0 Z1 W
    } else {
        mont_mul(&out->z, &p0->z, &W, m);  // Z2 = Z0 W
    }
    mont_mul(&W3, &W, &W2, m);             // W3 = W^3
    mont_mul(&h, &T, &W2, m);              // h = T W^2
    int256_sub_mod(&R2, &h, &out->x, n);   // X2 = R^2 - T W^2
    mont_mul(&mw3, &W3, &M, m);            // M W^3
    int256_sub_mod(&h, &out->x, &h, n);
    int256_sub_mod(&h, &out->x, &h, n);  // V = T W^2 - 2 X2
    mont_mul(&t, &h, &R, m);             // t = V R
    int256_sub_mod(&t, &mw3, &W, n);
    mont_mul(&out->y, &W, &ctx->half, m);  // Y2 = (V R - M W^3) / 2
}

}  // namespace

// 12 products and 4 squarings projective; 8 products and 3 squarings mixed.
void ec_point_add(const GOST_R3410_Params* ctx, const EC_Point* p0, const EC_Point* p1, bool p1_projective,
                  EC_Point* out) noexcept {
    add_coordinates(ctx, p0, &p1->x, &p1->y, p1_projective ? &p1->z : nullptr, out);
}

void ec_point_add_affine(const GOST_R3410_Params* ctx, const EC_Point* p0, const EC_Affine* p1,
                         EC_Point* out) noexcept {
    add_coordinates(ctx, p0, &p1->x, &p1->y, nullptr, out);
}

void ec_point_normalize(const GOST_R3410_Params* ctx, EC_Point* out, const EC_Point* point) noexcept {
    const mont_modulus* m = &ctx->p;
    int256 zi, zi2, t;
    mont_exp(&point->z, &ctx->p_minus_2, &zi, m);  // 1/Z, zero for infinity
    mont_sqr(&zi, &zi2, m);
    mont_mul(&t, &zi2, &point->y, m);       // Y/Z^2, read before Y is written
    mont_mul(&out->y, &zi, &t, m);          // Y/Z^3
    mont_mul(&t, &zi2, &point->x, m);
    out->x = t;                             // X/Z^2
    mont_one(&out->z, m);
    // 1/Z with the affine point gives back the projective one, which can
    // tell bits of the scalar that made it.
    sultra_wipe_object(zi);
    sultra_wipe_object(zi2);
}

namespace {

// out = z^(p - 2), 1/z in Montgomery form (0 for z = 0), the value of
// mont_exp with that exponent by fewer products where p - 2 begins with a
// long run of ones and has few ones below it (CryptoPro-A: 2^256 - 619,
// 17 products instead of 65; the example curve: 6 instead of 18). The run
// of length L is z^(2^L - 1), built by doubling its length (t_(2l) =
// t_l^(2^l) t_l, and t_(l+1) = t_l^2 z); the rest goes bit by bit. Other
// moduli take mont_exp. Every step follows the public exponent alone.
void invert(const GOST_R3410_Params* ctx, const int256* z, int256* out) noexcept {
    const mont_modulus* m = &ctx->p;
    const int256* e = &ctx->p_minus_2;
    auto bit = [e](int i) { return (e->w[i >> 5] >> (i & 31)) & 1u; };
    int top = 255;
    while (top > 0 && bit(top) == 0) --top;
    int run = 0;
    while (run <= top && bit(top - run) != 0) ++run;
    int rest = 0;
    for (int i = top - run; i >= 0; --i) rest += static_cast<int>(bit(i));
    if (run == 0 || rest > 32) {
        mont_exp(z, e, out, m);
        return;
    }
    int256 work[2];
    int cur = 0;
    auto square = [&] {
        mont_sqr(&work[cur], &work[cur ^ 1], m);
        cur ^= 1;
    };
    auto times = [&](const int256* f) {
        mont_mul(&work[cur ^ 1], &work[cur], f, m);
        cur ^= 1;
    };
    int256 t;  // z^(2^len - 1)
    t = *z;
    int len = 1;
    int high = 31;
    while (((static_cast<unsigned>(run) >> high) & 1u) == 0) --high;
    for (int b = high - 1; b >= 0; --b) {
        work[cur] = t;
        for (int i = 0; i < len; ++i) square();
        times(&t);  // z^(2^(2 len) - 1)
        len *= 2;
        if (((static_cast<unsigned>(run) >> b) & 1u) != 0) {
            square();
            times(z);  // z^(2^(len + 1) - 1)
            ++len;
        }
        t = work[cur];
    }
    work[cur] = t;
    for (int i = top - run; i >= 0; --i) {
        square();
        if (bit(i) != 0) times(z);
    }
    *out = work[cur];
    sultra_wipe_object(work);
    sultra_wipe_object(t);
}

}  // namespace

void ec_point_x(const GOST_R3410_Params* ctx, int256* out, const EC_Point* point) noexcept {
    const mont_modulus* m = &ctx->p;
    int256 zi, zi2, t;
    invert(ctx, &point->z, &zi);
    mont_sqr(&zi, &zi2, m);
    mont_mul(&t, &zi2, &point->x, m);
    mont_from(out, &t, m);
    int256_reduce(out, &m->n);
    sultra_wipe_object(zi);
    sultra_wipe_object(zi2);
    sultra_wipe_object(t);
}

void ec_scalar_mul(const GOST_R3410_Params* ctx, const EC_Point* table1, int w1, const int256* k1,
                   const EC_Point* table2, int w2, const int256* k2, EC_Point* out) noexcept {
    std::uint8_t digits1[256], digits2[256];
    if (table1 != nullptr) window_recode(k1, digits1, w1);
    if (table2 != nullptr) window_recode(k2, digits2, w2);

    // The accumulator is a table entry itself until the first operation,
    // then one of two local points used in turn as destinations.
    EC_Point work[2];
    const EC_Point* acc = nullptr;
    int next = 0;
    auto add = [&](const EC_Point* entry, bool projective) {
        if (acc == nullptr) {
            acc = entry;
            return;
        }
        ec_point_add(ctx, acc, entry, projective, &work[next]);
        acc = &work[next];
        next ^= 1;
    };
    for (int t = 255; t >= 0; --t) {
        if (table1 != nullptr && digits1[t] != 0) add(&table1[digits1[t] - 1], false);
        if (table2 != nullptr && digits2[t] != 0) add(&table2[digits2[t] - 1], digits2[t] != 1);
        if (t > 0 && acc != nullptr) {
            ec_point_double(ctx, acc, &work[next]);
            acc = &work[next];
            next ^= 1;
        }
    }
    if (acc == nullptr) {
        set_infinity(ctx, out);  // every scalar zero, or no table
    } else {
        *out = *acc;
    }
    // The digits spell out the scalar (a private key or a nonce), and the
    // intermediate points leak its bits: wipe both.
    sultra_wipe_object(digits1);
    sultra_wipe_object(digits2);
    sultra_wipe_object(work);
}

namespace {

// dst = src where mask is all ones; every word is read and written.
void select_point(std::uint32_t mask, EC_Point* dst, const EC_Point* src) noexcept {
    sultra_ct_copy_words(mask, dst->x.w, src->x.w, 8);
    sultra_ct_copy_words(mask, dst->y.w, src->y.w, 8);
    sultra_ct_copy_words(mask, dst->z.w, src->z.w, 8);
}

// dst = (x, y, one) of an affine point where mask is all ones.
void select_affine(std::uint32_t mask, EC_Point* dst, const EC_Affine* src, const int256* one) noexcept {
    sultra_ct_copy_words(mask, dst->x.w, src->x.w, 8);
    sultra_ct_copy_words(mask, dst->y.w, src->y.w, 8);
    sultra_ct_copy_words(mask, dst->z.w, one->w, 8);
}

// y = -y where mask is all ones: -(x, y) = (x, -y).
void negate_where(std::uint32_t mask, int256* y, const int256* p) noexcept {
    int256 minus;
    int256_sub_mod(&INT256_ZERO, y, &minus, p);
    sultra_ct_copy_words(mask, y->w, minus.w, 8);
}

// The mixed addition's generic formula, the products of add_coordinates
// with an affine P1, and no test: W = U0 - U1 and R = S0 - S1 are left for
// the caller, who knows which exceptional cases can occur. W congruent to
// zero gives Z2 = Z0 W congruent to zero (right for P1 = -P0, wrong for
// P1 = P0, which needs the doubling); P0 at infinity gives a point at
// infinity (wrong: the sum is P1). out must differ from p0.
void add_affine_unchecked(const GOST_R3410_Params* ctx, const EC_Point* p0, const EC_Affine* p1, EC_Point* out,
                          int256* W, int256* R) noexcept {
    const mont_modulus* m = &ctx->p;
    const int256* n = &m->n;
    int256 U1, S1, z02, z03;
    mont_sqr(&p0->z, &z02, m);        // Z0^2
    mont_mul(&U1, &z02, &p1->x, m);   // U1 = X1 Z0^2
    mont_mul(&z03, &z02, &p0->z, m);  // Z0^3
    mont_mul(&S1, &z03, &p1->y, m);   // S1 = Y1 Z0^3
    int256_sub_mod(&p0->x, &U1, W, n);
    int256_sub_mod(&p0->y, &S1, R, n);
    int256 T, M, t, W2, R2, W3, h, mw3;
    int256_add_mod(&p0->x, &U1, &T, n);  // T = U0 + U1
    int256_add_mod(&p0->y, &S1, &M, n);  // M = S0 + S1
    mont_sqr(W, &W2, m);                 // W^2
    mont_sqr(R, &R2, m);                 // R^2
    mont_mul(&out->z, &p0->z, W, m);     // Z2 = Z0 W
    mont_mul(&W3, W, &W2, m);            // W3 = W^3
    mont_mul(&h, &T, &W2, m);            // h = T W^2
    int256_sub_mod(&R2, &h, &out->x, n);  // X2 = R^2 - T W^2
    mont_mul(&mw3, &W3, &M, m);           // M W^3
    int256_sub_mod(&h, &out->x, &h, n);
    int256_sub_mod(&h, &out->x, &h, n);  // V = T W^2 - 2 X2
    mont_mul(&t, &h, R, m);              // t = V R
    int256_sub_mod(&t, &mw3, &t, n);
    mont_mul(&out->y, &t, &ctx->half, m);  // Y2 = (V R - M W^3) / 2
}

// Sign and magnitude of a signed digit, without a branch: all ones in
// *negative for d < 0, and |d|.
std::uint32_t magnitude_of(std::int8_t digit, std::uint32_t* negative) noexcept {
    const std::uint32_t d = static_cast<std::uint32_t>(static_cast<std::int32_t>(digit));
    *negative = sultra_ct_mask32(d >> 31);
    return (d ^ *negative) - *negative;
}

// Bits bit to bit + 7 of k (bits above 255 read as zero).
std::uint32_t bits_at(const int256* k, int bit) noexcept {
    const int word = bit >> 5, shift = bit & 31;
    std::uint64_t pair = k->w[word];
    if (word + 1 < 8) pair |= static_cast<std::uint64_t>(k->w[word + 1]) << 32;
    return static_cast<std::uint32_t>(pair >> shift) & 0xFFu;
}

}  // namespace

void ec_comb_recode(const int256* k, std::int8_t digits[GOST_R3410_COMB_WINDOWS]) noexcept {
    // Windows of 7 bits from the bottom; a window above 64 becomes v - 128
    // and lends 1 to the next. The top window holds only bits 252 to 255,
    // so it is at most 16 and lends nothing: the digits sum to k exactly.
    // The carry is the sign bit of 64 - v (v <= 128), not a comparison.
    std::uint32_t carry = 0;
    for (int j = 0; j < GOST_R3410_COMB_WINDOWS; ++j) {
        const std::uint32_t v = (bits_at(k, GOST_R3410_COMB_BITS * j) & 0x7Fu) + carry;
        carry = (64u - v) >> 31;
        digits[j] = static_cast<std::int8_t>(static_cast<std::int32_t>(v) - static_cast<std::int32_t>(carry << 7));
    }
}

// Every window does the same work whatever its digit: a scan of the whole
// row, a negation kept or not, one generic mixed addition (none in the
// first window, where the accumulator is always at infinity), and
// selections by masks (digit 0 keeps the accumulator; an accumulator still
// at infinity takes the entry itself).
//
// Which exceptional additions occur, for P of prime order q > 2^255 (the
// curves with a comb): before window j the accumulator is A P with A the
// sum of the digits below, |A| <= 64 (2^(7j) - 1) / 127 < 2^(7j - 1), and
// the entry is d 2^(7j) P with 1 <= |d| <= 64. So A = 0 (the accumulator
// at infinity) exactly when every digit below is 0, which the mask tracks;
// and below the top window A -+ d 2^(7j) is nonzero and below 2^252 < q in
// magnitude, so A P is never +-entry. In the top window (bits 252 to 255,
// d <= 16) both can happen: A P = -entry when k = 0 mod q, where the
// formula's Z2 = 0 is the right answer; A P = entry when k = 2 d 2^252 mod
// q (k = 2^256 - q on the example curve), where the doubling of the
// accumulator, computed there every time, is selected instead.
void ec_comb_mul(const GOST_R3410_Params* ctx, const int256* k, EC_Point* out) noexcept {
    const int256* n = &ctx->p.n;
    std::int8_t digits[GOST_R3410_COMB_WINDOWS];
    ec_comb_recode(k, digits);
    int256 one;
    mont_one(&one, &ctx->p);
    EC_Point acc, sum, twice;
    EC_Affine entry;
    int256 w, r;
    set_infinity(ctx, &acc);
    std::uint32_t empty = 0xFFFFFFFFu;  // the accumulator is still the point at infinity
    for (int j = 0; j < GOST_R3410_COMB_WINDOWS; ++j) {
        std::uint32_t negative;
        const std::uint32_t magnitude = magnitude_of(digits[j], &negative);
        const std::uint32_t nonzero = ~sultra_ct_mask32(sultra_ct_is_zero32(magnitude));
        // Digit 0 asks for index -1: no entry matches, and the sum is dropped.
        ec_table_lookup(ctx->comb_table[j], sizeof(EC_Affine), GOST_R3410_COMB_ENTRIES, magnitude - 1u, &entry);
        negate_where(negative, &entry.y, n);
        if (j == 0) {
            // Before the first window the accumulator is the point at
            // infinity for every k: the entry itself, no addition.
            select_affine(nonzero, &acc, &entry, &one);
            empty = ~nonzero;
            continue;
        }
        add_affine_unchecked(ctx, &acc, &entry, &sum, &w, &r);
        if (j == GOST_R3410_COMB_WINDOWS - 1) {
            double_unchecked(ctx, &acc, &twice);
            select_point(zero_mod_mask(&w, n) & zero_mod_mask(&r, n) & ~empty, &sum, &twice);
        }
        select_affine(empty, &sum, &entry, &one);
        select_point(nonzero, &acc, &sum);
        empty &= ~nonzero;
    }
    *out = acc;
    sultra_wipe_object(digits);
    sultra_wipe_object(acc);
    sultra_wipe_object(sum);
    sultra_wipe_object(twice);
    sultra_wipe_object(entry);
    sultra_wipe_object(w);
    sultra_wipe_object(r);
}

void ec_base_recode(const int256* k, std::int8_t digits[GOST_R3410_COMB_WINDOWS]) noexcept {
    // For odd k_0 = k, d_i = (k_i mod 2^8) - 2^7 and k_(i+1) = (k_i - d_i) / 2^7
    // give k_(i+1) = 2 (k_i >> 8) + 1, odd again, and by induction
    // k_i = 2 (k >> (7 i + 1)) + 1: the low byte of k_i is bits 7 i + 1 to
    // 7 i + 7 of k with the low bit set, and no carry runs between windows.
    // The last k_36 = 2 (k >> 253) + 1 <= 15 is the top digit itself.
    for (int i = 0; i + 1 < GOST_R3410_COMB_WINDOWS; ++i) {
        const std::uint32_t low = (bits_at(k, 7 * i) & 0xFEu) | 1u;
        digits[i] = static_cast<std::int8_t>(static_cast<std::int32_t>(low) - 128);
    }
    digits[GOST_R3410_COMB_WINDOWS - 1] =
        static_cast<std::int8_t>((bits_at(k, 7 * (GOST_R3410_COMB_WINDOWS - 1)) & 0xFEu) | 1u);
}

// Top down: the top digit's entry, then for each lower digit 7 doublings,
// a scan of the whole table for (2j + 1) P = |d| P, a negation kept or not
// and one generic mixed addition, whatever the digits. An even k runs as
// the odd k - 1, and P is added at the end under a mask; not as q - k with
// the result negated, which is k P only when P has order q, something the
// parameters do not promise.
//
// Which exceptional cases occur, for P of prime order q and 0 < k < q:
// with k' the odd scalar and k_i as in ec_base_recode (odd, 1 <= k_i < q,
// k_i below 2^249 for i >= 1), the accumulator before the addition of d_i
// is (k_i - d_i) P. It is -d_i P only for k_i = 0 mod q, never; it is
// d_i P only for k_i = 2 d_i mod q: never for i >= 1 (k_i - 2 d_i is odd
// and far below q), but for i = 0 when k' = q + 2 d_0 (d_0 < 0; k' = q - 102
// on the example curve), so the last window computes the doubling too and
// selects it. The doublings start from 2^t k_(i+1) P with
// 1 <= 2^t k_(i+1) < q + 2^7, a multiple of q only if equal to q, which is
// odd: never at infinity, and a group of odd order has no point of order
// 2. The final addition of P meets k' P = P for k = 2 (the doubling again,
// computed and selected) and k' P = -P never (k = 0 mod q). An accumulator
// at infinity (only parameters outside that argument give one) still takes
// the entry by a mask, as the defined addition would; k = 0 gives the point
// at infinity by a mask at the end.
void ec_base_mul(const GOST_R3410_Params* ctx, const int256* k, EC_Point* out) noexcept {
    const int256* n = &ctx->p.n;
    int256 odd = *k, less;
    std::uint64_t borrow = 1;
    for (int i = 0; i < 8; ++i) {
        const std::uint64_t d = static_cast<std::uint64_t>(k->w[i]) - borrow;
        less.w[i] = static_cast<std::uint32_t>(d);
        borrow = d >> 63;
    }
    const std::uint32_t even = sultra_ct_mask32(~k->w[0] & 1u);
    sultra_ct_copy_words(even, odd.w, less.w, 8);  // k - 1 when k is even
    const std::uint32_t zero = sultra_ct_mask32(int256_zero_bit(k));
    std::int8_t digits[GOST_R3410_COMB_WINDOWS];
    ec_base_recode(&odd, digits);

    int256 one;
    mont_one(&one, &ctx->p);
    EC_Point acc, sum, twice;
    EC_Affine entry;
    int256 w, r;
    // Each addition: the generic sum, the doubling where the caller says
    // acc = entry can occur, and an accumulator at infinity taking the entry.
    auto add = [&](bool doubling_possible) {
        add_affine_unchecked(ctx, &acc, &entry, &sum, &w, &r);
        if (doubling_possible) {
            double_unchecked(ctx, &acc, &twice);
            select_point(zero_mod_mask(&w, n) & zero_mod_mask(&r, n), &sum, &twice);
        }
        select_affine(zero_mod_mask(&acc.z, n), &sum, &entry, &one);
    };
    constexpr int top = GOST_R3410_COMB_WINDOWS - 1;
    ec_table_lookup(ctx->base_table, sizeof(EC_Point), 64, static_cast<std::uint32_t>(digits[top]) >> 1, &entry);
    acc.x = entry.x;
    acc.y = entry.y;
    acc.z = one;
    for (int i = top - 1; i >= 0; --i) {
        for (int t = 0; t < GOST_R3410_COMB_BITS; ++t) double_unchecked(ctx, &acc, &acc);
        std::uint32_t negative;
        const std::uint32_t magnitude = magnitude_of(digits[i], &negative);
        ec_table_lookup(ctx->base_table, sizeof(EC_Point), 64, magnitude >> 1, &entry);  // |d| = 2 j + 1
        negate_where(negative, &entry.y, n);
        add(i == 0);
        acc = sum;
    }
    // k P = (k - 1) P + P for an even k.
    entry.x = ctx->base_table[0].x;
    entry.y = ctx->base_table[0].y;
    add(true);
    select_point(even, &acc, &sum);
    set_infinity(ctx, &sum);
    select_point(zero, &acc, &sum);
    *out = acc;
    sultra_wipe_object(odd);
    sultra_wipe_object(less);
    sultra_wipe_object(digits);
    sultra_wipe_object(acc);
    sultra_wipe_object(sum);
    sultra_wipe_object(twice);
    sultra_wipe_object(entry);
    sultra_wipe_object(w);
    sultra_wipe_object(r);
}

namespace {

// Jacobian points of one window in, affine points out, with one inversion
// for the whole batch (Montgomery's trick): prefix products c_i = Z_0..Z_i,
// one inverse of the last, then back down peeling one Z at a time. Every
// Z must be nonzero modulo p; the caller guarantees it.
void normalize_batch(const GOST_R3410_Params* ctx, EC_Affine* out, const EC_Point* in, int count) noexcept {
    const mont_modulus* m = &ctx->p;
    int256 prefix[GOST_R3410_COMB_ENTRIES];
    prefix[0] = in[0].z;
    for (int i = 1; i < count; ++i) mont_mul(&prefix[i], &prefix[i - 1], &in[i].z, m);
    int256 inv, t;
    mont_exp(&prefix[count - 1], &ctx->p_minus_2, &inv, m);  // 1 / (Z_0 ... Z_last)
    for (int i = count - 1; i >= 0; --i) {
        int256 zi;  // 1 / Z_i
        if (i > 0) {
            mont_mul(&zi, &inv, &prefix[i - 1], m);
            mont_mul(&t, &inv, &in[i].z, m);
            inv = t;
        } else {
            zi = inv;
        }
        int256 zi2, zi3;
        mont_sqr(&zi, &zi2, m);
        mont_mul(&zi3, &zi2, &zi, m);
        mont_mul(&out[i].x, &in[i].x, &zi2, m);
        mont_mul(&out[i].y, &in[i].y, &zi3, m);
    }
}

}  // namespace

void ec_comb_build(GOST_R3410_Params* ctx) noexcept {
    // Window j from its base B = 2^(7j) P (affine): B, 2B, then B added 62
    // times, and 2 (64 B) = 128 B, the next base; one batch inversion per
    // window normalises all of them.
    EC_Point jac[GOST_R3410_COMB_ENTRIES];
    EC_Affine affine[GOST_R3410_COMB_ENTRIES];
    EC_Affine base = {ctx->base_table[0].x, ctx->base_table[0].y};
    for (int j = 0; j < GOST_R3410_COMB_WINDOWS; ++j) {
        EC_Affine* row = ctx->comb_table[j];
        EC_Point b;
        b.x = base.x;
        b.y = base.y;
        mont_one(&b.z, &ctx->p);
        ec_point_double(ctx, &b, &jac[0]);  // 2B
        for (int d = 1; d < GOST_R3410_COMB_ENTRIES - 1; ++d) ec_point_add_affine(ctx, &jac[d - 1], &base, &jac[d]);
        ec_point_double(ctx, &jac[GOST_R3410_COMB_ENTRIES - 2], &jac[GOST_R3410_COMB_ENTRIES - 1]);  // 128B
        normalize_batch(ctx, affine, jac, GOST_R3410_COMB_ENTRIES);
        row[0] = base;
        for (int d = 1; d < GOST_R3410_COMB_ENTRIES; ++d) row[d] = affine[d - 1];
        base = affine[GOST_R3410_COMB_ENTRIES - 1];
    }
}

bool ec_point_x_mod_q_is(const GOST_R3410_Params* ctx, const EC_Point* point, const int256* r) noexcept {
    const mont_modulus* m = &ctx->p;
    const int256* n = &m->n;
    // ec_point_x gives 0 for Z = 0 (the inverse of zero is zero): never r.
    if (is_zero_mod(&point->z, n)) return false;
    int256 x = point->x, z2;
    int256_reduce(&x, n);
    mont_sqr(&point->z, &z2, m);
    // x(V) is below p, so x(V) mod q = r exactly when x(V) is r or r + q,
    // of those the ones below p; and x(V) = c exactly when X = c Z^2.
    int256 c = *r;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            std::uint64_t carry = 0;
            for (int i = 0; i < 8; ++i) {
                const std::uint64_t s = static_cast<std::uint64_t>(c.w[i]) + ctx->q.n.w[i] + carry;
                c.w[i] = static_cast<std::uint32_t>(s);
                carry = s >> 32;
            }
            if (carry != 0) return false;
        }
        if (int256_compare(&c, n) >= 0) return false;
        int256 cm, lhs;
        mont_mul(&cm, &c, &m->r2, m);
        mont_mul(&lhs, &cm, &z2, m);
        int256_reduce(&lhs, n);
        if (int256_compare(&lhs, &x) == 0) return true;
    }
    return false;
}
