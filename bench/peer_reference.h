// Shared inputs of the peer benchmarks and a small reference for checking
// each peer once before timing it, so that no row measures a misconfigured
// call. The reference is our verified block transform with the GOST R
// 34.11-94 test substitution set and an unmasked key (key_b = 0).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gost28147.h"

namespace peer {

inline constexpr std::size_t MIB = 1 << 20;
inline constexpr std::size_t SMALL = 64;
// Longer than 1 KiB, so a peer that meshes its key (every 1024 bytes)
// no longer matches the reference.
inline constexpr std::size_t CHECK = 4096;

inline std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i * 131u + seed * 17u + (i >> 8)) & 0xFF);
    return v;
}

inline const std::vector<std::uint8_t>& key() {
    static const std::vector<std::uint8_t> k = pattern(32, 1);
    return k;
}
inline const std::vector<std::uint8_t>& synchro() {
    static const std::vector<std::uint8_t> s = pattern(8, 2);
    return s;
}
inline const std::vector<std::uint8_t>& data() {
    static const std::vector<std::uint8_t> d = pattern(MIB, 3);
    return d;
}
// The value signed: 32 bytes, most significant first as a number.
inline const std::vector<std::uint8_t>& digest() {
    static const std::vector<std::uint8_t> d = pattern(32, 4);
    return d;
}

