#include <gtest/gtest.h>

#include <cstring>

#include "gamma_fb.h"
#include "modes_support.h"

namespace {

class GammaFB : public ::testing::Test {
protected:
    std::mt19937 rng{MODES_SEED + 1};
    Random_State random = crafted_random_state();
    GOST_28147_Gamma_FB ctx{};
    std::vector<std::uint8_t> key = random_bytes(rng, 32);
    std::vector<std::uint8_t> synchro = random_bytes(rng, 8);

    void init(const std::uint8_t* s) {
        ASSERT_EQ(GOST_28147_gamma_fb_clear(&ctx), STATUS_OK);
        ASSERT_EQ(GOST_28147_gamma_fb_init(&ctx, nullptr, &random, key.data(), s), STATUS_OK);
    }
    // decrypt selects the direction; in_place runs each part over one buffer.
    std::vector<std::uint8_t> run(bool decrypt, const std::vector<std::uint8_t>& in,
                                  const std::vector<std::size_t>& parts, bool in_place = false) {
        std::vector<std::uint8_t> out = in_place ? in : std::vector<std::uint8_t>(in.size(), 0xEE);
        const std::uint8_t* src = in_place ? out.data() : in.data();
        std::size_t off = 0;
        for (const std::size_t p : parts) {
            const auto n = static_cast<std::int32_t>(p);
            EXPECT_EQ(decrypt ? GOST_28147_gamma_fb_decrypt(&ctx, src + off, out.data() + off, n)
                              : GOST_28147_gamma_fb_encrypt(&ctx, src + off, out.data() + off, n),
                      STATUS_OK);
            off += p;
        }
        EXPECT_EQ(off, in.size());
        return out;
    }
};

// Both directions, one call, the fixed and random splits (zero-length calls
// among them) and in place: all equal the byte-at-a-time definition.
TEST_F(GammaFB, MatchesByteModelHoweverSplit) {
    for (const bool decrypt : {false, true}) {
        for (const std::size_t n : {1u, 8u, 9u, 25u, 32u, 33u, 40u, 41u, 1000u}) {
            const auto in = random_bytes(rng, n);
            const auto want = to_hex(model_gamma_fb(key.data(), synchro.data(), in, decrypt));
            init(synchro.data());
            EXPECT_EQ(to_hex(run(decrypt, in, {n})), want) << n;
            init(synchro.data());
            EXPECT_EQ(to_hex(run(decrypt, in, {n}, true)), want) << "in place " << n;
            for (int trial = 0; trial < 5; ++trial) {
                init(synchro.data());
                EXPECT_EQ(to_hex(run(decrypt, in, random_splits(rng, n, 40), trial % 2 == 1)), want)
                    << "decrypt=" << decrypt << " n=" << n << " seed=" << MODES_SEED + 1;
            }
        }
        const auto in = random_bytes(rng, 25);
        init(synchro.data());
        EXPECT_EQ(to_hex(run(decrypt, in, {5, 11, 0, 9})),
                  to_hex(model_gamma_fb(key.data(), synchro.data(), in, decrypt)));
    }
}

TEST_F(GammaFB, DecryptionRestoresHoweverEitherSideSplits) {
    const auto plain = random_bytes(rng, 301);
    init(synchro.data());
    const auto cipher = run(false, plain, random_splits(rng, plain.size(), 50));
    init(synchro.data());
    EXPECT_EQ(run(true, cipher, random_splits(rng, cipher.size(), 50)), plain);
}

// The first gamma block is the encryption of the synchro itself, and init
// encrypts nothing: one refresh only (8 generator steps).
TEST_F(GammaFB, FirstGammaIsTheEncryptedSynchro) {
    const Random_State before = random;
    init(synchro.data());
    EXPECT_EQ(steps_between(before, random), 8);
    EXPECT_EQ(ctx.position, 8);
    EXPECT_EQ(0, std::memcmp(ctx.feedback, synchro.data(), 8));
    const ClearKey k(key.data());
    const std::uint32_t s[2] = {sultra_load_le32(synchro.data()), sultra_load_le32(synchro.data() + 4)};
    std::uint8_t want[8];
    model_encrypt(k, s, want);
    const std::vector<std::uint8_t> zeros(8, 0);
    EXPECT_EQ(to_hex(run(false, zeros, {8})), to_hex(want, 8));
}

TEST_F(GammaFB, NullSynchroIsTheZeroSynchro) {
    const std::vector<std::uint8_t> zero(8, 0);
    const auto in = random_bytes(rng, 19);
    init(nullptr);
    const auto with_null = run(false, in, {19});
    init(zero.data());
    EXPECT_EQ(with_null, run(false, in, {19}));
}

// A call ending on a block boundary makes no block in advance; an empty
// call writes nothing, keeps the position and still refreshes.
TEST_F(GammaFB, BoundaryAndEmptyCalls) {
    const auto in = random_bytes(rng, 16);
    init(synchro.data());
    const auto out = run(false, in, {16});
    EXPECT_EQ(ctx.position, 8);
    EXPECT_EQ(0, std::memcmp(ctx.feedback, out.data() + 8, 8));
    std::uint8_t kept_gamma[8];
    std::memcpy(kept_gamma, ctx.gamma, 8);
    std::uint8_t byte = 0x5A;
    const Random_State mid = random;
    ASSERT_EQ(GOST_28147_gamma_fb_encrypt(&ctx, &byte, &byte, 0), STATUS_OK);
    EXPECT_EQ(byte, 0x5A);
    EXPECT_EQ(ctx.position, 8);
    EXPECT_EQ(0, std::memcmp(ctx.gamma, kept_gamma, 8));
    EXPECT_EQ(steps_between(mid, random), 8);
    EXPECT_TRUE(key_words_equal(ctx.key_a, ctx.key_b, key.data()));
}

}  // namespace

