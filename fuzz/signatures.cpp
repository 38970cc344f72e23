// Differential signatures on the real curves: our keys, signatures and
// verdicts against an independent computation with OpenSSL's generic prime
// curve arithmetic (BIGNUM and EC_POINT, no GOST code of its own).
//
// Input: curve selector (bits 0-1; bit 2 picks which of the two contexts
// verifies the signature and which the flipped one), nonce count, flip
// selector (one byte each), the private key (32 bytes, mapped into
// [1, q - 1]), the digest (32 bytes), then up to three 32-byte nonces.

// The precomputed multiples of P (EC_GROUP_precompute_mult) are marked
// deprecated in OpenSSL 3 but still used by its windowed multiplication.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/ec.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "keys.h"
#include "params.h"
#include "sign.h"
#include "sultra_contexts.h"
#include "sultra_status.h"

namespace {

struct CurveHex {
    const char *name, *p, *q, *a, *b, *x, *y;
};

const CurveHex CURVES[] = {
    {"example", "8000000000000000000000000000000000000000000000000000000000000431",
     "8000000000000000000000000000000150FE8A1892976154C59CFC193ACCF5B3",
     "0000000000000000000000000000000000000000000000000000000000000007",
     "5FBFF498AA938CE739B8E022FBAFEF40563F6E6A3472FC2A514C0CE9DAE23B7E",
     "0000000000000000000000000000000000000000000000000000000000000002",
     "08E2A8A0E65147D4BD6316030E16D19C85C97F0A9CA267122B96ABBCEA7E8FC8"},
    {"CryptoPro-A", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFD97",
     "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF6C611070995AD10045841B09B761B893",
     "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFD94",
     "00000000000000000000000000000000000000000000000000000000000000A6",
     "0000000000000000000000000000000000000000000000000000000000000001",
     "8D91E471E0989CDA27DF505A453F2B7635294F2DDF23E3B122ACC99C9E9F1E14"},
    {"CryptoPro-B", "8000000000000000000000000000000000000000000000000000000000000C99",
     "800000000000000000000000000000015F700CFFF1A624E5E497161BCC8A198F",
     "8000000000000000000000000000000000000000000000000000000000000C96",
     "3E1AF419A269A5F866A7D3C25C3DF80AE979259373FF2B182F49D4CE7E1BBC8B",
     "0000000000000000000000000000000000000000000000000000000000000001",
     "3FA8124359F96680B83D1C3EB2C070E5C545C9858D03ECFB744BF8D717717EFC"},
    {"CryptoPro-C", "9B9F605F5A858107AB1EC85E6B41C8AACF846E86789051D37998F7B9022D759B",
     "9B9F605F5A858107AB1EC85E6B41C8AA582CA3511EDDFB74F02F3A6598980BB9",
     "9B9F605F5A858107AB1EC85E6B41C8AACF846E86789051D37998F7B9022D7598",
     "000000000000000000000000000000000000000000000000000000000000805A",
     "0000000000000000000000000000000000000000000000000000000000000000",
     "41ECE55743711A8C3CBF3783CD08C0EE4D4DC440D4641A8F366E550DFDB3BB67"},
};
constexpr int CURVE_COUNT = 4;

[[noreturn]] void fail(const char* curve, const char* what) {
    std::fprintf(stderr, "signatures (%s): %s\n", curve, what);
    std::abort();
}

void check(bool ok, const char* curve, const char* what) {
    if (!ok) fail(curve, what);
}

BIGNUM* from_hex(const char* text) {
    BIGNUM* v = nullptr;
    if (BN_hex2bn(&v, text) == 0) std::abort();
    return v;
}

void to_bytes(std::uint8_t* out, const BIGNUM* v) {
    if (BN_bn2binpad(v, out, 32) != 32) std::abort();
}

struct Curve {
    const char* name;
    GOST_R3410_Params* params;  // ours
    EC_GROUP* group;            // the oracle's
    BIGNUM* q;
    std::uint8_t q_bytes[32];
};

BN_CTX* bn_ctx() {
    static BN_CTX* ctx = BN_CTX_new();
    return ctx;
}

Curve build(const CurveHex& hex) {
    Curve c{};
    c.name = hex.name;
    BIGNUM *p = from_hex(hex.p), *a = from_hex(hex.a), *b = from_hex(hex.b), *x = from_hex(hex.x),
           *y = from_hex(hex.y);
    c.q = from_hex(hex.q);
    std::uint8_t bytes[6][32];
    const BIGNUM* numbers[6] = {p, c.q, a, b, x, y};
    for (int i = 0; i < 6; ++i) to_bytes(bytes[i], numbers[i]);
    std::memcpy(c.q_bytes, bytes[1], 32);

    void* memory = ::operator new(sizeof(GOST_R3410_Params));
    std::memset(memory, 0, sizeof(GOST_R3410_Params));
    c.params = static_cast<GOST_R3410_Params*>(memory);
    if (GOST_R3410_params_set(c.params, bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]) != STATUS_OK)
        fail(c.name, "params_set refused a real curve");

