#include "ecb.h"

#include <cstring>

#include "gost28147.h"
#include "key_shares.h"
#include "lanes.h"
#include "sultra_checks.h"
#include "sultra_wipe.h"
#include "vector.h"

namespace {

enum class direction { encrypt, decrypt };

// GOST_28147_LANES consecutive blocks through the shared multi-block
// transform: all are read before any is written, so in-place processing
// works. The locals hold only data the caller already holds, never key
// material, so they are not wiped.
template <direction D>
void crypt_lanes(const std::uint32_t* t, const std::uint32_t* a, const std::uint32_t* b, const std::uint8_t* in,
                 std::uint8_t* out) noexcept {
    std::uint32_t blocks[2 * GOST_28147_LANES];
    for (int k = 0; k < 2 * GOST_28147_LANES; ++k) blocks[k] = sultra_load_le32(in + 4 * k);
    if constexpr (D == direction::encrypt)
        GOST_28147_encrypt_blocks4(t, a, b, blocks);
    else
        GOST_28147_decrypt_blocks4(t, a, b, blocks);
    for (int k = 0; k < 2 * GOST_28147_LANES; ++k) sultra_store_le32(out + 4 * k, blocks[k]);
}

template <direction D>
void crypt_one(const std::uint32_t* t, const std::uint32_t* a, const std::uint32_t* b, const std::uint8_t* in,
               std::uint8_t* out) noexcept {
    std::uint32_t block[2] = {sultra_load_le32(in), sultra_load_le32(in + 4)};
    if constexpr (D == direction::encrypt)
        GOST_28147_encrypt_block(t, a, b, block, block);
    else
        GOST_28147_decrypt_block(t, a, b, block, block);
    sultra_store_le32(out, block[0]);
    sultra_store_le32(out + 4, block[1]);
}

// An output that starts inside the input, after its start, would overwrite
// input blocks not yet read by a group of lanes or a vector group; there the
// blocks go one at a time, first to last, each read just before its output
// is written, so a block the call has already written is read back as it
// was written (the same bytes as the single-block transform in a loop).
bool output_ahead_of_input(const std::uint8_t* in, const std::uint8_t* out, std::int32_t length) noexcept {
    const auto i = reinterpret_cast<std::uintptr_t>(in);
    const auto o = reinterpret_cast<std::uintptr_t>(out);
    return o > i && o - i < static_cast<std::uintptr_t>(length);
}

template <direction D>
sultra_status ecb_crypt(GOST_28147_ECB* ctx, const std::uint8_t* in, std::uint8_t* out, std::int32_t length) noexcept {
    const bool arguments_ok = in != nullptr && out != nullptr && length >= 0 && length % 8 == 0;
    const sultra_status status = sultra_bound_use_check(ctx, arguments_ok, GOST_28147_ECB_TAG);
    if (status != STATUS_OK) return status;

    const std::uint32_t* t = ctx->params->tables;
    const bool ahead = output_ahead_of_input(in, out, length);
    GOST_28147_Vector_Boxes storage;
    const GOST_28147_Vector_Boxes* boxes = length > 0 ? GOST_28147_vector_begin(t, &storage) : nullptr;
    if (boxes != nullptr) {
        const auto blocks = static_cast<std::size_t>(length / 8);
        const auto crypt = [&](const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
            if constexpr (D == direction::encrypt)
                GOST_28147_vector_encrypt(boxes, ctx->key_a, ctx->key_b, from, to, count);
            else
                GOST_28147_vector_decrypt(boxes, ctx->key_a, ctx->key_b, from, to, count);
        };
        if (!ahead) {
            crypt(in, out, blocks);
        } else {
            for (std::size_t k = 0; k < blocks; ++k) crypt(in + 8 * k, out + 8 * k, 1);
        }
    } else {
        std::int32_t done = 0;
        if (!ahead)
            for (; length - done >= 8 * GOST_28147_LANES; done += 8 * GOST_28147_LANES)
                crypt_lanes<D>(t, ctx->key_a, ctx->key_b, in + done, out + done);
        for (; done < length; done += 8) crypt_one<D>(t, ctx->key_a, ctx->key_b, in + done, out + done);
    }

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
        GOST_28147_keyed_init(ctx, GOST_28147_ECB_TAG, GOST_28147_ecb_clear, params, random, key);
    if (status != STATUS_OK) return status;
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
