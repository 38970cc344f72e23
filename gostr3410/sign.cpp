#include "sign.h"

#include <cstring>

#include "int256.h"
#include "keys.h"
#include "mont.h"
#include "points.h"
#include "random_secure.h"
#include "sultra_ct.h"
#include "sultra_wipe.h"

namespace {

// e = digest mod q, with 0 replaced by 1 so that every digest has an inverse.
void digest_value(int256* e, const std::uint8_t* digest, const mont_modulus* q) noexcept {
    int256_convert(e, digest);
    int256_reduce(e, &q->n);
    if (int256_is_zero(e)) *e = INT256_ONE;
}

// The secrets of one attempt, kept together so that one wipe covers them.
struct sign_locals {
    std::uint8_t nonce[32];
    int256 k;
    int256 d;  // the private key, then k * e * 2^-256
    int256 t;
    EC_Point v;
};

// One attempt with the nonce in locals->nonce (wiped here). False when r or
// s came out zero; r and s are only meaningful on true. No branch and no
// address depends on the nonce or the private key: the only values that
// steer one are declassified below, each with its reason.
bool sign_attempt(const GOST_R3410* ctx, sign_locals* l, const int256* e, int256* r, int256* s) noexcept {
    const GOST_R3410_Params* params = ctx->params;
    const mont_modulus* q = &params->q;
    int256_convert(&l->k, l->nonce);
    sultra_wipe(l->nonce, sizeof l->nonce);
    int256_reduce(&l->k, &q->n);
    // k = 0 gives the point at infinity, hence r = 0: another nonce.
    std::uint32_t k_zero = int256_zero_bit(&l->k);
    sultra_declassify(&k_zero, sizeof k_zero);  // public: a retry, probability 2^-255 for a drawn nonce
    if (k_zero != 0) return false;

    // Only r and s leave: the comb's and the fixed windows' other
    // projective forms of the same k P give the same x.
    if (params->comb_ready != 0) ec_comb_mul(params, &l->k, &l->v);
    else ec_base_mul(params, &l->k, &l->v);
    ec_point_x(params, r, &l->v);
    int256_reduce(r, &q->n);
    sultra_declassify(r, sizeof *r);  // public: r is the first half of the signature
    if (int256_is_zero(r)) return false;

    GOST_R3410_private_key_form(ctx, &l->d);
    mont_mul(&l->t, r, &l->d, q);      // t = r * d * 2^-256
    mont_mul(&l->d, &l->k, e, q);      // d overwritten: k * e * 2^-256
    int256_add_mod(&l->t, &l->d, &l->t, &q->n);
    mont_mul(s, &l->t, &q->r2, q);     // s = r * d + k * e, the 2^-256 cancelled
    int256_reduce(s, &q->n);
    std::uint32_t s_zero = int256_zero_bit(s);
    sultra_declassify(&s_zero, sizeof s_zero);  // public: a retry, s = 0 with probability about 2^-255
    return s_zero == 0;
}

// The nonce source is a template argument rather than a function pointer: the
// public entry draws from Random_Secure, the test seam copies given bytes.
template <class Nonce>
sultra_status sign_core(GOST_R3410* ctx, const std::uint8_t* digest, std::uint8_t* signature, int attempts,
                        Nonce&& next_nonce) noexcept {
    const sultra_status status = GOST_R3410_use_check(ctx, digest != nullptr && signature != nullptr);
    if (status != STATUS_OK) return status;
    if ((ctx->flag & GOST_R3410_HAS_PRIVATE) == 0) return STATUS_KEY_ABSENT;

    int256 e;
    digest_value(&e, digest, &ctx->params->q);
    sign_locals locals;
    int256 r;
    int256 s;
    bool done = false;
    for (int i = 0; i < attempts && !done; ++i) {
        next_nonce(locals.nonce, i);
        done = sign_attempt(ctx, &locals, &e, &r, &s);
    }
    sultra_wipe_object(locals);
    if (!done) return STATUS_BAD_ARGUMENT;

    int256_convert(signature, &r);
    int256_convert(signature + 32, &s);
    GOST_R3410_key_refresh(ctx->random, ctx->key_a, ctx->key_b);
    return STATUS_OK;
}

}  // namespace

sultra_status GOST_R3410_sign(GOST_R3410* ctx, const std::uint8_t* digest, std::uint8_t* signature) noexcept {
    return sign_core(ctx, digest, signature, GOST_R3410_SIGN_ATTEMPTS, [ctx](std::uint8_t* nonce, int) {
        Random_Secure(ctx->random, nonce, 32);
    });
}

sultra_status GOST_R3410_sign_with_nonces(GOST_R3410* ctx, const std::uint8_t* digest, std::uint8_t* signature,
                                          const std::uint8_t* nonces, int count) noexcept {
    if (nonces == nullptr || count < 0) return STATUS_BAD_ARGUMENT;
    const int attempts = count < GOST_R3410_SIGN_ATTEMPTS ? count : GOST_R3410_SIGN_ATTEMPTS;
    return sign_core(ctx, digest, signature, attempts,
                     [nonces](std::uint8_t* nonce, int i) { std::memcpy(nonce, nonces + 32 * i, 32); });
}

sultra_status GOST_R3410_verify(const GOST_R3410* ctx, const std::uint8_t* digest,
                                const std::uint8_t* signature) noexcept {
    const sultra_status status = GOST_R3410_use_check(ctx, digest != nullptr && signature != nullptr);
    if (status != STATUS_OK) return status;
    if ((ctx->flag & GOST_R3410_HAS_PUBLIC) == 0) return STATUS_KEY_ABSENT;

    const GOST_R3410_Params* params = ctx->params;
    const mont_modulus* q = &params->q;
    int256 e;
    digest_value(&e, digest, q);
    int256 r;
    int256 s;
    int256_convert(&r, signature);
    int256_convert(&s, signature + 32);
    if (int256_compare(&r, &q->n) >= 0) return STATUS_SIGNATURE_R_RANGE;
    if (int256_is_zero(&r)) return STATUS_SIGNATURE_R_ZERO;
    if (int256_compare(&s, &q->n) >= 0) return STATUS_SIGNATURE_S_RANGE;
    if (int256_is_zero(&s)) return STATUS_SIGNATURE_S_ZERO;

    int256 w;
    int256_sub_mod(&q->n, &INT256_TWO, &w, &q->n);  // q - 2: e^(q-2) = e^-1
    int256 e_mont;
    mont_mul(&e_mont, &e, &q->r2, q);
    int256 v;
    mont_exp(&e_mont, &w, &v, q);                    // e^-1 * 2^256
    int256 z1;
    mont_mul(&z1, &v, &s, q);                        // s * e^-1
    int256_reduce(&z1, &q->n);
    int256_sub_mod(&q->n, &r, &w, &q->n);            // -r
    int256 z2;
    mont_mul(&z2, &v, &w, q);                        // -r * e^-1
    int256_reduce(&z2, &q->n);

    EC_Point point;
    ec_scalar_mul(params, params->base_table, 7, &z1, ctx->public_table, 5, &z2, &point);
    // comb_ready marks a curve whose p is known prime: the projective test
    // gives the answer of the inversion without one.
    if (params->comb_ready != 0)
        return ec_point_x_mod_q_is(params, &point, &r) ? STATUS_OK : STATUS_SIGNATURE_MISMATCH;
    int256 x;
    ec_point_x(params, &x, &point);
    int256_reduce(&x, &q->n);
    return int256_compare(&x, &r) == 0 ? STATUS_OK : STATUS_SIGNATURE_MISMATCH;
}