    c.group = EC_GROUP_new_curve_GFp(p, a, b, bn_ctx());
    EC_POINT* g = c.group == nullptr ? nullptr : EC_POINT_new(c.group);
    if (g == nullptr || EC_POINT_set_affine_coordinates(c.group, g, x, y, bn_ctx()) != 1 ||
        EC_GROUP_set_generator(c.group, g, c.q, BN_value_one()) != 1 ||
        EC_GROUP_precompute_mult(c.group, bn_ctx()) != 1)
        fail(c.name, "OpenSSL refused the curve");
    EC_POINT_free(g);
    BN_free(p);
    BN_free(a);
    BN_free(b);
    BN_free(x);
    BN_free(y);
    return c;
}

const Curve& curve(int index) {
    static const Curve* curves = [] {
        static Curve built[CURVE_COUNT];
        for (int i = 0; i < CURVE_COUNT; ++i) built[i] = build(CURVES[i]);
        return built;
    }();
    return curves[index];
}

// Temporaries of one input, freed together.
struct Scratch {
    BN_CTX* ctx = bn_ctx();
    Scratch() { BN_CTX_start(ctx); }
    ~Scratch() { BN_CTX_end(ctx); }
    BIGNUM* get() {
        BIGNUM* v = BN_CTX_get(ctx);
        if (v == nullptr) std::abort();
        return v;
    }
};

struct Point {
    EC_POINT* p;
    explicit Point(const EC_GROUP* group) : p(EC_POINT_new(group)) {
        if (p == nullptr) std::abort();
    }
    ~Point() { EC_POINT_free(p); }
    Point(const Point&) = delete;
    Point& operator=(const Point&) = delete;
};

// k P. Given as k P + 0 P so that OpenSSL takes its windowed multiplication,
// which uses the table precomputed for P, rather than the ladder it keeps
// for a lone scalar.
void base_mul(const Curve& c, EC_POINT* out, const BIGNUM* k, Scratch& s) {
    BIGNUM* zero = s.get();
    BN_zero(zero);
    if (EC_POINT_mul(c.group, out, k, EC_GROUP_get0_generator(c.group), zero, s.ctx) != 1) std::abort();
}

// e from the digest: alpha mod q, 1 for zero.
void digest_value(BIGNUM* e, const std::uint8_t* digest, const Curve& c, Scratch& s) {
    BIGNUM* alpha = s.get();
    BN_bin2bn(digest, 32, alpha);
    BN_nnmod(e, alpha, c.q, s.ctx);
    if (BN_is_zero(e)) BN_one(e);
}

// The range and zero tests of verification, in its order; STATUS_OK when r
// and s are both in [1, q - 1].
sultra_status range_status(const Curve& c, const BIGNUM* r, const BIGNUM* sv) {
    if (BN_cmp(r, c.q) >= 0) return STATUS_SIGNATURE_R_RANGE;
    if (BN_is_zero(r)) return STATUS_SIGNATURE_R_ZERO;
    if (BN_cmp(sv, c.q) >= 0) return STATUS_SIGNATURE_S_RANGE;
    if (BN_is_zero(sv)) return STATUS_SIGNATURE_S_ZERO;
    return STATUS_OK;
}

// The verification procedure over the oracle's arithmetic, with the status
// codes of our verify: range and zero tests first, then the point test.
sultra_status oracle_verify(const Curve& c, const EC_POINT* public_key, const std::uint8_t* digest,
                            const std::uint8_t* signature) {
    Scratch s;
    BIGNUM *r = s.get(), *sv = s.get(), *e = s.get(), *v = s.get(), *z1 = s.get(), *z2 = s.get(), *x = s.get();
    BN_bin2bn(signature, 32, r);
    BN_bin2bn(signature + 32, 32, sv);
    if (const sultra_status range = range_status(c, r, sv); range != STATUS_OK) return range;
    digest_value(e, digest, c, s);
    if (BN_mod_inverse(v, e, c.q, s.ctx) == nullptr) std::abort();
    BN_mod_mul(z1, sv, v, c.q, s.ctx);
    BN_sub(z2, c.q, r);
    BN_mod_mul(z2, z2, v, c.q, s.ctx);
    Point point(c.group);
    if (EC_POINT_mul(c.group, point.p, z1, public_key, z2, s.ctx) != 1) std::abort();
    if (EC_POINT_is_at_infinity(c.group, point.p)) return STATUS_SIGNATURE_MISMATCH;
    if (EC_POINT_get_affine_coordinates(c.group, point.p, x, nullptr, s.ctx) != 1) std::abort();
    BN_nnmod(x, x, c.q, s.ctx);
    return BN_cmp(x, r) == 0 ? STATUS_OK : STATUS_SIGNATURE_MISMATCH;
}