inline std::vector<std::uint8_t> hex(const char* text) {
    std::vector<std::uint8_t> out;
    int high = -1;
    for (const char* c = text; *c; ++c) {
        int v;
        if (*c >= '0' && *c <= '9') v = *c - '0';
        else if (*c >= 'a' && *c <= 'f') v = *c - 'a' + 10;
        else if (*c >= 'A' && *c <= 'F') v = *c - 'A' + 10;
        else continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

inline std::vector<std::uint8_t> reversed(std::vector<std::uint8_t> v) {
    return {v.rbegin(), v.rend()};
}

// GOST R 34.11-94 of "abc", digest bytes in output order.
inline constexpr const char* HASH_ABC_TEST = "f3134348c44fb1b2a277729e2285ebb5cb5e0f29c975bc753b70497c06a4d51d";
inline constexpr const char* HASH_ABC_CRYPTOPRO = "b285056dbf18d7392d7677369524dd14747459ed8143997e163b2986f92fd42c";

// The two curves, big-endian hex.
struct Curve {
    const char* p;
    const char* a;
    const char* b;
    const char* q;
    const char* x;
    const char* y;
};
inline constexpr Curve EXAMPLE_CURVE = {
    "8000000000000000000000000000000000000000000000000000000000000431",
    "0000000000000000000000000000000000000000000000000000000000000007",
    "5FBFF498AA938CE739B8E022FBAFEF40563F6E6A3472FC2A514C0CE9DAE23B7E",
    "8000000000000000000000000000000150FE8A1892976154C59CFC193ACCF5B3",
    "0000000000000000000000000000000000000000000000000000000000000002",
    "08E2A8A0E65147D4BD6316030E16D19C85C97F0A9CA267122B96ABBCEA7E8FC8",
};
inline constexpr Curve CRYPTOPRO_A_CURVE = {
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFD97",
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFD94",
    "00000000000000000000000000000000000000000000000000000000000000A6",
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF6C611070995AD10045841B09B761B893",
    "0000000000000000000000000000000000000000000000000000000000000001",
    "8D91E471E0989CDA27DF505A453F2B7635294F2DDF23E3B122ACC99C9E9F1E14",
};

// The signature example of GOST R 34.10-2001 on the example curve: public
// key, digest value e and the signature r || s it verifies.
inline constexpr const char* EXAMPLE_QX = "7F2B49E270DB6D90D8595BEC458B50C58585BA1D4E9B788F6689DBD8E56FD80B";
inline constexpr const char* EXAMPLE_QY = "26F1B489D6701DD185C8413A977B3CBBAF64D1C593D26627DFFB101A87FF77DA";
inline constexpr const char* EXAMPLE_E = "2DFBC1B372D89A1188C09C52E0EEC61FCE52032AB1022E8E67ECE6672B043EE5";
inline constexpr const char* EXAMPLE_R = "41AA28D2F1AB148280CD9ED56FEDA41974053554A42767B83AD043FD39DC0493";
inline constexpr const char* EXAMPLE_S = "01456C64BA4642A1653C235A98A60249BCD6D3F746B631DF928014F6C5BF9C40";

// ---- Reference modes (no key meshing) -----------------------------------
//
// By default over our block encryption with the test substitution set; a
// peer whose set we do not have supplies its own single-block encryption,
// so that its modes and its meshing setting are still checked.

struct Reference {
    std::uint32_t key_a[8];
    std::uint32_t key_b[8] = {};
    std::function<void(std::uint32_t*)> block_encrypt;

    Reference() {
        for (int i = 0; i < 8; ++i) key_a[i] = sultra_load_le32(key().data() + 4 * i);
    }
    explicit Reference(std::function<void(std::uint32_t*)> encrypt_one) : Reference() {
        block_encrypt = std::move(encrypt_one);
    }
    void encrypt(std::uint32_t block[2]) const {
        if (block_encrypt) block_encrypt(block);
        else GOST_28147_encrypt_block(GOST_28147_default_params.tables, key_a, key_b, block, block);
    }
    static void load(std::uint32_t block[2], const std::uint8_t* p) {
        block[0] = sultra_load_le32(p);
        block[1] = sultra_load_le32(p + 4);
    }
    static void store(std::uint8_t* p, const std::uint32_t block[2]) {
        sultra_store_le32(p, block[0]);
        sultra_store_le32(p + 4, block[1]);
    }

    std::vector<std::uint8_t> ecb(const std::uint8_t* in, std::size_t n) const {
        std::vector<std::uint8_t> out(n);
        for (std::size_t i = 0; i < n; i += 8) {
            std::uint32_t b[2];
            load(b, in + i);
            encrypt(b);
            store(out.data() + i, b);
        }
        return out;
    }

    // Gamma: the encrypted synchro gives N3, N4; each block adds C2 to N3
    // (mod 2^32) and C1 to N4, folding a carry back in, and encrypts them.
    std::vector<std::uint8_t> gamma(const std::uint8_t* in, std::size_t n) const {
        std::vector<std::uint8_t> out(n);
        std::uint32_t s[2];
        load(s, synchro().data());
        encrypt(s);
        for (std::size_t i = 0; i < n; i += 8) {
            s[0] += 0x01010101u;
            const std::uint32_t n4 = s[1] + 0x01010104u;
            s[1] = n4 < 0x01010104u ? n4 + 1 : n4;
            std::uint32_t g[2] = {s[0], s[1]};
            encrypt(g);
            std::uint8_t gb[8];
            store(gb, g);
            for (std::size_t j = 0; j < 8 && i + j < n; ++j) out[i + j] = static_cast<std::uint8_t>(in[i + j] ^ gb[j]);
        }
        return out;
    }

    std::vector<std::uint8_t> cfb_encrypt(const std::uint8_t* in, std::size_t n) const {
        std::vector<std::uint8_t> out(n);
        std::uint8_t feedback[8];
        std::memcpy(feedback, synchro().data(), 8);
        for (std::size_t i = 0; i < n; i += 8) {
            std::uint32_t g[2];
            load(g, feedback);
            encrypt(g);
            std::uint8_t gb[8];
            store(gb, g);
            for (std::size_t j = 0; j < 8; ++j) out[i + j] = static_cast<std::uint8_t>(in[i + j] ^ gb[j]);
            std::memcpy(feedback, out.data() + i, 8);
        }
        return out;
    }

    // The 8-byte running state after all blocks (zero start, no synchro).
    std::vector<std::uint8_t> mac(const std::uint8_t* in, std::size_t n) const {
        std::uint32_t state[2] = {0, 0};
        for (std::size_t i = 0; i < n; i += 8) {
            std::uint32_t d[2];
            load(d, in + i);
            GOST_28147_mac_block(GOST_28147_default_params.tables, key_a, key_b, state, d);
        }
        std::vector<std::uint8_t> out(8);
        store(out.data(), state);
        return out;
    }
};

inline const Reference& reference() {
    static const Reference r;
    return r;
}

// Marks a row whose peer output did not match: the row still runs (speed
// does not depend on the substitution set) but says what differs.
inline void check(benchmark::State& state, bool ok, const char* what) {
    if (!ok) state.SetLabel(std::string("differs from reference: ") + what);
}

inline void bytes(benchmark::State& state, std::size_t n) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}
inline void items(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

}  // namespace peer
