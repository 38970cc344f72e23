// Curve parameter contexts: set, get, clear, and the process-wide default.
#include "params.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "int256.h"
#include "mont.h"
#include "points.h"
#include "sultra_block.h"
#include "sultra_checks.h"

namespace {

inline constexpr std::uint32_t TAG = GOST_R3410_PARAMS_TAG;

// The arithmetic's loops assume an odd modulus above 2^255.
bool usable_modulus(const int256* n) noexcept { return (n->w[0] & 1u) != 0 && (n->w[7] >> 31) != 0; }

// The curves whose primality and prime base-point order are known: the
// numbers exactly as published (an a or b given unreduced does not count).
bool known_curve(const std::uint8_t* p, const std::uint8_t* q, const std::uint8_t* a, const std::uint8_t* b,
                 const std::uint8_t* x, const std::uint8_t* y) noexcept {
    const std::uint8_t* given[6] = {p, q, a, b, x, y};
    const std::uint8_t* const curves[2][6] = {
        {GOST_R3410_EXAMPLE_P, GOST_R3410_EXAMPLE_Q, GOST_R3410_EXAMPLE_A, GOST_R3410_EXAMPLE_B,
         GOST_R3410_EXAMPLE_X, GOST_R3410_EXAMPLE_Y},
        {GOST_R3410_CRYPTOPRO_A_P, GOST_R3410_CRYPTOPRO_A_Q, GOST_R3410_CRYPTOPRO_A_A, GOST_R3410_CRYPTOPRO_A_B,
         GOST_R3410_CRYPTOPRO_A_X, GOST_R3410_CRYPTOPRO_A_Y},
    };
    for (const auto& curve : curves) {
        bool same = true;
        for (int i = 0; i < 6 && same; ++i) same = std::memcmp(given[i], curve[i], 32) == 0;
        if (same) return true;
    }
    return false;
}

void set_modulus(mont_modulus* m, const int256* n) noexcept {
    m->n = *n;
    m->n_prime = mont_n_prime(n);
    mont_r2(&m->r2, n);
}

}  // namespace

sultra_status GOST_R3410_params_clear(GOST_R3410_Params* ctx) noexcept {
    const sultra_status status = sultra_clear_check(ctx, TAG);
    if (status != STATUS_OK) return status;
    ctx->tag = TAG;
    ctx->flag = 0;  // the curve data is public and stays until the next set
    return STATUS_OK;
}

sultra_status GOST_R3410_params_set(GOST_R3410_Params* ctx, const std::uint8_t* p, const std::uint8_t* q,
                                    const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* x,
                                    const std::uint8_t* y) noexcept {
    // The number buffers are checked only after fresh memory is taken over.
    sultra_status status = sultra_init_begin(ctx, true, TAG, ~0u, GOST_R3410_params_clear);
    if (status != STATUS_OK) return status;
    if (p == nullptr || q == nullptr || a == nullptr || b == nullptr || x == nullptr || y == nullptr)
        return STATUS_BAD_ARGUMENT;

    int256 pn, qn;
    int256_convert(&pn, p);
    int256_convert(&qn, q);
    if (!usable_modulus(&pn) || !usable_modulus(&qn)) return STATUS_BAD_ARGUMENT;

    set_modulus(&ctx->p, &pn);
    set_modulus(&ctx->q, &qn);

    int256 v;
    int256_convert(&v, a);
    mont_mul(&ctx->a_mont, &v, &ctx->p.r2, &ctx->p);
    int256_sub_mod(&pn, &INT256_TWO, &ctx->p_minus_2, &pn);
    const int256 three = {{3, 0, 0, 0, 0, 0, 0, 0}};
    int256 p_minus_3;
    int256_sub_mod(&pn, &three, &p_minus_3, &pn);
    ctx->a_is_minus_3 = int256_compare(&v, &p_minus_3) == 0 ? 1u : 0u;  // a as given, not reduced

    int256_convert(&v, b);
    mont_mul(&ctx->b_mont, &v, &ctx->p.r2, &ctx->p);

    ctx->half = INT256_ZERO;
    ctx->half.w[7] = 0x80000000u;
    int256_reduce(&ctx->half, &pn);

    // Odd multiples (2i + 1) P, each normalised so the scalar
    // multiplication can use the cheaper mixed addition.
    EC_Point* table = ctx->base_table;
    ec_point_import(ctx, &table[0], x, y);
    EC_Point twice;
    ec_point_double(ctx, &table[0], &twice);
    for (int i = 1; i < 64; ++i) {
        ec_point_add(ctx, &twice, &table[i - 1], false, &table[i]);
        ec_point_normalize(ctx, &table[i], &table[i]);
    }
    ctx->comb_ready = 0;
    if (known_curve(p, q, a, b, x, y)) {
        ec_comb_build(ctx);
        ctx->comb_ready = 1;
    }

    ctx->flag = 1;
    return STATUS_OK;
}