constexpr int MAX_NONCES = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3 + 64 + 32) return -1;
    const Curve& c = curve(data[0] % CURVE_COUNT);
    int count = 1 + data[1] % MAX_NONCES;
    const std::size_t available = (size - 3 - 64) / 32;
    if (static_cast<std::size_t>(count) > available) count = static_cast<int>(available);
    const unsigned flip = (data[2] | static_cast<unsigned>(data[1] >> 2) << 8) % (96 * 8);
    const std::uint8_t* key_input = data + 3;
    const std::uint8_t* digest = data + 3 + 32;
    const std::uint8_t* nonces = data + 3 + 64;
    Scratch s;

    // d in [1, q - 1].
    BIGNUM *d = s.get(), *q_minus_1 = s.get();
    BN_bin2bn(key_input, 32, d);
    BN_sub(q_minus_1, c.q, BN_value_one());
    BN_nnmod(d, d, q_minus_1, s.ctx);
    BN_add(d, d, BN_value_one());
    std::uint8_t key[32];
    to_bytes(key, d);

    Random_State random{};
    for (int i = 0; i < 8; ++i) std::memcpy(&random.lanes[i], digest + 4 * i, 4);
    random.seeded = 1;
    GOST_R3410 ctx;
    std::memset(&ctx, 0, sizeof ctx);
    check(GOST_R3410_init(&ctx, c.params, &random) == STATUS_OK, c.name, "init");
    check(GOST_R3410_set_private_key(&ctx, key) == STATUS_OK, c.name, "set_private_key");
    check(GOST_R3410_gen_public_key(&ctx) == STATUS_OK, c.name, "gen_public_key");

    // Q = d P.
    Point expected_q(c.group);
    base_mul(c, expected_q.p, d, s);
    BIGNUM *qx = s.get(), *qy = s.get();
    if (EC_POINT_get_affine_coordinates(c.group, expected_q.p, qx, qy, s.ctx) != 1) std::abort();
    std::uint8_t want_x[32], want_y[32], got_x[32], got_y[32];
    to_bytes(want_x, qx);
    to_bytes(want_y, qy);
    check(GOST_R3410_get_public_key(&ctx, got_x, got_y) == STATUS_OK, c.name, "get_public_key");
    check(std::memcmp(got_x, want_x, 32) == 0 && std::memcmp(got_y, want_y, 32) == 0, c.name,
          "public key differs from d P");

    // The signature the oracle expects: the first nonce whose attempt gives
    // nonzero r = x(k P) mod q and s = r d + k e mod q.
    BIGNUM *e = s.get(), *k = s.get(), *r = s.get(), *sv = s.get(), *t = s.get();
    digest_value(e, digest, c, s);
    bool expected = false;
    std::uint8_t want_signature[64];
    for (int i = 0; i < count && !expected; ++i) {
        BN_bin2bn(nonces + 32 * i, 32, k);
        BN_nnmod(k, k, c.q, s.ctx);
        if (BN_is_zero(k)) continue;
        Point point(c.group);
        base_mul(c, point.p, k, s);
        if (EC_POINT_get_affine_coordinates(c.group, point.p, r, nullptr, s.ctx) != 1) std::abort();
        BN_nnmod(r, r, c.q, s.ctx);
        if (BN_is_zero(r)) continue;
        BN_mod_mul(sv, r, d, c.q, s.ctx);
        BN_mod_mul(t, k, e, c.q, s.ctx);
        BN_mod_add(sv, sv, t, c.q, s.ctx);
        if (BN_is_zero(sv)) continue;
        to_bytes(want_signature, r);
        to_bytes(want_signature + 32, sv);
        expected = true;
    }
    std::uint8_t signature[64];
    std::memset(signature, 0xC3, sizeof signature);
    const sultra_status signed_status = GOST_R3410_sign_with_nonces(&ctx, digest, signature, nonces, count);
    if (!expected) {
        check(signed_status == STATUS_BAD_ARGUMENT, c.name, "signed without a usable nonce");
        return 0;
    }
    check(signed_status == STATUS_OK, c.name, "sign refused");
    check(std::memcmp(signature, want_signature, 64) == 0, c.name, "signature differs from the oracle's");
    // Equal to the oracle's own signature with Q = d P, it verifies there by
    // algebra ((s - r d) / e P = k P), so the oracle checks that on one input
    // in sixteen only: its double multiplication is a quarter of the target's
    // time, and a failure there would be the oracle's.
    if (flip % 16 == 0)
        check(oracle_verify(c, expected_q.p, digest, signature) == STATUS_OK, c.name, "oracle rejects our signature");

    // A second context holding only the public key, given as coordinates.
    GOST_R3410 verifier;
    std::memset(&verifier, 0, sizeof verifier);
    check(GOST_R3410_init(&verifier, c.params, &random) == STATUS_OK, c.name, "init verifier");
    check(GOST_R3410_set_public_key(&verifier, want_x, want_y) == STATUS_OK, c.name, "set_public_key");

    // Each verification runs on one of the two contexts, chosen by the input:
    // the signature as made on one, the flipped one on the other.
    const bool own_on_signer = (data[0] & 4) != 0;
    const GOST_R3410& first = own_on_signer ? ctx : verifier;
    const GOST_R3410& second = own_on_signer ? verifier : ctx;
    check(GOST_R3410_verify(&first, digest, signature) == STATUS_OK, c.name,
          own_on_signer ? "verify rejects its own signature" : "verify with the set public key rejects");

    // One flipped bit of the digest, r or s. The verdict is known from the
    // algebra: the range and zero tests first, then a rejection unless the
    // flip leaves e unchanged or turns it into q - e (negating e negates both
    // scalars of the check, and -C has the x coordinate of C: alpha = q + 64
    // and q - 64 differ in one bit).
    std::uint8_t flipped_digest[32], flipped_signature[64];
    std::memcpy(flipped_digest, digest, 32);
    std::memcpy(flipped_signature, signature, 64);
    std::uint8_t* target = flip < 256 ? flipped_digest + flip / 8 : flipped_signature + (flip - 256) / 8;
    *target ^= static_cast<std::uint8_t>(1u << (flip % 8));
    BIGNUM* e2 = s.get();
    digest_value(e2, flipped_digest, c, s);
    BIGNUM* minus_e = s.get();
    BN_sub(minus_e, c.q, e);
    // And (r, s) with s = r d + k e has a twin (r, 2 r d - s), the same
    // nonce's signature of q - e: a flip of s that lands on it verifies
    // (for k e = -1 mod q it is s + 2), unless it is 0.
    BIGNUM *twin = s.get(), *flipped_r = s.get(), *flipped_s = s.get();
    BN_bin2bn(signature, 32, r);
    BN_mod_mul(twin, r, d, c.q, s.ctx);
    BN_mod_add(twin, twin, twin, c.q, s.ctx);
    BN_bin2bn(signature + 32, 32, sv);
    BN_mod_sub(twin, twin, sv, c.q, s.ctx);
    BN_bin2bn(flipped_signature, 32, flipped_r);
    BN_bin2bn(flipped_signature + 32, 32, flipped_s);
    const bool same_check = (flip < 256 && (BN_cmp(e, e2) == 0 || BN_cmp(minus_e, e2) == 0)) ||
                            (flip >= 512 && !BN_is_zero(twin) && BN_cmp(twin, flipped_s) == 0);
    sultra_status want = range_status(c, flipped_r, flipped_s);
    if (want == STATUS_OK && !same_check) want = STATUS_SIGNATURE_MISMATCH;
    // The oracle's verification confirms that verdict on one input in
    // sixteen (its double multiplication is the larger part of the
    // target's time; the verdict our verify must give is checked on every
    // input).
    if (flip % 16 == 1) {
        const sultra_status oracle = oracle_verify(c, expected_q.p, flipped_digest, flipped_signature);
        if (oracle != want) {
            std::fprintf(stderr, "flip %u: oracle %d, expected %d\n", flip, oracle, want);
            fail(c.name, "oracle's verdict on a flipped signature");
        }
    }
    const sultra_status got = GOST_R3410_verify(&second, flipped_digest, flipped_signature);
    if (got != want) {
        std::fprintf(stderr, "flip %u: ours %d (%s key), expected %d\n", flip, got, own_on_signer ? "set" : "derived",
                     want);
        fail(c.name, "verdict on a flipped signature differs");
    }
    return 0;
}
