#include "ecb.h"

#include <cstring>

#include "gost28147.h"
#include "sultra_checks.h"
#include "sultra_wipe.h"

namespace {

// Blocks processed side by side. The rounds of one block form a chain of
// dependent table lookups; independent chains fill the idle load slots.
constexpr int LANES = 4;

// The round function for LANES independent blocks. As in the single-block
// transform, the empty asm makes each intermediate opaque so that the two
// share additions cannot be folded into one addition of the key word.
[[gnu::always_inline]] inline void round_lanes(const std::uint32_t* t, const std::uint32_t (&n)[LANES],
                                               std::uint32_t (&y)[LANES], std::uint32_t a, std::uint32_t b) noexcept {
    for (int k = 0; k < LANES; ++k) {
        std::uint32_t x = n[k] + a;
        asm("" : "+r"(x));
        x += b;
        y[k] = t[x >> 24] ^ t[256 + ((x >> 16) & 0xFF)] ^ t[512 + ((x >> 8) & 0xFF)] ^ t[768 + (x & 0xFF)];
    }
}

// One pair of rounds with key indices i then j, alternating halves as the
// single-block transform does (no swaps; the final unswapped round leaves
// N1 in r).
[[gnu::always_inline]] inline void pair_lanes(const std::uint32_t* t, const std::uint32_t* a, const std::uint32_t* b,
                                              std::uint32_t (&l)[LANES], std::uint32_t (&r)[LANES], int i,
                                              int j) noexcept {
    std::uint32_t y[LANES];
    round_lanes(t, l, y, a[i], b[i]);
    for (int k = 0; k < LANES; ++k) r[k] ^= y[k];
    round_lanes(t, r, y, a[j], b[j]);
    for (int k = 0; k < LANES; ++k) l[k] ^= y[k];
}

[[gnu::always_inline]] inline void forward_lanes(const std::uint32_t* t, const std::uint32_t* a, const std::uint32_t* b,
                                                 std::uint32_t (&l)[LANES], std::uint32_t (&r)[LANES]) noexcept {
    pair_lanes(t, a, b, l, r, 0, 1);
    pair_lanes(t, a, b, l, r, 2, 3);
    pair_lanes(t, a, b, l, r, 4, 5);
    pair_lanes(t, a, b, l, r, 6, 7);
}

[[gnu::always_inline]] inline void backward_lanes(const std::uint32_t* t, const std::uint32_t* a, const std::uint32_t* b,
                                                  std::uint32_t (&l)[LANES], std::uint32_t (&r)[LANES]) noexcept {
    pair_lanes(t, a, b, l, r, 7, 6);
    pair_lanes(t, a, b, l, r, 5, 4);
    pair_lanes(t, a, b, l, r, 3, 2);
    pair_lanes(t, a, b, l, r, 1, 0);
}

enum class direction { encrypt, decrypt };

// LANES consecutive blocks: all are read before any is written, so in-place
// processing works. The locals hold only data the caller already holds, never
// key material, so they are not wiped.
template <direction D>
void crypt_lanes(const std::uint32_t* t, const std::uint32_t* a, const std::uint32_t* b, const std::uint8_t* in,
                 std::uint8_t* out) noexcept {
    std::uint32_t l[LANES];
    std::uint32_t r[LANES];
    for (int k = 0; k < LANES; ++k) {
        l[k] = GOST_28147_load_le32(in + 8 * k);
        r[k] = GOST_28147_load_le32(in + 8 * k + 4);
    }
    if constexpr (D == direction::encrypt) {
        forward_lanes(t, a, b, l, r);
        forward_lanes(t, a, b, l, r);
        forward_lanes(t, a, b, l, r);
        backward_lanes(t, a, b, l, r);
    } else {
        forward_lanes(t, a, b, l, r);
        backward_lanes(t, a, b, l, r);
        backward_lanes(t, a, b, l, r);
        backward_lanes(t, a, b, l, r);
    }
    for (int k = 0; k < LANES; ++k) {
        GOST_28147_store_le32(out + 8 * k, r[k]);
        GOST_28147_store_le32(out + 8 * k + 4, l[k]);
    }
}

template <direction D>
void crypt_one(const std::uint32_t* t, const std::uint32_t* a, const std::uint32_t* b, const std::uint8_t* in,
               std::uint8_t* out) noexcept {
    std::uint32_t block[2] = {GOST_28147_load_le32(in), GOST_28147_load_le32(in + 4)};
    if constexpr (D == direction::encrypt)
        GOST_28147_encrypt_block(t, a, b, block, block);
    else
        GOST_28147_decrypt_block(t, a, b, block, block);
    GOST_28147_store_le32(out, block[0]);
    GOST_28147_store_le32(out + 4, block[1]);
}

// An output that starts inside the input, after its start, would overwrite
// input blocks not yet read by a group of lanes; there the blocks go one at
// a time, first to last, which is the defined result.
bool output_ahead_of_input(const std::uint8_t* in, const std::uint8_t* out, std::int32_t length) noexcept {
    const auto i = reinterpret_cast<std::uintptr_t>(in);
    const auto o = reinterpret_cast<std::uintptr_t>(out);
    return o > i && o - i < static_cast<std::uintptr_t>(length);
}

template <direction D>
sultra_status ecb_crypt(GOST_28147_ECB* ctx, const std::uint8_t* in, std::uint8_t* out, std::int32_t length) noexcept {
    const bool arguments_ok = in != nullptr && out != nullptr && length >= 0 && length % 8 == 0;
    const sultra_status status = sultra_use_check(ctx, arguments_ok, GOST_28147_ECB_TAG);
    if (status != STATUS_OK) return status;

    const std::uint32_t* t = ctx->params->tables;
    std::int32_t done = 0;
    if (!output_ahead_of_input(in, out, length))
        for (; length - done >= 8 * LANES; done += 8 * LANES) crypt_lanes<D>(t, ctx->key_a, ctx->key_b, in + done, out + done);
    for (; done < length; done += 8) crypt_one<D>(t, ctx->key_a, ctx->key_b, in + done, out + done);

    GOST_28147_key_refresh(ctx->random, ctx->key_a, ctx->key_b);
    return STATUS_OK;
}

}  // namespace

