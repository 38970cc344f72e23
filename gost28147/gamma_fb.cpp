#include "gamma_fb.h"

#include <cstring>

#include "chain.h"
#include "gost28147.h"
#include "key_shares.h"
#include "lanes.h"
#include "sultra_checks.h"
#include "sultra_wipe.h"
#include "vector.h"

sultra_status GOST_28147_gamma_fb_clear(GOST_28147_Gamma_FB* ctx) noexcept {
    const sultra_status status = sultra_clear_check(ctx, GOST_28147_GAMMA_FB_TAG);
    if (status != STATUS_OK) return status;
    sultra_wipe(ctx, sizeof *ctx);
    ctx->tag = GOST_28147_GAMMA_FB_TAG;
    return STATUS_OK;
}

sultra_status GOST_28147_gamma_fb_init(GOST_28147_Gamma_FB* ctx, const GOST_28147_Params* params,
                                       Random_State* random, const std::uint8_t* key,
                                       const std::uint8_t* synchro) noexcept {
    const sultra_status status =
        GOST_28147_keyed_init(ctx, GOST_28147_GAMMA_FB_TAG, GOST_28147_gamma_fb_clear, params, random, key);
    if (status != STATUS_OK) return status;
    if (synchro != nullptr) {
        std::memcpy(ctx->feedback, synchro, 8);
    } else {
        std::memset(ctx->feedback, 0, 8);
    }
    ctx->position = 8;
    ctx->flag = 1;
    return STATUS_OK;
}

namespace {

enum class direction { encrypt, decrypt };

void load_block(std::uint32_t* block, const std::uint8_t* p) noexcept {
    block[0] = sultra_load_le32(p);
    block[1] = sultra_load_le32(p + 4);
}

void store_block(std::uint8_t* p, const std::uint32_t* block) noexcept {
    sultra_store_le32(p, block[0]);
    sultra_store_le32(p + 4, block[1]);
}

// Byte-wise step of both directions over [from, to) of the current gamma
// block. The ciphertext byte enters the feedback block; in decryption it is
// taken from the input before the output byte is written.
void bytes_step(GOST_28147_Gamma_FB* ctx, direction dir, const std::uint8_t* in, std::uint8_t* out,
                std::int32_t n) noexcept {
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t p = ctx->position + i;
        const std::uint8_t x = in[i];
        const std::uint8_t y = static_cast<std::uint8_t>(x ^ ctx->gamma[p]);
        ctx->feedback[p] = dir == direction::encrypt ? y : x;
        out[i] = y;
    }
    ctx->position += n;
}

// Whole blocks of encryption: each gamma block needs the ciphertext of the
// block before, so they are made one after the other, the feedback block
// held in registers.
void encrypt_blocks(GOST_28147_Gamma_FB* ctx, const GOST_28147_Vector_Boxes* boxes, const std::uint8_t* in,
                    std::uint8_t* out, std::int32_t blocks, std::uint32_t* fb) noexcept {
    std::uint32_t gamma[2];
    if (boxes != nullptr)
        GOST_28147_vector_cfb_encrypt(boxes, ctx->key_a, ctx->key_b, fb, gamma, in, out,
                                      static_cast<std::size_t>(blocks));
    else
        GOST_28147_cfb_encrypt_blocks(ctx->params->tables, ctx->key_a, ctx->key_b, fb, gamma, in, out, blocks);
    store_block(ctx->gamma, gamma);
    sultra_wipe(gamma, sizeof gamma);
}

// Whole blocks of decryption: the ciphertext is all known, so the gamma
// blocks are made several at a time. A batch's ciphertext is read whole
// before any of its plaintext is written, which keeps in place working.
void decrypt_blocks(GOST_28147_Gamma_FB* ctx, const GOST_28147_Vector_Boxes* boxes, const std::uint8_t* in,
                    std::uint8_t* out, std::int32_t blocks, std::uint32_t* fb) noexcept {
    const std::uint32_t* t = ctx->params->tables;
    std::int32_t done = 0;

    // The vector path: the gamma inputs of a chunk (the feedback block,
    // then every ciphertext block but the chunk's last) and the next
    // feedback block are copied out before any output is written.
    constexpr auto chunk_blocks = static_cast<std::int32_t>(GOST_28147_VECTOR_BATCH * GOST_28147_VECTOR_CHUNK);
    if (boxes != nullptr) {
        std::uint8_t chunk[8 * chunk_blocks];
        while (done < blocks) {
            const std::int32_t n = blocks - done < chunk_blocks ? blocks - done : chunk_blocks;
            const std::uint8_t* src = in + 8 * done;
            std::uint8_t* dst = out + 8 * done;
            store_block(chunk, fb);
            std::memcpy(chunk + 8, src, static_cast<std::size_t>(8 * (n - 1)));
            load_block(fb, src + 8 * (n - 1));
            // Each input group is read before the output group at its index
            // is written; an output just before the input overwrites only
            // bytes already read or copied.
            GOST_28147_vector_gamma(boxes, ctx->key_a, ctx->key_b, chunk, src, dst, static_cast<std::size_t>(n));
            std::memcpy(ctx->gamma, chunk + 8 * (n - 1), 8);
            done += n;
        }
        sultra_wipe(chunk, sizeof chunk);
    }

    std::uint32_t lanes[2 * GOST_28147_LANES];
    std::uint32_t cipher[2 * GOST_28147_LANES];
    while (done < blocks) {
        const std::int32_t n = blocks - done < GOST_28147_LANES ? blocks - done : GOST_28147_LANES;
        const std::uint8_t* src = in + 8 * done;
        lanes[0] = fb[0];
        lanes[1] = fb[1];
        for (std::int32_t k = 0; k < n; ++k) load_block(cipher + 2 * k, src + 8 * k);
        for (std::int32_t k = 1; k < n; ++k) {
            lanes[2 * k] = cipher[2 * k - 2];
            lanes[2 * k + 1] = cipher[2 * k - 1];
        }
        if (n == GOST_28147_LANES) {
            GOST_28147_encrypt_blocks4(t, ctx->key_a, ctx->key_b, lanes);
        } else {
            for (std::int32_t k = 0; k < n; ++k)
                GOST_28147_encrypt_block(t, ctx->key_a, ctx->key_b, lanes + 2 * k, lanes + 2 * k);
        }
        std::uint8_t* dst = out + 8 * done;
        for (std::int32_t k = 0; k < n; ++k) {
            const std::uint32_t plain[2] = {cipher[2 * k] ^ lanes[2 * k], cipher[2 * k + 1] ^ lanes[2 * k + 1]};
            store_block(dst + 8 * k, plain);
        }
        store_block(ctx->gamma, lanes + 2 * (n - 1));
        fb[0] = cipher[2 * n - 2];
        fb[1] = cipher[2 * n - 1];
        done += n;
    }
    sultra_wipe(lanes, sizeof lanes);
    sultra_wipe(cipher, sizeof cipher);
}

