// Shared pieces of the mode tests: deterministic inputs, and plain
// byte-at-a-time models of the three modes written straight from their
// definitions, against which the batched code paths are checked.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "gamma.h"
#include "gost28147.h"
#include "test_support.h"

inline constexpr std::uint32_t MODES_SEED = 0x28147u;

inline std::vector<std::uint8_t> random_bytes(std::mt19937& rng, std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

// The key in the clear as shares (A = K, B = 0).
struct ClearKey {
    std::uint32_t a[8];
    std::uint32_t b[8] = {};
    explicit ClearKey(const std::uint8_t* key) {
        for (int i = 0; i < 8; ++i) a[i] = sultra_load_le32(key + 4 * i);
    }
};

inline void model_encrypt(const ClearKey& k, const std::uint32_t in[2], std::uint8_t out[8]) {
    std::uint32_t block[2];
    GOST_28147_encrypt_block(GOST_28147_default_params.tables, k.a, k.b, in, block);
    sultra_store_le32(out, block[0]);
    sultra_store_le32(out + 4, block[1]);
}

inline std::vector<std::uint8_t> model_gamma(const std::uint8_t* key, const std::uint8_t* synchro,
                                             const std::vector<std::uint8_t>& in) {
    const ClearKey k(key);
    std::uint32_t counter[2] = {sultra_load_le32(synchro), sultra_load_le32(synchro + 4)};
    GOST_28147_encrypt_block(GOST_28147_default_params.tables, k.a, k.b, counter, counter);
    std::vector<std::uint8_t> out(in.size());
    std::uint8_t gamma[8];
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (i % 8 == 0) {
            GOST_28147_gamma_step(counter);
            model_encrypt(k, counter, gamma);
        }
        out[i] = static_cast<std::uint8_t>(in[i] ^ gamma[i % 8]);
    }
    return out;
}

inline std::vector<std::uint8_t> model_gamma_fb(const std::uint8_t* key, const std::uint8_t* synchro,
                                                const std::vector<std::uint8_t>& in, bool decrypt) {
    const ClearKey k(key);
    std::uint8_t feedback[8];
    for (int i = 0; i < 8; ++i) feedback[i] = synchro[i];
    std::vector<std::uint8_t> out(in.size());
    std::uint8_t gamma[8];
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (i % 8 == 0) {
            const std::uint32_t fb[2] = {sultra_load_le32(feedback), sultra_load_le32(feedback + 4)};
            model_encrypt(k, fb, gamma);
        }
        out[i] = static_cast<std::uint8_t>(in[i] ^ gamma[i % 8]);
        feedback[i % 8] = decrypt ? in[i] : out[i];
    }
    return out;
}

inline std::vector<std::uint8_t> model_mac(const std::uint8_t* key, const std::uint8_t* iv,
                                           const std::vector<std::uint8_t>& data) {
    const ClearKey k(key);
    std::uint32_t state[2] = {sultra_load_le32(iv), sultra_load_le32(iv + 4)};
    for (std::size_t off = 0; off < data.size(); off += 8) {
        std::uint8_t block[8] = {};
        for (std::size_t j = 0; j < 8 && off + j < data.size(); ++j) block[j] = data[off + j];
        const std::uint32_t d[2] = {sultra_load_le32(block), sultra_load_le32(block + 4)};
        GOST_28147_mac_block(GOST_28147_default_params.tables, k.a, k.b, state, d);
    }
    std::vector<std::uint8_t> out(8);
    sultra_store_le32(out.data(), state[0]);
    sultra_store_le32(out.data() + 4, state[1]);
    return out;
}

// Splits n into chunk lengths drawn at random in 0..max (zeros included).
inline std::vector<std::size_t> random_splits(std::mt19937& rng, std::size_t n, std::size_t max) {
    std::vector<std::size_t> parts;
    while (n > 0) {
        const std::size_t p = std::min<std::size_t>(n, rng() % (max + 1));
        parts.push_back(p);
        n -= p;
    }
    return parts;
}

inline bool key_words_equal(const std::uint32_t* a, const std::uint32_t* b, const std::uint8_t* key) {
    for (int i = 0; i < 8; ++i)
        if (a[i] + b[i] != sultra_load_le32(key + 4 * i)) return false;
    return true;
}
