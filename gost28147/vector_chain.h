// The one-block drivers of the chained modes (imitation insert, feedback
// encryption), written once for the AVX2 file and the AVX-512 file. Each
// includes this header inside its unnamed namespace, after its target
// pragma, <cstdint>, <cstddef> and schedule.h, and after defining for its
// register type:
//   key_word(p)        a key word broadcast from memory for one round,
//   load_word(p)       a little-endian word of memory into word 0,
//   store_word(p, v)   word 0 to memory, straight from the vector register,
//   chain_round(c, n, a, b, other)   other XOR f((n + a) + b) on word 0,
// so that the block of the chain stays in word 0 of two vector registers
// (the other words carry along unused) and never passes through a general
// register. The caller clears the registers afterwards.
#pragma once

// The 32 rounds of encryption, or the 16 of the imitation insert (Mac), the
// halves alternating as in the single-block transforms.
template <bool Mac, class Boxes, class V>
[[gnu::always_inline]] inline void chain_rounds(const Boxes& c, const std::uint32_t* a, const std::uint32_t* b, V& l,
                                                V& r) noexcept {
    // The key pointers pass through an empty asm at every pair of rounds, so
    // the compiler addresses the words from them instead of holding sixteen
    // precomputed addresses.
    const auto pair = [&](int i, int j) __attribute__((always_inline)) {
        asm("" : "+r"(a), "+r"(b));
        r = chain_round(c, l, key_word(a + i), key_word(b + i), r);
        l = chain_round(c, r, key_word(a + j), key_word(b + j), l);
    };
    const auto forward = [&]() __attribute__((always_inline)) {
        pair(0, 1);
        pair(2, 3);
        pair(4, 5);
        pair(6, 7);
    };
    if constexpr (Mac) {
        forward();
        forward();
    } else {
        GOST_28147_run_cycle<GOST_28147_Cycle::encrypt>(pair);
    }
}

// state = 16-round transform of (state XOR block) for `first` (if not null)
// and then each of the `blocks` blocks of data.
template <class Boxes>
[[gnu::always_inline]] inline void chain_mac(const Boxes& c, const std::uint32_t* key_a, const std::uint32_t* key_b,
                                             std::uint32_t state[2], const std::uint8_t* first,
                                             const std::uint8_t* data, std::size_t blocks) noexcept {
    auto l = load_word(&state[0]);
    auto r = load_word(&state[1]);
    if (first != nullptr) {
        l ^= load_word(first);
        r ^= load_word(first + 4);
        chain_rounds<true>(c, key_a, key_b, l, r);
    }
    for (std::size_t k = 0; k < blocks; ++k, data += 8) {
        // The pointer stays a pointer: no indexed addressing.
        asm("" : "+r"(data));
        l ^= load_word(data);
        r ^= load_word(data + 4);
        chain_rounds<true>(c, key_a, key_b, l, r);
    }
    store_word(&state[0], l);
    store_word(&state[1], r);
}

// Feedback encryption of `blocks` blocks: gamma = encryption of the feedback
// block, out = in XOR gamma, and the ciphertext block is the next feedback
// block; `feedback` and `gamma` are left holding the last of each.
template <class Boxes>
[[gnu::always_inline]] inline void chain_cfb_encrypt(const Boxes& c, const std::uint32_t* key_a,
                                                     const std::uint32_t* key_b, std::uint32_t feedback[2],
                                                     std::uint32_t gamma[2], const std::uint8_t* in,
                                                     std::uint8_t* out, std::size_t blocks) noexcept {
    auto n1 = load_word(&feedback[0]);
    auto n2 = load_word(&feedback[1]);
    decltype(n1) g1{};
    decltype(n1) g2{};
    for (std::size_t k = 0; k < blocks; ++k, in += 8, out += 8) {
        // The pointers stay pointers: no indexed addressing.
        asm("" : "+r"(in), "+r"(out));
        auto l = n1;
        auto r = n2;
        chain_rounds<false>(c, key_a, key_b, l, r);
        // The unswapped last round leaves N1 in r.
        g1 = r;
        g2 = l;
        n1 = g1 ^ load_word(in);
        n2 = g2 ^ load_word(in + 4);
        store_word(out, n1);
        store_word(out + 4, n2);
    }
    store_word(&feedback[0], n1);
    store_word(&feedback[1], n2);
    store_word(&gamma[0], g1);
    store_word(&gamma[1], g2);
}
