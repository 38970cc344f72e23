#include "random_secure.h"

#include "gost28147.h"
#include "random.h"
#include "sultra_wipe.h"
#include "vector.h"

void Random_Secure(Random_State* state, std::uint8_t* buffer, std::int32_t n) noexcept {
    if (buffer == nullptr || n <= 0) return;
    const Random_Draw draw(state);
    Random_State* s = draw.state;
    Random_ensure_seeded(s);

    // w0..w7 form the first share array, w8..w15 the second.
    std::uint32_t key[16];
    for (std::uint32_t& w : key) {
        Random_step(s);
        w = Random_output_word(s);
    }

    // The generator's blocks are drawn a chunk at a time and encrypted
    // together; the encryption does not touch the generator, so the bytes
    // are those of drawing and encrypting one block after the other. On the
    // vector path the built-in parameters' boxes are in registers and no
    // load depends on the key or the blocks.
    const GOST_28147_Vector_Boxes* boxes = GOST_28147_vector_default();
    constexpr std::int32_t CHUNK = 40;
    std::uint8_t chunk[8 * CHUNK];
    std::uint32_t block[2];
    while (n > 0) {
        const std::int32_t needed = (n + 7) / 8;
        const std::int32_t blocks = needed < CHUNK ? needed : CHUNK;
        for (std::int32_t k = 0; k < blocks; ++k) {
            Random_step(s);
            block[0] = Random_output_word(s);
            Random_step(s);
            block[1] = Random_output_word(s);
            if (boxes == nullptr)
                GOST_28147_encrypt_block(GOST_28147_default_params.tables, key, key + 8, block, block);
            sultra_store_le32(chunk + 8 * k, block[0]);
            sultra_store_le32(chunk + 8 * k + 4, block[1]);
        }
        if (boxes != nullptr)
            GOST_28147_vector_encrypt(boxes, key, key + 8, chunk, chunk, static_cast<std::size_t>(blocks));
        const std::int32_t m = n < 8 * blocks ? n : 8 * blocks;
        for (std::int32_t t = 0; t < m; ++t) buffer[t] = chunk[t];
        buffer += m;
        n -= m;
    }
    sultra_wipe(key, sizeof key);
    sultra_wipe(block, sizeof block);
    sultra_wipe(chunk, sizeof chunk);
}
