// Curves and helpers shared by the parameter and point tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bignum_reference.h"
#include "int256.h"
#include "mont.h"
#include "params.h"
#include "points.h"

namespace curve_test {

struct CurveHex {
    const char *p, *q, *a, *b, *x, *y;
};

inline const CurveHex EXAMPLE = {
    "8000000000000000000000000000000000000000000000000000000000000431",
    "8000000000000000000000000000000150FE8A1892976154C59CFC193ACCF5B3",
    "0000000000000000000000000000000000000000000000000000000000000007",
    "5FBFF498AA938CE739B8E022FBAFEF40563F6E6A3472FC2A514C0CE9DAE23B7E",
    "0000000000000000000000000000000000000000000000000000000000000002",
    "08E2A8A0E65147D4BD6316030E16D19C85C97F0A9CA267122B96ABBCEA7E8FC8",
};

// id-GostR3410-2001-CryptoPro-A-ParamSet (RFC 4357): a = p - 3.
inline const CurveHex CRYPTOPRO_A = {
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFD97",
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF6C611070995AD10045841B09B761B893",
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFD94",
    "00000000000000000000000000000000000000000000000000000000000000A6",
    "0000000000000000000000000000000000000000000000000000000000000001",
    "8D91E471E0989CDA27DF505A453F2B7635294F2DDF23E3B122ACC99C9E9F1E14",
};

struct Bytes32 {
    std::uint8_t b[32];
};

inline Bytes32 bytes(const char* text) {
    Bytes32 out{};
    const auto v = hex(text);
    std::memcpy(out.b + 32 - v.size(), v.data(), v.size());
    return out;
}

inline Bytes32 bytes(const int256& x) {
    Bytes32 out;
    int256_convert(out.b, &x);
    return out;
}

inline std::string str(const std::uint8_t* b) { return ::to_hex(b, 32); }

inline sultra_status set(GOST_R3410_Params* ctx, const CurveHex& c) {
    const Bytes32 p = bytes(c.p), q = bytes(c.q), a = bytes(c.a), b = bytes(c.b), x = bytes(c.x), y = bytes(c.y);
    return GOST_R3410_params_set(ctx, p.b, q.b, a.b, b.b, x.b, y.b);
}

// The context is large: keep it on the heap.
struct ParamsBox {
    std::vector<GOST_R3410_Params> storage = std::vector<GOST_R3410_Params>(1);
    GOST_R3410_Params* get() { return storage.data(); }
};

inline ref::Curve ref_curve(const CurveHex& c) { return {ref::from_hex(c.p), ref::from_hex(c.a)}; }

// Plain affine coordinates of a point, via export.
inline ref::Affine affine(const GOST_R3410_Params* ctx, const EC_Point& point) {
    std::uint8_t x[32], y[32];
    ec_point_export(ctx, x, y, &point);
    int256 X, Y;
    int256_convert(&X, x);
    int256_convert(&Y, y);
    return {X, Y, false};
}

inline bool is_infinity(const GOST_R3410_Params* ctx, const EC_Point& point) {
    int256 z = point.z;
    int256_reduce(&z, &ctx->p.n);
    return int256_is_zero(&z);
}

// y^2 = x^3 + a x + b for plain affine coordinates.
inline bool on_curve(const CurveHex& c, const ref::Affine& P) {
    const int256 p = ref::from_hex(c.p);
    const int256 lhs = ref::mul_mod(P.y, P.y, p);
    const int256 x3 = ref::mul_mod(ref::mul_mod(P.x, P.x, p), P.x, p);
    const int256 rhs = ref::add_mod(ref::add_mod(x3, ref::mul_mod(ref::from_hex(c.a), P.x, p), p),
                                    ref::from_hex(c.b), p);
    return ref::eq(lhs, rhs);
}

}  // namespace curve_test
