#include "gamma.h"

#include <cstring>

#include "gost28147.h"
#include "key_shares.h"
#include "lanes.h"
#include "sultra_checks.h"
#include "sultra_wipe.h"
#include "vector.h"

sultra_status GOST_28147_gamma_clear(GOST_28147_Gamma* ctx) noexcept {
    const sultra_status status = sultra_clear_check(ctx, GOST_28147_GAMMA_TAG);
    if (status != STATUS_OK) return status;
    sultra_wipe(ctx, sizeof *ctx);
    ctx->tag = GOST_28147_GAMMA_TAG;
    return STATUS_OK;
}

sultra_status GOST_28147_gamma_init(GOST_28147_Gamma* ctx, const GOST_28147_Params* params, Random_State* random,
                                    const std::uint8_t* key, const std::uint8_t* synchro) noexcept {
    const sultra_status status =
        GOST_28147_keyed_init(ctx, GOST_28147_GAMMA_TAG, GOST_28147_gamma_clear, params, random, key);
    if (status != STATUS_OK) return status;
    if (synchro != nullptr) {
        ctx->counter[0] = sultra_load_le32(synchro);
        ctx->counter[1] = sultra_load_le32(synchro + 4);
    } else {
        ctx->counter[0] = 0;
        ctx->counter[1] = 0;
    }
    GOST_28147_Vector_Boxes storage;
    const GOST_28147_Vector_Boxes* boxes = GOST_28147_vector_begin(ctx->params->tables, &storage);
    if (boxes != nullptr) {
        // Words in memory order are the block's little-endian bytes (x86).
        auto* counter = reinterpret_cast<std::uint8_t*>(ctx->counter);
        GOST_28147_vector_encrypt(boxes, ctx->key_a, ctx->key_b, counter, counter, 1);
    } else {
        GOST_28147_encrypt_block(ctx->params->tables, ctx->key_a, ctx->key_b, ctx->counter, ctx->counter);
    }
    ctx->position = 8;
    // The shares that encrypted the synchro are not the ones the data see.
    GOST_28147_key_refresh(random, ctx->key_a, ctx->key_b);
    ctx->flag = 1;
    return STATUS_OK;
}

