#include "lanes.h"

#include "round.h"
#include "schedule.h"

namespace {

// Where lane k finds its key words: one pair of shares for all lanes, or a
// pair per lane.
struct SharedKey {
    const std::uint32_t* a;
    const std::uint32_t* b;
    [[gnu::always_inline]] std::uint32_t key_a(int, int i) const noexcept { return a[i]; }
    [[gnu::always_inline]] std::uint32_t key_b(int, int i) const noexcept { return b[i]; }
};
// A plain key per lane, not split into shares (the hash step).
struct LanePlainKeys {
    const std::uint32_t (*a)[8];
    [[gnu::always_inline]] std::uint32_t key_a(int k, int i) const noexcept { return a[k][i]; }
};

template <class Keys>
concept Shared = requires(const Keys& k) { k.key_b(0, 0); };

template <class Keys>
[[gnu::always_inline]] inline std::uint32_t lane_round(const GOST_28147_Tables& t, const Keys& keys, int k, int i,
                                                       std::uint32_t n, std::uint32_t other) noexcept {
    if constexpr (Shared<Keys>)
        return GOST_28147_round(t, n, keys.key_a(k, i), keys.key_b(k, i), other);
    else
        return GOST_28147_round_plain(t, n, keys.key_a(k, i), other);
}

// The scheme of the single block: the halves alternate instead of swapping,
// and the unswapped last round leaves N1 in r. Every lane runs its own
// round chain, each with the barrier between its two share additions.
template <GOST_28147_Cycle C, class Keys>
[[gnu::always_inline]] inline void blocks4(const std::uint32_t* tables, const Keys& keys,
                                           std::uint32_t blocks[2 * GOST_28147_LANES]) noexcept {
    const GOST_28147_Tables t = GOST_28147_tables(tables);
    std::uint32_t l[GOST_28147_LANES];
    std::uint32_t r[GOST_28147_LANES];
    for (int k = 0; k < GOST_28147_LANES; ++k) {
        l[k] = blocks[2 * k];
        r[k] = blocks[2 * k + 1];
    }
    const auto pair = [&](int i, int j) __attribute__((always_inline)) {
#pragma GCC unroll 4
        for (int k = 0; k < GOST_28147_LANES; ++k) r[k] = lane_round(t, keys, k, i, l[k], r[k]);
#pragma GCC unroll 4
        for (int k = 0; k < GOST_28147_LANES; ++k) l[k] = lane_round(t, keys, k, j, r[k], l[k]);
    };
    GOST_28147_run_cycle<C>(pair);
    for (int k = 0; k < GOST_28147_LANES; ++k) {
        blocks[2 * k] = r[k];
        blocks[2 * k + 1] = l[k];
    }
}

}  // namespace

void GOST_28147_encrypt_blocks4(const std::uint32_t* tables, const std::uint32_t* key_a,
                                const std::uint32_t* key_b, std::uint32_t blocks[2 * GOST_28147_LANES]) noexcept {
    blocks4<GOST_28147_Cycle::encrypt>(tables, SharedKey{key_a, key_b}, blocks);
}

void GOST_28147_decrypt_blocks4(const std::uint32_t* tables, const std::uint32_t* key_a,
                                const std::uint32_t* key_b, std::uint32_t blocks[2 * GOST_28147_LANES]) noexcept {
    blocks4<GOST_28147_Cycle::decrypt>(tables, SharedKey{key_a, key_b}, blocks);
}

void GOST_28147_encrypt_blocks4_keys(const std::uint32_t* tables, const std::uint32_t keys[GOST_28147_LANES][8],
                                     std::uint32_t blocks[2 * GOST_28147_LANES]) noexcept {
    blocks4<GOST_28147_Cycle::encrypt>(tables, LanePlainKeys{keys}, blocks);
}
