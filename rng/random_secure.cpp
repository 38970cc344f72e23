#include "random_secure.h"

#include "gost28147.h"
#include "random.h"
#include "sultra_wipe.h"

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

    std::uint32_t block[2];
    std::uint8_t bytes[8];
    while (n > 0) {
        Random_step(s);
        block[0] = Random_output_word(s);
        Random_step(s);
        block[1] = Random_output_word(s);
        GOST_28147_encrypt_block(GOST_28147_default_params.tables, key, key + 8, block, block);
        GOST_28147_store_le32(bytes, block[0]);
        GOST_28147_store_le32(bytes + 4, block[1]);
        const std::int32_t m = n < 8 ? n : 8;
        for (std::int32_t t = 0; t < m; ++t) buffer[t] = bytes[t];
        buffer += m;
        n -= m;
    }
    sultra_wipe(key, sizeof key);
    sultra_wipe(block, sizeof block);
    sultra_wipe(bytes, sizeof bytes);
}