namespace {

void store_block(std::uint8_t* p, const std::uint32_t* block) noexcept {
    sultra_store_le32(p, block[0]);
    sultra_store_le32(p + 4, block[1]);
}

// Each byte is read before the byte at the same index is written, so the
// same buffer may be input and output.
void xor_bytes(std::uint8_t* out, const std::uint8_t* in, const std::uint8_t* gamma, std::int32_t n) noexcept {
    for (std::int32_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(in[i] ^ gamma[i]);
}

}  // namespace

// After one step N4 lies in 1..2^32 - 1, and there a step is addition of C1
// modulo 2^32 - 1 with 1..2^32 - 1 as representatives (the carry added back
// in). Four steps are then one such addition of 4 C1 (below 2^32 - 1), so
// four interleaved chains give the same words as one chain, without its
// serial carry at every block.
void GOST_28147_gamma_steps(std::uint32_t counter[2], std::uint32_t* blocks, std::size_t count) noexcept {
    // Stepped in locals: stores through `blocks` could alias the counter and
    // would force reloads.
    std::uint32_t c[2] = {counter[0], counter[1]};
    std::size_t k = 0;
    for (; k < count && k < 4; ++k) {
        GOST_28147_gamma_step(c);
        blocks[2 * k] = c[0];
        blocks[2 * k + 1] = c[1];
    }
    if (k + 4 <= count) {
        constexpr std::uint32_t C4 = 4 * GOST_28147_C1;
        static_assert(C4 / 4 == GOST_28147_C1 && C4 < 0xFFFFFFFFu);
        std::uint32_t n4[4] = {blocks[1], blocks[3], blocks[5], blocks[7]};
        std::uint32_t n3 = c[0];
        for (; k + 4 <= count; k += 4)
            for (std::size_t r = 0; r < 4; ++r) {
                const std::uint32_t s = n4[r] + C4;
                n4[r] = s + (s < C4 ? 1u : 0u);
                n3 += GOST_28147_C2;
                blocks[2 * (k + r)] = n3;
                blocks[2 * (k + r) + 1] = n4[r];
            }
        c[0] = n3;
        c[1] = n4[3];
    }
    for (; k < count; ++k) {
        GOST_28147_gamma_step(c);
        blocks[2 * k] = c[0];
        blocks[2 * k + 1] = c[1];
    }
    counter[0] = c[0];
    counter[1] = c[1];
}

sultra_status GOST_28147_gamma_crypt(GOST_28147_Gamma* ctx, const std::uint8_t* in, std::uint8_t* out,
                                     std::int32_t length) noexcept {
    const sultra_status status =
        sultra_bound_use_check(ctx, in != nullptr && out != nullptr && length >= 0, GOST_28147_GAMMA_TAG);
    if (status != STATUS_OK) return status;
    const std::uint32_t* t = ctx->params->tables;
    std::int32_t done = 0;

    // Rest of the gamma block left by the previous call. The unsigned test
    // keeps a position that was overwritten through raw memory from indexing
    // outside the gamma block: anything but 0..7 counts as used up.
    if (static_cast<std::uint32_t>(ctx->position) < 8) {
        const std::int32_t n = length < 8 - ctx->position ? length : 8 - ctx->position;
        xor_bytes(out, in, ctx->gamma + ctx->position, n);
        ctx->position += n;
        done = n;
    }

    // The vector path: counters stepped ahead a chunk at a time, encrypted
    // in place into gamma blocks and XORed on, a partial last block with
    // them (its gamma stays for the next call). The fused XOR reads a group
    // of input blocks before it writes them, so an output that starts inside
    // the input, after its first byte, and a partial block take the
    // byte-ordered XOR instead: output byte i is gamma byte i XOR input
    // byte i as it stands when byte i is made, so bytes the call has
    // already written are read back (as one byte at a time gives).
    const auto in_address = reinterpret_cast<std::uintptr_t>(in);
    const auto out_address = reinterpret_cast<std::uintptr_t>(out);
    const bool forward_overlap =
        out_address > in_address && out_address - in_address < static_cast<std::uintptr_t>(length);
    GOST_28147_Vector_Boxes storage;
    const GOST_28147_Vector_Boxes* boxes = done < length ? GOST_28147_vector_begin(t, &storage) : nullptr;
    if (boxes != nullptr) {
        // Words in memory order are the blocks' little-endian bytes (x86).
        constexpr auto chunk_blocks = static_cast<std::int32_t>(GOST_28147_VECTOR_BATCH * GOST_28147_VECTOR_CHUNK);
        std::uint32_t chunk[2 * chunk_blocks];
        auto* bytes = reinterpret_cast<std::uint8_t*>(chunk);
        while (done < length) {
            const std::int32_t left = length - done;
            const std::int32_t needed = (left + 7) / 8;
            const std::int32_t blocks = needed < chunk_blocks ? needed : chunk_blocks;
            const std::int32_t n = left < 8 * blocks ? left : 8 * blocks;
            const auto count = static_cast<std::size_t>(blocks);
            GOST_28147_gamma_steps(ctx->counter, chunk, count);
            if (!forward_overlap && n == 8 * blocks) {
                GOST_28147_vector_gamma(boxes, ctx->key_a, ctx->key_b, bytes, in + done, out + done, count);
            } else {
                GOST_28147_vector_encrypt(boxes, ctx->key_a, ctx->key_b, bytes, bytes, count);
                xor_bytes(out + done, in + done, bytes, n);
            }
            std::memcpy(ctx->gamma, bytes + 8 * (blocks - 1), 8);
            ctx->position = n - 8 * (blocks - 1);
            done += n;
        }
        sultra_wipe(chunk, sizeof chunk);
    }

    // The table path. Whole blocks: counters stepped ahead, several blocks
    // encrypted at once. Each batch ends with its last gamma block in the
    // context, as if the bytes had been taken one at a time.
    std::uint32_t lanes[2 * GOST_28147_LANES];
    std::uint8_t gamma[8 * GOST_28147_LANES];
    while (length - done >= 8) {
        const std::int32_t blocks = (length - done) / 8 < GOST_28147_LANES ? (length - done) / 8 : GOST_28147_LANES;
        for (std::int32_t k = 0; k < blocks; ++k) {
            GOST_28147_gamma_step(ctx->counter);
            lanes[2 * k] = ctx->counter[0];
            lanes[2 * k + 1] = ctx->counter[1];
        }
        if (blocks == GOST_28147_LANES) {
            GOST_28147_encrypt_blocks4(t, ctx->key_a, ctx->key_b, lanes);
        } else {
            for (std::int32_t k = 0; k < blocks; ++k)
                GOST_28147_encrypt_block(t, ctx->key_a, ctx->key_b, lanes + 2 * k, lanes + 2 * k);
        }
        for (std::int32_t k = 0; k < blocks; ++k) store_block(gamma + 8 * k, lanes + 2 * k);
        xor_bytes(out + done, in + done, gamma, 8 * blocks);
        std::memcpy(ctx->gamma, gamma + 8 * (blocks - 1), 8);
        ctx->position = 8;
        done += 8 * blocks;
    }

    // A partial block: its gamma stays for the next call.
    if (done < length) {
        GOST_28147_gamma_step(ctx->counter);
        GOST_28147_encrypt_block(t, ctx->key_a, ctx->key_b, ctx->counter, lanes);
        store_block(ctx->gamma, lanes);
        ctx->position = length - done;
        xor_bytes(out + done, in + done, ctx->gamma, ctx->position);
    }

    sultra_wipe(lanes, sizeof lanes);
    sultra_wipe(gamma, sizeof gamma);
    GOST_28147_key_refresh(ctx->random, ctx->key_a, ctx->key_b);
    return STATUS_OK;
}