sultra_status GOST_R3410_params_get(const GOST_R3410_Params* ctx, std::uint8_t* p, std::uint8_t* q, std::uint8_t* a,
                                    std::uint8_t* b, std::uint8_t* x, std::uint8_t* y) noexcept {
    const sultra_status status = sultra_use_check(ctx, true, TAG, sultra_flag_test::nonzero);
    if (status != STATUS_OK) return status;
    if (p != nullptr) int256_convert(p, &ctx->p.n);
    if (q != nullptr) int256_convert(q, &ctx->q.n);
    int256 v;
    if (a != nullptr) {
        mont_from(&v, &ctx->a_mont, &ctx->p);
        int256_reduce(&v, &ctx->p.n);
        int256_convert(a, &v);
    }
    if (b != nullptr) {
        mont_from(&v, &ctx->b_mont, &ctx->p);
        int256_reduce(&v, &ctx->p.n);
        int256_convert(b, &v);
    }
    if (x != nullptr && y != nullptr) ec_point_export(ctx, x, y, &ctx->base_table[0]);
    return STATUS_OK;
}

namespace {

// Behind a block header, as a block: a key-pair context records the
// address, which Java can read and hand back as a parameters handle. The
// header is written with the first build, before the address is handed out
// (a constant initialiser would move the whole context out of zeroed memory).
sultra_builtin<GOST_R3410_Params> default_block;
GOST_R3410_Params& default_params = default_block.context;
std::mutex default_mutex;
std::atomic<bool> default_ready{false};

}  // namespace

sultra_status GOST_R3410_default_params(const GOST_R3410_Params** out) noexcept {
    if (out == nullptr) return STATUS_BAD_ARGUMENT;
    // Acquire pairs with the release below: a thread that sees the flag
    // also sees the whole table. The context's own flag is tested too: the
    // natives never clear it through its handle, but a clear of the core by
    // its address resets it, and then the next init sets it again.
    if (!default_ready.load(std::memory_order_acquire) || default_params.flag == 0) {
        const std::lock_guard<std::mutex> lock(default_mutex);
        if (!default_ready.load(std::memory_order_relaxed) || default_params.flag == 0) {
            // Before the first publication no thread can hold the address.
            if (!default_ready.load(std::memory_order_relaxed))
                default_block.header = {sizeof(GOST_R3410_Params), SULTRA_BLOCK_BUILTIN};
            // A failed earlier build left the context cleared; start over.
            sultra_status status = GOST_R3410_params_clear(&default_params);
            if (status == STATUS_OK)
                status = GOST_R3410_params_set(&default_params, GOST_R3410_EXAMPLE_P, GOST_R3410_EXAMPLE_Q,
                                               GOST_R3410_EXAMPLE_A, GOST_R3410_EXAMPLE_B, GOST_R3410_EXAMPLE_X,
                                               GOST_R3410_EXAMPLE_Y);
            if (status != STATUS_OK) return status;
            default_ready.store(true, std::memory_order_release);
        }
    }
    *out = &default_params;
    return STATUS_OK;
}