sultra_status GOST_28147_ecb_clear(GOST_28147_ECB* ctx) noexcept {
    const sultra_status status = sultra_clear_check(ctx, GOST_28147_ECB_TAG);
    if (status != STATUS_OK) return status;
    ctx->tag = GOST_28147_ECB_TAG;
    ctx->flag = 0;
    ctx->random = nullptr;
    ctx->params = nullptr;
    sultra_wipe(ctx->key_a, sizeof ctx->key_a);
    sultra_wipe(ctx->key_b, sizeof ctx->key_b);
    return STATUS_OK;
}

sultra_status GOST_28147_ecb_init(GOST_28147_ECB* ctx, const GOST_28147_Params* params, Random_State* random,
                                  const std::uint8_t* key) noexcept {
    const sultra_status status =
        sultra_init_begin(ctx, key != nullptr, GOST_28147_ECB_TAG, ~0u, GOST_28147_ecb_clear);
    if (status != STATUS_OK) return status;
    if (params == nullptr) params = &GOST_28147_default_params;
    if (!sultra_params_ready(params, GOST_28147_PARAMS_TAG)) return STATUS_BAD_ARGUMENT;
    ctx->random = random;
    ctx->params = params;
    GOST_28147_key_load(random, ctx->key_a, ctx->key_b, key);
    ctx->flag = 1;
    return STATUS_OK;
}

sultra_status GOST_28147_ecb_encrypt(GOST_28147_ECB* ctx, const std::uint8_t* in, std::uint8_t* out,
                                     std::int32_t length) noexcept {
    return ecb_crypt<direction::encrypt>(ctx, in, out, length);
}

sultra_status GOST_28147_ecb_decrypt(GOST_28147_ECB* ctx, const std::uint8_t* in, std::uint8_t* out,
                                     std::int32_t length) noexcept {
    return ecb_crypt<direction::decrypt>(ctx, in, out, length);
}
