// Point arithmetic on the curve of a GOST_R3410_Params context: Jacobian
// coordinates, each the Montgomery representative modulo p; Z = 0 is the
// point at infinity (written with X = Y = the representative of 1).
// Nothing here allocates, fails or returns a status.
#pragma once

#include <cstdint>

#include "sultra_contexts.h"
#include "sultra_types.h"

// out = affine (x, y) from 32-byte big-endian strings, unreduced, unchecked.
void ec_point_import(const GOST_R3410_Params* ctx, EC_Point* out, const std::uint8_t* x,
                     const std::uint8_t* y) noexcept;

// Affine coordinates, fully reduced modulo p, as 32-byte big-endian strings.
void ec_point_export(const GOST_R3410_Params* ctx, std::uint8_t* x, std::uint8_t* y, const EC_Point* point) noexcept;

// out = 2 * point; out may be point.
void ec_point_double(const GOST_R3410_Params* ctx, const EC_Point* point, EC_Point* out) noexcept;

// out = p0 + p1. With p1_projective false, p1 must be affine and its Z is not
// read. out must differ from p0 and p1.
void ec_point_add(const GOST_R3410_Params* ctx, const EC_Point* p0, const EC_Point* p1, bool p1_projective,
                  EC_Point* out) noexcept;

// out = p0 + p1 with p1 affine: the mixed addition of ec_point_add with the
// flag clear. out must differ from p0.
void ec_point_add_affine(const GOST_R3410_Params* ctx, const EC_Point* p0, const EC_Affine* p1,
                         EC_Point* out) noexcept;

// out = the same point in affine form; out may be point. Infinity gives
// (0, 0) with Z = 1.
void ec_point_normalize(const GOST_R3410_Params* ctx, EC_Point* out, const EC_Point* point) noexcept;

// out = plain affine x-coordinate, fully reduced modulo p. The inverse of
// Z is a chain of products fixed by p alone: no branch on the point.
void ec_point_x(const GOST_R3410_Params* ctx, int256* out, const EC_Point* point) noexcept;

// out = k1 * B1 + k2 * B2, Bi the base of table i (entry j = (2j + 1) * Bi,
// table i holding 2^(wi - 1) entries). A null table drops its term. Table 1
// entries are all affine; of table 2 only entry 0 is. out is not normalised;
// with nothing to add it is the point at infinity.
void ec_scalar_mul(const GOST_R3410_Params* ctx, const EC_Point* table1, int w1, const int256* k1,
                   const EC_Point* table2, int w2, const int256* k2, EC_Point* out) noexcept;

// Signed digits of k for the comb: k = sum of digits[j] 2^(7j), each digit
// in -63..64. Any k below 2^256. No branch on k.
void ec_comb_recode(const int256* k, std::int8_t digits[GOST_R3410_COMB_WINDOWS]) noexcept;

// out = k P from the comb of a context whose comb_ready is 1, in constant
// time: every window scans its whole row and does one mixed addition, no
// branch and no address depends on k. The same group element as the
// sliding-window k P over base_table (so the same affine point and x), but
// other projective coordinates; for values that are not stored. Any k below
// 2^256; out is not normalised; k = 0 mod q gives the point at infinity.
void ec_comb_mul(const GOST_R3410_Params* ctx, const int256* k, EC_Point* out) noexcept;

// Signed odd digits of an odd k for fixed windows of 7 bits: k = sum of
// digits[i] 2^(7i), digits 0 to 35 odd in -127..127, digit 36 odd in 1..15.
// No branch on k.
void ec_base_recode(const int256* k, std::int8_t digits[GOST_R3410_COMB_WINDOWS]) noexcept;

// out = k P over base_table (P its entry 0), 0 <= k < q, in constant time:
// fixed windows of 7 bits, 7 doublings, a scan of the whole table and one
// mixed addition each, no branch and no address depending on k. The same
// group element as ec_scalar_mul over base_table (for P of order q
// provably; otherwise unless an exceptional addition is met elsewhere than
// where it is handled), other projective coordinates; for values that are
// not stored. k = 0 gives the point at infinity.
void ec_base_mul(const GOST_R3410_Params* ctx, const int256* k, EC_Point* out) noexcept;

// Fills comb_table from base_table[0]. Every multiple d 2^(7j) P it forms
// must be finite, which holds when P has a prime order above 2^7 * 64; the
// parameter set decides when to call it.
void ec_comb_build(GOST_R3410_Params* ctx) noexcept;

// Whether x(point) mod q equals r, for 1 <= r < q and a prime p, without
// the inversion of ec_point_x: the same answer as comparing r with
// ec_point_x reduced modulo q. A point at infinity never matches.
[[nodiscard]] bool ec_point_x_mod_q_is(const GOST_R3410_Params* ctx, const EC_Point* point, const int256* r) noexcept;
