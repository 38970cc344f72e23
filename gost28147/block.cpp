#include "gost28147.h"
#include "round.h"

// Rounds alternate between the two halves instead of swapping them: R is
// updated from L, then L from R. After an even number of rounds L holds N1;
// the unswapped final round of the 32-round cycles leaves N1 in R instead.
#define GOST_PAIR(i, j) \
    r = GOST_28147_round(t, l, a[i], b[i], r); \
    l = GOST_28147_round(t, r, a[j], b[j], l);
#define GOST_FORWARD GOST_PAIR(0, 1) GOST_PAIR(2, 3) GOST_PAIR(4, 5) GOST_PAIR(6, 7)
#define GOST_BACKWARD GOST_PAIR(7, 6) GOST_PAIR(5, 4) GOST_PAIR(3, 2) GOST_PAIR(1, 0)

void GOST_28147_encrypt_block(const std::uint32_t* tables, const std::uint32_t* a, const std::uint32_t* b,
                              const std::uint32_t in[2], std::uint32_t out[2]) noexcept {
    const GOST_28147_Tables t = GOST_28147_tables(tables);
    std::uint32_t l = in[0];
    std::uint32_t r = in[1];
    GOST_FORWARD GOST_FORWARD GOST_FORWARD GOST_BACKWARD
    out[0] = r;
    out[1] = l;
}

void GOST_28147_decrypt_block(const std::uint32_t* tables, const std::uint32_t* a, const std::uint32_t* b,
                              const std::uint32_t in[2], std::uint32_t out[2]) noexcept {
    const GOST_28147_Tables t = GOST_28147_tables(tables);
    std::uint32_t l = in[0];
    std::uint32_t r = in[1];
    GOST_FORWARD GOST_BACKWARD GOST_BACKWARD GOST_BACKWARD
    out[0] = r;
    out[1] = l;
}

void GOST_28147_mac_block(const std::uint32_t* tables, const std::uint32_t* a, const std::uint32_t* b,
                          std::uint32_t state[2], const std::uint32_t data[2]) noexcept {
    const GOST_28147_Tables t = GOST_28147_tables(tables);
    std::uint32_t l = state[0] ^ data[0];
    std::uint32_t r = state[1] ^ data[1];
    GOST_FORWARD GOST_FORWARD
    state[0] = l;
    state[1] = r;
}

#undef GOST_BACKWARD
#undef GOST_FORWARD
#undef GOST_PAIR
