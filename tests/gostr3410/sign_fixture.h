// A key-pair context on the heap with its own crafted random state, and the
// byte helpers the key-pair and signing suites share.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "example_vectors.h"
#include "keys.h"
#include "params.h"
#include "sign.h"
#include "sultra_contexts.h"
#include "test_support.h"

using Bytes32 = std::array<std::uint8_t, 32>;
using Bytes64 = std::array<std::uint8_t, 64>;

// A number of up to 32 bytes in hex, right-aligned: num("05") is 5.
inline Bytes32 num(const std::string& text) {
    const std::vector<std::uint8_t> v = hex(text);
    Bytes32 out{};
    const std::size_t n = v.size() < 32 ? v.size() : 32;
    std::memcpy(out.data() + 32 - n, v.data() + v.size() - n, n);
    return out;
}

inline Bytes64 concat(const Bytes32& r, const Bytes32& s) {
    Bytes64 out{};
    std::memcpy(out.data(), r.data(), 32);
    std::memcpy(out.data() + 32, s.data(), 32);
    return out;
}

// a + b as 32-byte big-endian numbers (mod 2^256).
inline Bytes32 add_be(const Bytes32& a, const Bytes32& b) {
    Bytes32 out{};
    unsigned carry = 0;
    for (std::size_t i = 32; i-- > 0;) {
        const unsigned sum = a[i] + b[i] + carry;
        out[i] = static_cast<std::uint8_t>(sum);
        carry = sum >> 8;
    }
    return out;
}

// n - 1 for an odd n: only the last byte changes.
inline Bytes32 odd_minus_one(Bytes32 n) {
    n[31] = static_cast<std::uint8_t>(n[31] - 1);
    return n;
}

struct KeyPair {
    std::unique_ptr<GOST_R3410> ctx = std::make_unique<GOST_R3410>();
    std::unique_ptr<Random_State> random = std::make_unique<Random_State>(crafted_random_state());

    // Bound to `params` (null: the built-in curve).
    explicit KeyPair(const GOST_R3410_Params* params = nullptr) {
        EXPECT_EQ(GOST_R3410_init(ctx.get(), params, random.get()), STATUS_OK);
    }

    GOST_R3410* operator->() { return ctx.get(); }
    GOST_R3410* get() { return ctx.get(); }

    // The example private key with the public key derived from it.
    void load_example() {
        const Bytes32 d = num(EXAMPLE_D);
        ASSERT_EQ(GOST_R3410_set_private_key(get(), d.data()), STATUS_OK);
        ASSERT_EQ(GOST_R3410_gen_public_key(get()), STATUS_OK);
    }

    Bytes32 private_key() {
        Bytes32 d{};
        EXPECT_EQ(GOST_R3410_get_private_key(get(), d.data()), STATUS_OK);
        return d;
    }

    std::vector<std::uint8_t> bytes() const {
        const auto* p = reinterpret_cast<const std::uint8_t*>(ctx.get());
        return {p, p + sizeof(GOST_R3410)};
    }
};

// A curve parameters context set from hex numbers.
inline std::unique_ptr<GOST_R3410_Params> make_params(const char* p, const char* q, const char* a, const char* b,
                                                      const char* x, const char* y) {
    auto params = std::make_unique<GOST_R3410_Params>();
    const Bytes32 np = num(p), nq = num(q), na = num(a), nb = num(b), nx = num(x), ny = num(y);
    EXPECT_EQ(GOST_R3410_params_set(params.get(), np.data(), nq.data(), na.data(), nb.data(), nx.data(), ny.data()),
              STATUS_OK);
    return params;
}

inline std::unique_ptr<GOST_R3410_Params> make_cryptopro_a() {
    return make_params(CRYPTOPRO_A_P, CRYPTOPRO_A_Q, CRYPTOPRO_A_A, CRYPTOPRO_A_B, CRYPTOPRO_A_X, CRYPTOPRO_A_Y);
}
