// Fingerprints of stored values and outputs, recorded from the arithmetic
// before any fast path existed (looped Montgomery products, no comb): the
// fixed-base table, public-key tables of derived and imported keys,
// signatures from given nonces and verification statuses of good and
// damaged signatures, on both curves. Any faster primitive or path must
// leave every one of these bytes as it was; a mismatch names the group.
#include <random>

#include "mont.h"
#include "sign_fixture.h"

namespace {

// FNV-1a over 64 bits: enough to tell any changed byte from none.
struct Fingerprint {
    std::uint64_t h = 0xCBF29CE484222325ull;
    void add(const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    }
};

Bytes32 random_bytes(std::mt19937_64& rng) {
    Bytes32 b{};
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

struct CurveCase {
    const char* name;
    std::unique_ptr<GOST_R3410_Params> (*make)();
    std::uint64_t base_table, derived_tables, imported_tables, signatures, statuses;
};

std::unique_ptr<GOST_R3410_Params> make_example() {
    return make_params(EXAMPLE_P, EXAMPLE_Q, "07", "5FBFF498AA938CE739B8E022FBAFEF40563F6E6A3472FC2A514C0CE9DAE23B7E",
                       "02", "08E2A8A0E65147D4BD6316030E16D19C85C97F0A9CA267122B96ABBCEA7E8FC8");
}

const CurveCase CASES[] = {
    {"example", make_example, 0x83015881F4F9220Full, 0xE0743FEDC37F300Full, 0x0325A654D2497C07ull,
     0x22B50767D6126D9Eull, 0xED5BAD2B93736704ull},
    {"cryptopro_a", make_cryptopro_a, 0x770FC4893D788213ull, 0xF0B07AB9C688F4C6ull, 0xCB8FFCB827FA414Eull,
     0x4A3CC9719B00A9FCull, 0x4F301DE97C7C6DA5ull},
};

// Each case runs with the fast multiplication and with the portable one.
TEST(StoredValues, SameBytesAsThePlainArithmetic) {
    struct Restore {
        bool before = mont_fast_path(true);
        ~Restore() { mont_fast_path(before); }
    } restore;
    for (const bool fast : {true, false})
    for (const auto& c : CASES) {
        SCOPED_TRACE(std::string(c.name) + (fast ? ", fast path" : ", portable path"));
        mont_fast_path(fast);
        const auto params = c.make();
        std::mt19937_64 rng(20240611);

        Fingerprint base;
        base.add(params->base_table, sizeof params->base_table);

        // Public-key tables of derived keys (random d, some near 0 and q).
        Fingerprint derived, signatures, statuses;
        for (int i = 0; i < 48; ++i) {
            KeyPair kp(params.get());
            Bytes32 d = random_bytes(rng);
            if (i == 0) d = num("01");
            if (i == 1) d = odd_minus_one(num(c.make == make_example ? EXAMPLE_Q : CRYPTOPRO_A_Q));
            ASSERT_EQ(GOST_R3410_set_private_key(kp.get(), d.data()), STATUS_OK);
            ASSERT_EQ(GOST_R3410_gen_public_key(kp.get()), STATUS_OK);
            derived.add(kp->public_table, sizeof kp->public_table);
            derived.add(kp->key_a, sizeof kp->key_a);
            derived.add(kp->key_b, sizeof kp->key_b);

            // Signatures from given nonces, and what verification says of
            // them and of damaged copies.
            for (int j = 0; j < 2; ++j) {
                const Bytes32 e = random_bytes(rng);
                const Bytes32 k = random_bytes(rng);
                Bytes64 sig{};
                ASSERT_EQ(GOST_R3410_sign_with_nonces(kp.get(), e.data(), sig.data(), k.data(), 1), STATUS_OK);
                signatures.add(sig.data(), sig.size());
                const sultra_status good = GOST_R3410_verify(kp.get(), e.data(), sig.data());
                ASSERT_EQ(good, STATUS_OK);
                sultra_status st[4];
                Bytes64 bad = sig;
                bad[static_cast<std::size_t>(rng() % 32)] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                st[0] = GOST_R3410_verify(kp.get(), e.data(), bad.data());
                bad = sig;
                bad[32 + static_cast<std::size_t>(rng() % 32)] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                st[1] = GOST_R3410_verify(kp.get(), e.data(), bad.data());
                Bytes32 e2 = e;
                e2[static_cast<std::size_t>(rng() % 32)] ^= 0x10;
                st[2] = GOST_R3410_verify(kp.get(), e2.data(), sig.data());
                const Bytes32 r = random_bytes(rng), s = random_bytes(rng);
                const Bytes64 junk = concat(r, s);
                st[3] = GOST_R3410_verify(kp.get(), e.data(), junk.data());
                statuses.add(st, sizeof st);
            }
        }

        // Imported keys, on the curve or not: the table is built as given.
        Fingerprint imported;
        for (int i = 0; i < 16; ++i) {
            KeyPair kp(params.get());
            const Bytes32 x = random_bytes(rng), y = random_bytes(rng);
            ASSERT_EQ(GOST_R3410_set_public_key(kp.get(), x.data(), y.data()), STATUS_OK);
            imported.add(kp->public_table, sizeof kp->public_table);
            const Bytes32 e = random_bytes(rng);
            // Drawn in sequence (the order of function arguments is the
            // compiler's): s first, then r, as the fingerprints were recorded.
            const Bytes32 sig_s = random_bytes(rng), sig_r = random_bytes(rng);
            const Bytes64 sig = concat(sig_r, sig_s);
            const sultra_status st = GOST_R3410_verify(kp.get(), e.data(), sig.data());
            statuses.add(&st, sizeof st);
        }

        EXPECT_EQ(base.h, c.base_table) << "base_table";
        EXPECT_EQ(derived.h, c.derived_tables) << "public_table of derived keys";
        EXPECT_EQ(imported.h, c.imported_tables) << "public_table of imported keys";
        EXPECT_EQ(signatures.h, c.signatures) << "signatures";
        EXPECT_EQ(statuses.h, c.statuses) << "verification statuses";
    }
}

}  // namespace
