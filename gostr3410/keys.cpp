#include "keys.h"

#include <cstring>

#include "int256.h"
#include "params.h"
#include "points.h"
#include "random.h"
#include "random_secure.h"
#include "sultra_bytes.h"
#include "sultra_checks.h"
#include "sultra_ct.h"
#include "sultra_wipe.h"

namespace {

constexpr std::uint32_t ANY_KEY = GOST_R3410_HAS_PRIVATE | GOST_R3410_HAS_PUBLIC;

// Loads d (already reduced) as share A with share B zero, then refreshes so
// that neither share equals d once the operation returns.
void load_private(GOST_R3410* ctx, int256* d) noexcept {
    std::memcpy(ctx->key_a, d->w, sizeof ctx->key_a);
    std::memset(ctx->key_b, 0, sizeof ctx->key_b);
    sultra_wipe_object(*d);
    GOST_R3410_key_refresh(ctx->random, ctx->key_a, ctx->key_b);
    ctx->flag |= GOST_R3410_HAS_PRIVATE;
}

// Entries 1 to 15 from entry 0: (2j + 1) * Q = 2Q + (2j - 1) * Q, left
// projective since verification takes them as they are.
void build_public_table(GOST_R3410* ctx) noexcept {
    EC_Point twice;
    ec_point_double(ctx->params, &ctx->public_table[0], &twice);
    for (int j = 1; j < 16; ++j) ec_point_add(ctx->params, &twice, &ctx->public_table[j - 1], true, &ctx->public_table[j]);
}

// 1 when a < b, else 0: the borrow of a - b, without a branch on a.
std::uint32_t below(const int256* a, const int256* b) noexcept {
    std::uint64_t borrow = 0;
    for (int i = 0; i < 8; ++i) borrow = (static_cast<std::uint64_t>(a->w[i]) - b->w[i] - borrow) >> 63;
    return static_cast<std::uint32_t>(borrow);
}

// Entry 0 from the comb, when its words are provably those of the defined
// sliding-window d P over base_table; false leaves out untouched and the
// caller runs the defined path. Used only for a curve with a comb (p prime,
// P of prime order q) and 0 < d < q. There, every addition of the sliding
// window is generic: the accumulator A P (A a nonzero multiple of 2^7, as
// the windows are disjoint) meets the entry v P (v odd, below 2^7), and
// A = v mod q is impossible (A even, both below q) while A = -v mod q
// would make d at least q; no doubling meets a point of order 2 (q is an
// odd prime). So the defined entry 0 is the affine d P, each coordinate
// some value below 2^256 congruent modulo p to the comb's reduced one; when
// no other value below 2^256 is congruent, those are the words. With p
// within 2^64 of 2^256 (CryptoPro-A, 2^256 - 617) that fails for about one
// key in 2^245; the example curve (2^255 + 1073) would pass for about one
// key in four and keeps the defined path. The comb and everything up to the
// affine Q are constant time; only Q, once affine, steers a branch.
bool comb_public_point(const GOST_R3410_Params* params, const int256* d, EC_Point* out) noexcept {
    if (params->comb_ready == 0 || !GOST_R3410_near_power_modulus(&params->p.n)) return false;
    std::uint32_t below_q = below(d, &params->q.n);
    // public: always 1, as every share pair of this library sums to a
    // reduced d; only a context rewritten from outside could make it 0.
    sultra_declassify(&below_q, sizeof below_q);
    if (below_q == 0) return false;
    EC_Point v;
    ec_comb_mul(params, d, &v);
    ec_point_normalize(params, &v, &v);
    int256_reduce(&v.x, &params->p.n);
    int256_reduce(&v.y, &params->p.n);
    // public: the affine public key Q = d P, whatever words it is stored in.
    sultra_declassify(&v.x, sizeof v.x);
    sultra_declassify(&v.y, sizeof v.y);
    const bool unique = GOST_R3410_only_representative(&v.x, &params->p.n) &&
                        GOST_R3410_only_representative(&v.y, &params->p.n);
    if (unique) *out = v;
    sultra_wipe_object(v);
    return unique;
}

}  // namespace

bool GOST_R3410_near_power_modulus(const int256* p) noexcept {
    for (int i = 2; i < 8; ++i)
        if (p->w[i] != 0xFFFFFFFFu) return false;
    return true;
}