sultra_status gamma_fb_crypt(GOST_28147_Gamma_FB* ctx, direction dir, const std::uint8_t* in, std::uint8_t* out,
                             std::int32_t length) noexcept {
    const sultra_status status =
        sultra_bound_use_check(ctx, in != nullptr && out != nullptr && length >= 0, GOST_28147_GAMMA_FB_TAG);
    if (status != STATUS_OK) return status;
    // Anything but 0..7 counts as used up, so a position overwritten through
    // raw memory cannot index outside the blocks.
    if (static_cast<std::uint32_t>(ctx->position) > 8) ctx->position = 8;
    std::int32_t done = 0;

    // Rest of the block in progress.
    if (ctx->position < 8) {
        done = length < 8 - ctx->position ? length : 8 - ctx->position;
        bytes_step(ctx, dir, in, out, done);
    }

    // An output that starts inside the input, after its first byte, would
    // overwrite input bytes that the whole-block paths read later: such a
    // call is processed byte by byte, first to last, each input byte read
    // just before its output byte is written, so bytes the call has already
    // written are read back as input (as one byte at a time gives).
    const auto in_address = reinterpret_cast<std::uintptr_t>(in);
    const auto out_address = reinterpret_cast<std::uintptr_t>(out);
    const bool forward_overlap =
        out_address > in_address && out_address < in_address + static_cast<std::uintptr_t>(length);

    GOST_28147_Vector_Boxes storage;
    const GOST_28147_Vector_Boxes* boxes =
        done < length ? GOST_28147_vector_begin(ctx->params->tables, &storage) : nullptr;

    // Whole blocks, with the feedback block held as words.
    const std::int32_t blocks = forward_overlap ? 0 : (length - done) / 8;
    if (blocks > 0) {
        std::uint32_t fb[2];
        load_block(fb, ctx->feedback);
        if (dir == direction::encrypt) {
            encrypt_blocks(ctx, boxes, in + done, out + done, blocks, fb);
        } else {
            decrypt_blocks(ctx, boxes, in + done, out + done, blocks, fb);
        }
        store_block(ctx->feedback, fb);
        sultra_wipe(fb, sizeof fb);
        done += 8 * blocks;
    }

    // The rest, block by block: the gamma is made from the feedback block as
    // it stands (a partial last block, or every block of an overlapping call).
    while (done < length) {
        if (boxes != nullptr) {
            GOST_28147_vector_encrypt(boxes, ctx->key_a, ctx->key_b, ctx->feedback, ctx->gamma, 1);
        } else {
            std::uint32_t block[2];
            load_block(block, ctx->feedback);
            GOST_28147_encrypt_block(ctx->params->tables, ctx->key_a, ctx->key_b, block, block);
            store_block(ctx->gamma, block);
            sultra_wipe(block, sizeof block);
        }
        ctx->position = 0;
        const std::int32_t n = length - done < 8 ? length - done : 8;
        bytes_step(ctx, dir, in + done, out + done, n);
        done += n;
    }

    GOST_28147_key_refresh(ctx->random, ctx->key_a, ctx->key_b);
    return STATUS_OK;
}

}  // namespace

sultra_status GOST_28147_gamma_fb_encrypt(GOST_28147_Gamma_FB* ctx, const std::uint8_t* in, std::uint8_t* out,
                                          std::int32_t length) noexcept {
    return gamma_fb_crypt(ctx, direction::encrypt, in, out, length);
}

sultra_status GOST_28147_gamma_fb_decrypt(GOST_28147_Gamma_FB* ctx, const std::uint8_t* in, std::uint8_t* out,
                                          std::int32_t length) noexcept {
    return gamma_fb_crypt(ctx, direction::decrypt, in, out, length);
}