namespace {

// The byte-at-a-time definition run on one buffer whose output starts d
// bytes after its input, so later input bytes are the earlier output.
std::vector<std::uint8_t> overlapping_model(const std::uint8_t* key, const std::uint8_t* synchro,
                                            std::vector<std::uint8_t> buffer, std::size_t n, std::size_t d,
                                            bool decrypt) {
    const ClearKey k(key);
    std::uint8_t feedback[8];
    std::memcpy(feedback, synchro, 8);
    std::uint8_t gamma[8];
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 8 == 0) {
            const std::uint32_t fb[2] = {sultra_load_le32(feedback), sultra_load_le32(feedback + 4)};
            model_encrypt(k, fb, gamma);
        }
        const std::uint8_t x = buffer[i];
        const auto y = static_cast<std::uint8_t>(x ^ gamma[i % 8]);
        feedback[i % 8] = decrypt ? x : y;
        buffer[i + d] = y;
    }
    return buffer;
}

// An output that starts inside the input after its first byte gives the
// byte-at-a-time result, in both directions (the whole-block paths would
// read input bytes that the call has already overwritten).
TEST_F(GammaFB, OutputStartingInsideTheInputFollowsTheByteOrder) {
    for (const bool decrypt : {false, true}) {
        for (const std::size_t d : {1u, 3u, 8u, 13u, 31u}) {
            const std::size_t n = 77;
            const auto buffer = random_bytes(rng, n + d);
            const auto want = overlapping_model(key.data(), synchro.data(), buffer, n, d, decrypt);
            init(synchro.data());
            auto got = buffer;
            const auto len = static_cast<std::int32_t>(n);
            ASSERT_EQ(decrypt ? GOST_28147_gamma_fb_decrypt(&ctx, got.data(), got.data() + d, len)
                              : GOST_28147_gamma_fb_encrypt(&ctx, got.data(), got.data() + d, len),
                      STATUS_OK);
            EXPECT_EQ(to_hex(got), to_hex(want)) << "decrypt=" << decrypt << " d=" << d;
        }
    }
}

}  // namespace