bool GOST_R3410_only_representative(const int256* v, const int256* p) noexcept {
    // v + p carries out of 256 bits exactly when v >= 2^256 - p.
    std::uint64_t carry = 0;
    for (int i = 0; i < 8; ++i) carry = (carry + v->w[i] + p->w[i]) >> 32;
    return carry != 0;
}

sultra_status GOST_R3410_use_check(const GOST_R3410* ctx, bool arguments_ok, bool need_params) noexcept {
    // The shared check tests the tag; "nonzero" only lets a state word with
    // other bits through to the bit-0 test below.
    const sultra_status status = sultra_use_check(ctx, arguments_ok, GOST_R3410_TAG, sultra_flag_test::nonzero);
    if (status == STATUS_BAD_ARGUMENT || status == STATUS_WRONG_CONTEXT) return status;
    if ((ctx->flag & GOST_R3410_BOUND) == 0) return STATUS_NOT_INITIALIZED;
    if (need_params && !sultra_params_ready(ctx->params, GOST_R3410_PARAMS_TAG)) return STATUS_NOT_INITIALIZED;
    return STATUS_OK;
}

void GOST_R3410_private_key_form(const GOST_R3410* ctx, int256* d) noexcept {
    for (int i = 0; i < 8; ++i) d->w[i] = ctx->key_a[i] + ctx->key_b[i];
}

void GOST_R3410_key_refresh(Random_State* random, std::uint32_t* key_a, std::uint32_t* key_b) noexcept {
    std::uint8_t bytes[32];
    Random(random, bytes, sizeof bytes);
    for (int i = 0; i < 8; ++i) {
        std::uint32_t r = sultra_load_le32(bytes + 4 * i);
        key_a[i] += r;
        key_b[i] -= r;
        sultra_wipe_object(r);
    }
    sultra_wipe(bytes, sizeof bytes);
}

sultra_status GOST_R3410_clear(GOST_R3410* ctx) noexcept {
    const sultra_status status = sultra_clear_check(ctx, GOST_R3410_TAG);
    if (status != STATUS_OK) return status;
    ctx->tag = GOST_R3410_TAG;
    ctx->flag = 0;
    sultra_wipe(ctx->key_a, sizeof ctx->key_a);
    sultra_wipe(ctx->key_b, sizeof ctx->key_b);
    ctx->random = nullptr;
    ctx->params = nullptr;
    return STATUS_OK;
}

sultra_status GOST_R3410_init(GOST_R3410* ctx, const GOST_R3410_Params* params, Random_State* random) noexcept {
    sultra_status status = sultra_init_begin(ctx, true, GOST_R3410_TAG, GOST_R3410_BOUND, GOST_R3410_clear);
    if (status != STATUS_OK) return status;
    if (params == nullptr) {
        status = GOST_R3410_default_params(&params);
        if (status != STATUS_OK) return status;
    }
    if (!sultra_params_ready(params, GOST_R3410_PARAMS_TAG)) return STATUS_BAD_ARGUMENT;
    ctx->flag = GOST_R3410_BOUND;
    ctx->params = params;
    ctx->random = random;
    return STATUS_OK;
}

sultra_status GOST_R3410_gen_private_key(GOST_R3410* ctx) noexcept {
    const sultra_status status = GOST_R3410_use_check(ctx, true);
    if (status != STATUS_OK) return status;
    if ((ctx->flag & ANY_KEY) != 0) return STATUS_KEY_PRESENT;

    std::uint8_t bytes[32];
    Random_Secure(ctx->random, bytes, sizeof bytes);
    int256 d;
    for (int i = 0; i < 8; ++i) d.w[i] = sultra_load_le32(bytes + 4 * i);
    sultra_wipe(bytes, sizeof bytes);
    int256_reduce(&d, &ctx->params->q.n);
    load_private(ctx, &d);
    return STATUS_OK;
}

sultra_status GOST_R3410_set_private_key(GOST_R3410* ctx, const std::uint8_t* key) noexcept {
    const sultra_status status = GOST_R3410_use_check(ctx, key != nullptr);
    if (status != STATUS_OK) return status;
    if ((ctx->flag & ANY_KEY) != 0) return STATUS_KEY_PRESENT;

    int256 d;
    int256_convert(&d, key);
    int256_reduce(&d, &ctx->params->q.n);
    load_private(ctx, &d);
    return STATUS_OK;
}

