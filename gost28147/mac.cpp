#include "mac.h"

#include <cstring>

#include "chain.h"
#include "gost28147.h"
#include "key_shares.h"
#include "sultra_checks.h"
#include "sultra_wipe.h"
#include "vector.h"

sultra_status GOST_28147_mac_clear(GOST_28147_MAC* ctx) noexcept {
    const sultra_status status = sultra_clear_check(ctx, GOST_28147_MAC_TAG);
    if (status != STATUS_OK) return status;
    sultra_wipe(ctx, sizeof *ctx);
    ctx->tag = GOST_28147_MAC_TAG;
    return STATUS_OK;
}

sultra_status GOST_28147_mac_init(GOST_28147_MAC* ctx, const GOST_28147_Params* params, Random_State* random,
                                  const std::uint8_t* key, const std::uint8_t* initial_value) noexcept {
    const sultra_status status =
        GOST_28147_keyed_init(ctx, GOST_28147_MAC_TAG, GOST_28147_mac_clear, params, random, key);
    if (status != STATUS_OK) return status;
    if (initial_value != nullptr) {
        ctx->state[0] = sultra_load_le32(initial_value);
        ctx->state[1] = sultra_load_le32(initial_value + 4);
    } else {
        ctx->state[0] = 0;
        ctx->state[1] = 0;
    }
    ctx->flag = 1;
    std::memset(ctx->buffer, 0, sizeof ctx->buffer);
    ctx->count = 0;
    return STATUS_OK;
}

namespace {

void load_block(std::uint32_t* block, const std::uint8_t* p) noexcept {
    block[0] = sultra_load_le32(p);
    block[1] = sultra_load_le32(p + 4);
}

// A count overwritten through raw memory must not index outside the buffer:
// anything outside 0..8 is taken as a full buffer.
std::int32_t buffered(const GOST_28147_MAC* ctx) noexcept {
    return static_cast<std::uint32_t>(ctx->count) <= 8 ? ctx->count : 8;
}

}  // namespace

sultra_status GOST_28147_mac_update(GOST_28147_MAC* ctx, const std::uint8_t* data, std::int32_t length) noexcept {
    const sultra_status status = sultra_bound_use_check(ctx, data != nullptr && length >= 0, GOST_28147_MAC_TAG);
    if (status != STATUS_OK) return status;
    const std::uint32_t* t = ctx->params->tables;
    std::int32_t count = buffered(ctx);
    std::int32_t done = 0;
    std::uint32_t block[2];

    // A buffered block is transformed only once a further byte arrives.
    if (length > 0 && count < 8) {
        done = length < 8 - count ? length : 8 - count;
        std::memcpy(ctx->buffer + count, data, static_cast<std::size_t>(done));
        count += done;
    }
    if (length - done > 0) {
        std::uint32_t state[2] = {ctx->state[0], ctx->state[1]};
        // The buffered block, then whole blocks straight from the input,
        // keeping the last one back.
        const std::int32_t blocks = (length - done - 1) / 8;
        GOST_28147_Vector_Boxes storage;
        const GOST_28147_Vector_Boxes* boxes = GOST_28147_vector_begin(t, &storage);
        if (boxes != nullptr) {
            GOST_28147_vector_mac(boxes, ctx->key_a, ctx->key_b, state, ctx->buffer, data + done,
                                  static_cast<std::size_t>(blocks));
        } else {
            load_block(block, ctx->buffer);
            GOST_28147_mac_block(t, ctx->key_a, ctx->key_b, state, block);
            GOST_28147_mac_blocks(t, ctx->key_a, ctx->key_b, state, data + done, blocks);
        }
        done += 8 * blocks;
        ctx->state[0] = state[0];
        ctx->state[1] = state[1];
        sultra_wipe(state, sizeof state);
        // The buffer ends as byte-by-byte filling would leave it: the tail
        // over what the block before it left behind.
        if (done >= 8) std::memcpy(ctx->buffer, data + done - 8, 8);
        count = length - done;
        std::memcpy(ctx->buffer, data + done, static_cast<std::size_t>(count));
    }
    ctx->count = count;
    sultra_wipe(block, sizeof block);
    GOST_28147_key_refresh(ctx->random, ctx->key_a, ctx->key_b);
    return STATUS_OK;
}

sultra_status GOST_28147_mac_final(GOST_28147_MAC* ctx, std::uint8_t out[8]) noexcept {
    const sultra_status status = sultra_bound_use_check(ctx, out != nullptr, GOST_28147_MAC_TAG);
    if (status != STATUS_OK) return status;
    std::uint32_t r[2] = {ctx->state[0], ctx->state[1]};
    const std::int32_t count = buffered(ctx);
    if (count != 0) {
        std::memset(ctx->buffer + count, 0, static_cast<std::size_t>(8 - count));
        GOST_28147_Vector_Boxes storage;
        const GOST_28147_Vector_Boxes* boxes = GOST_28147_vector_begin(ctx->params->tables, &storage);
        if (boxes != nullptr) {
            GOST_28147_vector_mac(boxes, ctx->key_a, ctx->key_b, r, ctx->buffer, nullptr, 0);
        } else {
            std::uint32_t block[2];
            load_block(block, ctx->buffer);
            GOST_28147_mac_block(ctx->params->tables, ctx->key_a, ctx->key_b, r, block);
            sultra_wipe(block, sizeof block);
        }
    }
    sultra_store_le32(out, r[0]);
    sultra_store_le32(out + 4, r[1]);
    sultra_wipe(r, sizeof r);
    GOST_28147_key_refresh(ctx->random, ctx->key_a, ctx->key_b);
    return STATUS_OK;
}
