#include "chain.h"

#include "gost28147.h"
#include "round.h"

// The round scheme of the single-block transforms (block.cpp): the halves
// alternate instead of swapping.
#define GOST_PAIR(i, j) \
    r = GOST_28147_round(t, l, a[i], b[i], r); \
    l = GOST_28147_round(t, r, a[j], b[j], l);
#define GOST_FORWARD GOST_PAIR(0, 1) GOST_PAIR(2, 3) GOST_PAIR(4, 5) GOST_PAIR(6, 7)
#define GOST_BACKWARD GOST_PAIR(7, 6) GOST_PAIR(5, 4) GOST_PAIR(3, 2) GOST_PAIR(1, 0)

void GOST_28147_mac_blocks(const std::uint32_t* tables, const std::uint32_t* a, const std::uint32_t* b,
                           std::uint32_t state[2], const std::uint8_t* data, std::int32_t blocks) noexcept {
    const GOST_28147_Tables t = GOST_28147_tables(tables);
    std::uint32_t l = state[0];
    std::uint32_t r = state[1];
    for (std::int32_t k = 0; k < blocks; ++k, data += 8) {
        l ^= sultra_load_le32(data);
        r ^= sultra_load_le32(data + 4);
        GOST_FORWARD GOST_FORWARD
    }
    state[0] = l;
    state[1] = r;
}

void GOST_28147_cfb_encrypt_blocks(const std::uint32_t* tables, const std::uint32_t* a, const std::uint32_t* b,
                                   std::uint32_t feedback[2], std::uint32_t gamma[2], const std::uint8_t* in,
                                   std::uint8_t* out, std::int32_t blocks) noexcept {
    const GOST_28147_Tables t = GOST_28147_tables(tables);
    std::uint32_t n1 = feedback[0];
    std::uint32_t n2 = feedback[1];
    std::uint32_t g1 = 0;
    std::uint32_t g2 = 0;
    for (std::int32_t k = 0; k < blocks; ++k, in += 8, out += 8) {
        std::uint32_t l = n1;
        std::uint32_t r = n2;
        GOST_FORWARD GOST_FORWARD GOST_FORWARD GOST_BACKWARD
        // The unswapped last round leaves N1 in r.
        g1 = r;
        g2 = l;
        n1 = g1 ^ sultra_load_le32(in);
        n2 = g2 ^ sultra_load_le32(in + 4);
        sultra_store_le32(out, n1);
        sultra_store_le32(out + 4, n2);
    }
    feedback[0] = n1;
    feedback[1] = n2;
    gamma[0] = g1;
    gamma[1] = g2;
}

#undef GOST_BACKWARD
#undef GOST_FORWARD
#undef GOST_PAIR