sultra_status GOST_R3410_get_private_key(GOST_R3410* ctx, std::uint8_t* key) noexcept {
    const sultra_status status = GOST_R3410_use_check(ctx, key != nullptr);
    if (status != STATUS_OK) return status;
    if ((ctx->flag & GOST_R3410_HAS_PRIVATE) == 0) return STATUS_KEY_ABSENT;

    int256 d;
    GOST_R3410_private_key_form(ctx, &d);
    int256_convert(key, &d);
    sultra_wipe_object(d);
    GOST_R3410_key_refresh(ctx->random, ctx->key_a, ctx->key_b);
    return STATUS_OK;
}

sultra_status GOST_R3410_gen_public_key(GOST_R3410* ctx) noexcept {
    const sultra_status status = GOST_R3410_use_check(ctx, true);
    if (status != STATUS_OK) return status;
    if ((ctx->flag & GOST_R3410_HAS_PUBLIC) != 0) return STATUS_KEY_PRESENT;
    if ((ctx->flag & GOST_R3410_HAS_PRIVATE) == 0) return STATUS_KEY_ABSENT;

    int256 d;
    GOST_R3410_private_key_form(ctx, &d);
    // d = 0 would make Q the point at infinity: no key to verify with.
    std::uint32_t d_zero = int256_zero_bit(&d);
    sultra_declassify(&d_zero, sizeof d_zero);  // public: d = 0 is refused, 2^-255 for a drawn key
    if (d_zero != 0) {
        sultra_wipe_object(d);
        return STATUS_BAD_ARGUMENT;
    }
    if (!comb_public_point(ctx->params, &d, &ctx->public_table[0])) {
        // The defined sliding window, whose steps depend on d: the stored
        // words of every curve but CryptoPro-A are its lazy residues, which
        // another order of operations would not reproduce. On CryptoPro-A it
        // runs only when Q (public) has a second representative.
        EC_Point v;
        ec_scalar_mul(ctx->params, ctx->params->base_table, 7, &d, nullptr, 0, nullptr, &v);
        ec_point_normalize(ctx->params, &ctx->public_table[0], &v);
        // The projective form of d * P can leak bits of d; only the affine
        // point is public.
        sultra_wipe_object(v);
    }
    sultra_wipe_object(d);
    build_public_table(ctx);
    GOST_R3410_key_refresh(ctx->random, ctx->key_a, ctx->key_b);
    ctx->flag |= GOST_R3410_HAS_PUBLIC;
    return STATUS_OK;
}

sultra_status GOST_R3410_set_public_key(GOST_R3410* ctx, const std::uint8_t* x, const std::uint8_t* y) noexcept {
    const sultra_status status = GOST_R3410_use_check(ctx, x != nullptr && y != nullptr);
    if (status != STATUS_OK) return status;
    if ((ctx->flag & GOST_R3410_HAS_PUBLIC) != 0) return STATUS_KEY_PRESENT;

    ec_point_import(ctx->params, &ctx->public_table[0], x, y);
    build_public_table(ctx);
    ctx->flag |= GOST_R3410_HAS_PUBLIC;
    return STATUS_OK;
}

sultra_status GOST_R3410_get_public_key(const GOST_R3410* ctx, std::uint8_t* x, std::uint8_t* y) noexcept {
    const sultra_status status = GOST_R3410_use_check(ctx, x != nullptr && y != nullptr);
    if (status != STATUS_OK) return status;
    if ((ctx->flag & GOST_R3410_HAS_PUBLIC) == 0) return STATUS_KEY_ABSENT;
    ec_point_export(ctx->params, x, y, &ctx->public_table[0]);
    return STATUS_OK;
}

sultra_status GOST_R3410_clear_public_key(GOST_R3410* ctx) noexcept {
    const sultra_status status = GOST_R3410_use_check(ctx, true, false);
    if (status != STATUS_OK) return status;
    ctx->flag &= ~GOST_R3410_HAS_PUBLIC;
    return STATUS_OK;
}

sultra_status GOST_R3410_clear_private_key(GOST_R3410* ctx) noexcept {
    const sultra_status status = GOST_R3410_use_check(ctx, true, false);
    if (status != STATUS_OK) return status;
    sultra_wipe(ctx->key_a, sizeof ctx->key_a);
    sultra_wipe(ctx->key_b, sizeof ctx->key_b);
    ctx->flag &= ~GOST_R3410_HAS_PRIVATE;
    return STATUS_OK;
}
