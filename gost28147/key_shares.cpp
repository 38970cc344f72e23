#include "key_shares.h"

#include "random.h"
#include "sultra_bytes.h"
#include "sultra_wipe.h"

void GOST_28147_key_refresh(Random_State* random, std::uint32_t* key_a, std::uint32_t* key_b) noexcept {
    std::uint8_t bytes[32];
    std::uint32_t r[8];
    Random(random, bytes, sizeof bytes);
    for (int i = 0; i < 8; ++i) r[i] = sultra_load_le32(bytes + 4 * i);
    for (int i = 0; i < 8; ++i) {
        key_a[i] -= r[i];
        key_b[i] += r[i];
    }
    sultra_wipe(bytes, sizeof bytes);
    sultra_wipe(r, sizeof r);
}

void GOST_28147_key_load(Random_State* random, std::uint32_t* key_a, std::uint32_t* key_b,
                         const std::uint8_t* key) noexcept {
    for (int i = 0; i < 8; ++i) {
        key_a[i] = sultra_load_le32(key + 4 * i);
        key_b[i] = 0;
    }
    GOST_28147_key_refresh(random, key_a, key_b);
}
