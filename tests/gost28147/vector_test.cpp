// The vector path of ECB, gamma and feedback decryption against the table
// path: same output bytes, same context words, same generator steps, on
// random keys, boxes, lengths, alignments and in place.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ecb.h"
#include "gamma.h"
#include "gamma_fb.h"
#include "gost28147.h"
#include "test_support.h"
#include "vector.h"
#include "vector_switch.h"

namespace {

std::vector<std::uint8_t> bytes(std::mt19937& rng, std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

// Each vector path the processor has, against the table path; leaves the
// automatic choice behind whatever a test forced.
struct VectorPath : ::testing::TestWithParam<GOST_28147_Vector_Path> {
    std::mt19937 rng{0xA5C2u};
    GOST_28147_Vector_Path path = GetParam();
    void SetUp() override {
        if (!GOST_28147_vector_force(path)) GTEST_SKIP() << "the processor lacks this vector path";
    }
    void TearDown() override { (void)GOST_28147_vector_force(GOST_28147_Vector_Path::automatic); }
};

enum class Mode { ecb_encrypt, ecb_decrypt, gamma, fb_decrypt, fb_encrypt };

// One context of `mode`, keyed and run over `parts` of a buffer, with the
// input and output at the given offsets into one allocation (equal offsets:
// in place). Everything the call can touch is returned for comparison.
struct Outcome {
    std::vector<std::uint8_t> buffer;
    std::vector<std::uint8_t> context;
    std::vector<std::uint8_t> random;
    bool operator==(const Outcome&) const = default;
};

template <class Ctx>
std::vector<std::uint8_t> raw(const Ctx& ctx) {
    std::vector<std::uint8_t> v(sizeof ctx);
    std::memcpy(v.data(), &ctx, sizeof ctx);
    return v;
}

Outcome run(GOST_28147_Vector_Path path, Mode mode, const GOST_28147_Params* params, const std::uint8_t* key,
            const std::uint8_t* synchro, const std::vector<std::uint8_t>& start, std::size_t in_off,
            std::size_t out_off, const std::vector<std::int32_t>& parts) {
    EXPECT_TRUE(GOST_28147_vector_force(path));
    Outcome o{start, {}, {}};
    Random_State random = crafted_random_state();
    const std::uint8_t* in = o.buffer.data() + in_off;
    std::uint8_t* out = o.buffer.data() + out_off;
    std::size_t off = 0;
    if (mode == Mode::ecb_encrypt || mode == Mode::ecb_decrypt) {
        GOST_28147_ECB ctx{};
        EXPECT_EQ(GOST_28147_ecb_init(&ctx, params, &random, key), STATUS_OK);
        for (const std::int32_t n : parts) {
            EXPECT_EQ(mode == Mode::ecb_encrypt ? GOST_28147_ecb_encrypt(&ctx, in + off, out + off, n)
                                                : GOST_28147_ecb_decrypt(&ctx, in + off, out + off, n),
                      STATUS_OK);
            off += static_cast<std::size_t>(n);
        }
        o.context = raw(ctx);
    } else if (mode == Mode::gamma) {
        GOST_28147_Gamma ctx{};
        EXPECT_EQ(GOST_28147_gamma_init(&ctx, params, &random, key, synchro), STATUS_OK);
        for (const std::int32_t n : parts) {
            EXPECT_EQ(GOST_28147_gamma_crypt(&ctx, in + off, out + off, n), STATUS_OK);
            off += static_cast<std::size_t>(n);
        }
        o.context = raw(ctx);
    } else {
        GOST_28147_Gamma_FB ctx{};
        EXPECT_EQ(GOST_28147_gamma_fb_init(&ctx, params, &random, key, synchro), STATUS_OK);
        for (const std::int32_t n : parts) {
            EXPECT_EQ(mode == Mode::fb_decrypt ? GOST_28147_gamma_fb_decrypt(&ctx, in + off, out + off, n)
                                               : GOST_28147_gamma_fb_encrypt(&ctx, in + off, out + off, n),
                      STATUS_OK);
            off += static_cast<std::size_t>(n);
        }
        o.context = raw(ctx);
    }
    o.random = raw(random);
    return o;
}

// Random boxes (not necessarily permutations), loaded the ordinary way.
GOST_28147_Params random_params(std::mt19937& rng) {
    GOST_28147_Params p{};
    const std::vector<std::uint8_t> packed = bytes(rng, 64);
    EXPECT_EQ(GOST_28147_params_init(&p, packed.data()), STATUS_OK);
    return p;
}

constexpr auto MIN = GOST_28147_VECTOR_MIN_BYTES;
constexpr auto BATCH = static_cast<std::int32_t>(8 * GOST_28147_VECTOR_BATCH);

// Every mode, on the default and on random boxes, over lengths around the
// threshold and the batch size, split or whole, aligned or not, in place
// or not, and with the output just before the input.
TEST_P(VectorPath, SameAsTablePath) {
    const GOST_28147_Params boxes = random_params(rng);
    const GOST_28147_Params* param_sets[] = {nullptr, &boxes};
    const std::int32_t lengths[] = {0, 8, MIN - 8, MIN, MIN + 8, MIN + BATCH - 8, 3 * BATCH + 8, 4 * BATCH + MIN + 40};
    struct Layout {
        std::size_t in_off, out_off;
    };
    const Layout layouts[] = {{0, 20000}, {1, 20003}, {5, 5}, {40, 32}, {40, 0}};
    const Mode modes[] = {Mode::ecb_encrypt, Mode::ecb_decrypt, Mode::gamma, Mode::fb_decrypt, Mode::fb_encrypt};
    for (const Mode mode : modes)
        for (const GOST_28147_Params* params : param_sets)
            for (const std::int32_t length : lengths)
                for (const Layout& layout : layouts)
                    for (const bool split : {false, true}) {
                        const bool ecb = mode == Mode::ecb_encrypt || mode == Mode::ecb_decrypt;
                        std::vector<std::int32_t> parts{length};
                        // A gamma or feedback call starting inside a block; an
                        // ECB run in two calls of whole blocks.
                        if (split && length >= 8) parts = ecb ? std::vector{8, length - 8} : std::vector{3, length - 3};
                        const std::vector<std::uint8_t> key = bytes(rng, 32);
                        const std::vector<std::uint8_t> synchro = bytes(rng, 8);
                        const std::vector<std::uint8_t> start = bytes(rng, 40000);
                        const Outcome table = run(GOST_28147_Vector_Path::table, mode, params, key.data(),
                                                  synchro.data(), start, layout.in_off, layout.out_off, parts);
                        const Outcome vector = run(path, mode, params, key.data(),
                                                   synchro.data(), start, layout.in_off, layout.out_off, parts);
                        EXPECT_TRUE(table == vector)
                            << "mode " << static_cast<int>(mode) << " boxes " << (params != nullptr) << " length "
                            << length << " offsets " << layout.in_off << "/" << layout.out_off << " split " << split;
                    }
}

// Random lengths, not multiples of the batch, with random boxes each time.
TEST_P(VectorPath, RandomLengthsAndBoxes) {
    for (int round = 0; round < 24; ++round) {
        const GOST_28147_Params params = random_params(rng);
        const auto mode = static_cast<Mode>(round % 4);
        std::int32_t length = static_cast<std::int32_t>(rng() % 12000);
        if (mode == Mode::ecb_encrypt || mode == Mode::ecb_decrypt) length -= length % 8;
        const std::vector<std::uint8_t> key = bytes(rng, 32);
        const std::vector<std::uint8_t> synchro = bytes(rng, 8);
        const std::vector<std::uint8_t> start = bytes(rng, 30000);
        const std::size_t in_off = rng() % 32;
        const std::size_t out_off = round % 3 == 0 ? in_off : 15000 + rng() % 32;
        const Outcome table =
            run(GOST_28147_Vector_Path::table, mode, &params, key.data(), synchro.data(), start, in_off, out_off, {length});
        const Outcome vector =
            run(path, mode, &params, key.data(), synchro.data(), start, in_off, out_off, {length});
        EXPECT_TRUE(table == vector) << "round " << round << " length " << length;
    }
}

// Tables that are not an expansion of eight boxes: one changed word, or
// words written at random, are refused by the vector path, and the modes
// give the table path's result.
TEST_P(VectorPath, TablesThatAreNoExpansionTakeTheTablePath) {
    GOST_28147_Params one_word = random_params(rng);
    one_word.tables[777] ^= 0x00010000;
    GOST_28147_Params random_words = random_params(rng);
    for (auto& w : random_words.tables) w = static_cast<std::uint32_t>(rng());
    GOST_28147_Vector_Boxes boxes;
    for (const GOST_28147_Params* params : {&one_word, &random_words}) {
        EXPECT_FALSE(GOST_28147_vector_begin(params->tables, 1 << 20, &boxes));
        for (const Mode mode : {Mode::ecb_encrypt, Mode::gamma, Mode::fb_decrypt}) {
            const std::vector<std::uint8_t> key = bytes(rng, 32);
            const std::vector<std::uint8_t> synchro = bytes(rng, 8);
            const std::vector<std::uint8_t> start = bytes(rng, 8192);
            const Outcome table = run(GOST_28147_Vector_Path::table, mode, params, key.data(), synchro.data(), start,
                                      0, 4096, {4096});
            const Outcome vector = run(path, mode, params, key.data(), synchro.data(), start,
                                       0, 4096, {4096});
            EXPECT_TRUE(table == vector) << static_cast<int>(mode);
        }
    }
    // The same boxes, as an expansion, are accepted; short calls and the
    // forced table path are not.
    GOST_28147_Params exact = random_params(rng);
    EXPECT_TRUE(GOST_28147_vector_begin(exact.tables, MIN, &boxes));
    EXPECT_FALSE(GOST_28147_vector_begin(exact.tables, MIN - 1, &boxes));
    ASSERT_TRUE(GOST_28147_vector_force(GOST_28147_Vector_Path::table));
    EXPECT_FALSE(GOST_28147_vector_begin(exact.tables, 1 << 20, &boxes));
}

// The transforms themselves against the single-block ones, with both
// shares random (so a sum of the shares formed by mistake would still give
// the right words, but a wrong order of additions or rounds would not).
TEST_P(VectorPath, TransformsMatchSingleBlocks) {
    for (int round = 0; round < 8; ++round) {
        const GOST_28147_Params params = random_params(rng);
        std::uint32_t a[8];
        std::uint32_t b[8];
        for (int i = 0; i < 8; ++i) {
            a[i] = static_cast<std::uint32_t>(rng());
            b[i] = static_cast<std::uint32_t>(rng());
        }
        GOST_28147_Vector_Boxes boxes;
        ASSERT_TRUE(GOST_28147_vector_begin(params.tables, MIN, &boxes));
        // Three batches: a whole pair and a lone last one.
        const std::vector<std::uint8_t> in = bytes(rng, 3 * BATCH);
        std::vector<std::uint8_t> enc(in.size());
        std::vector<std::uint8_t> dec(in.size());
        GOST_28147_vector_encrypt(&boxes, a, b, in.data(), enc.data(), 3);
        GOST_28147_vector_decrypt(&boxes, a, b, in.data(), dec.data(), 3);
        for (std::size_t k = 0; k < in.size(); k += 8) {
            const std::uint32_t block[2] = {GOST_28147_load_le32(&in[k]), GOST_28147_load_le32(&in[k + 4])};
            std::uint32_t e[2];
            std::uint32_t d[2];
            GOST_28147_encrypt_block(params.tables, a, b, block, e);
            GOST_28147_decrypt_block(params.tables, a, b, block, d);
            ASSERT_EQ(GOST_28147_load_le32(&enc[k]), e[0]) << k;
            ASSERT_EQ(GOST_28147_load_le32(&enc[k + 4]), e[1]) << k;
            ASSERT_EQ(GOST_28147_load_le32(&dec[k]), d[0]) << k;
            ASSERT_EQ(GOST_28147_load_le32(&dec[k + 4]), d[1]) << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, VectorPath,
                         ::testing::Values(GOST_28147_Vector_Path::avx2, GOST_28147_Vector_Path::avx512),
                         [](const auto& info) {
                             return info.param == GOST_28147_Vector_Path::avx2 ? "avx2" : "avx512";
                         });

}  // namespace
