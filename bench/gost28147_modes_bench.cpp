// The streaming modes: MB/s on 1 MiB (the peers' rows of the same operations
// are in bench/peer_*_bench.cpp), and messages per second on 64-byte
// messages (a new synchro or a new MAC per message) beside libgcrypt's GOST
// 28147-89. libgcrypt has no GOST counter mode of its own; its generic CTR
// over the same cipher stands in as the nearest peer for gamma. The plain
// GCRY_CIPHER_GOST28147 is used (no CryptoPro key meshing).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gamma.h"
#include "gamma_fb.h"
#include "mac.h"
#include "random.h"

#ifdef SULTRA_HAVE_GCRYPT
#include <gcrypt.h>
#endif

namespace {

constexpr std::int32_t MIB = 1 << 20;
constexpr std::int32_t MESSAGE = 64;

const std::uint8_t KEY[32] = {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x8b,
                              0x8c, 0x8d, 0x8e, 0x8f, 0x80, 0xd1, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6,
                              0xd7, 0xd8, 0xd9, 0xda, 0xdb, 0xdc, 0xdd, 0xde, 0xdf, 0xd0};
const std::uint8_t SYNCHRO[8] = {1, 2, 3, 4, 5, 6, 7, 8};

Random_State seeded_state() {
    Random_State s{};
    std::uint8_t b;
    Random(&s, &b, 1);
    return s;
}

void set_rate(benchmark::State& state, std::int64_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}

enum class mode { gamma, fb_encrypt, fb_decrypt, mac };

// One call over `length` bytes on a context initialised once.
void ours_stream(benchmark::State& state, mode m, std::int32_t length) {
    Random_State random = seeded_state();
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(length), 0x5A);
    GOST_28147_Gamma g{};
    GOST_28147_Gamma_FB f{};
    GOST_28147_MAC c{};
    std::uint8_t out[8];
    (void)GOST_28147_gamma_init(&g, nullptr, &random, KEY, SYNCHRO);
    (void)GOST_28147_gamma_fb_init(&f, nullptr, &random, KEY, SYNCHRO);
    (void)GOST_28147_mac_init(&c, nullptr, &random, KEY, nullptr);
    for (auto _ : state) {
        sultra_status s = STATUS_OK;
        switch (m) {
            case mode::gamma: s = GOST_28147_gamma_crypt(&g, buffer.data(), buffer.data(), length); break;
            case mode::fb_encrypt: s = GOST_28147_gamma_fb_encrypt(&f, buffer.data(), buffer.data(), length); break;
            case mode::fb_decrypt: s = GOST_28147_gamma_fb_decrypt(&f, buffer.data(), buffer.data(), length); break;
            case mode::mac:
                s = GOST_28147_mac_update(&c, buffer.data(), length);
                s |= GOST_28147_mac_final(&c, out);
                break;
        }
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(buffer.data());
    }
    set_rate(state, length);
}

// A whole 64-byte message: clear, init with the key and synchro, one call.
void ours_message(benchmark::State& state, mode m) {
    Random_State random = seeded_state();
    std::uint8_t buffer[MESSAGE] = {};
    std::uint8_t out[8];
    GOST_28147_Gamma g{};
    GOST_28147_Gamma_FB f{};
    GOST_28147_MAC c{};
    for (auto _ : state) {
        sultra_status s = STATUS_OK;
        switch (m) {
            case mode::gamma:
                s = GOST_28147_gamma_clear(&g) | GOST_28147_gamma_init(&g, nullptr, &random, KEY, SYNCHRO) |
                    GOST_28147_gamma_crypt(&g, buffer, buffer, MESSAGE);
                break;
            case mode::fb_encrypt:
            case mode::fb_decrypt:
                s = GOST_28147_gamma_fb_clear(&f) | GOST_28147_gamma_fb_init(&f, nullptr, &random, KEY, SYNCHRO);
                s |= m == mode::fb_encrypt ? GOST_28147_gamma_fb_encrypt(&f, buffer, buffer, MESSAGE)
                                           : GOST_28147_gamma_fb_decrypt(&f, buffer, buffer, MESSAGE);
                break;
            case mode::mac:
                s = GOST_28147_mac_clear(&c) | GOST_28147_mac_init(&c, nullptr, &random, KEY, nullptr) |
                    GOST_28147_mac_update(&c, buffer, MESSAGE) | GOST_28147_mac_final(&c, out);
                break;
        }
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(buffer);
    }
}

void BM_modes_gamma_1MiB_ours(benchmark::State& s) { ours_stream(s, mode::gamma, MIB); }
void BM_modes_fb_encrypt_1MiB_ours(benchmark::State& s) { ours_stream(s, mode::fb_encrypt, MIB); }
void BM_modes_fb_decrypt_1MiB_ours(benchmark::State& s) { ours_stream(s, mode::fb_decrypt, MIB); }
void BM_modes_mac_1MiB_ours(benchmark::State& s) { ours_stream(s, mode::mac, MIB); }
void BM_modes_gamma_msg64_ours(benchmark::State& s) { ours_message(s, mode::gamma); }
void BM_modes_fb_encrypt_msg64_ours(benchmark::State& s) { ours_message(s, mode::fb_encrypt); }
void BM_modes_fb_decrypt_msg64_ours(benchmark::State& s) { ours_message(s, mode::fb_decrypt); }
void BM_modes_mac_msg64_ours(benchmark::State& s) { ours_message(s, mode::mac); }
BENCHMARK(BM_modes_gamma_1MiB_ours)->Name("gamma_1MiB/ours");
BENCHMARK(BM_modes_fb_encrypt_1MiB_ours)->Name("cfb_encrypt_1MiB/ours");
BENCHMARK(BM_modes_fb_decrypt_1MiB_ours)->Name("cfb_decrypt_1MiB/ours");
BENCHMARK(BM_modes_mac_1MiB_ours)->Name("mac_1MiB/ours");
BENCHMARK(BM_modes_gamma_msg64_ours)->Name("gamma_message_64B/ours");
BENCHMARK(BM_modes_fb_encrypt_msg64_ours)->Name("cfb_encrypt_message_64B/ours");
BENCHMARK(BM_modes_fb_decrypt_msg64_ours)->Name("cfb_decrypt_message_64B/ours");
BENCHMARK(BM_modes_mac_msg64_ours)->Name("mac_message_64B/ours");

#ifdef SULTRA_HAVE_GCRYPT

void gcrypt_ready() {
    static const bool ready = [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)ready;
}

gcry_cipher_hd_t gcrypt_cipher(int cipher_mode) {
    gcrypt_ready();
    gcry_cipher_hd_t h = nullptr;
    gcry_cipher_open(&h, GCRY_CIPHER_GOST28147, cipher_mode, 0);
    gcry_cipher_setkey(h, KEY, sizeof KEY);
    return h;
}

gcry_mac_hd_t gcrypt_mac() {
    gcrypt_ready();
    gcry_mac_hd_t h = nullptr;
    gcry_mac_open(&h, GCRY_MAC_GOST28147_IMIT, 0, nullptr);
    gcry_mac_setkey(h, KEY, sizeof KEY);
    return h;
}

void gcrypt_stream(benchmark::State& state, mode m, std::int32_t length, bool message) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(length), 0x5A);
    const auto n = static_cast<std::size_t>(length);
    std::uint8_t out[8];
    std::size_t out_len = 4;
    if (m == mode::mac) {
        gcry_mac_hd_t h = gcrypt_mac();
        for (auto _ : state) {
            if (message) gcry_mac_reset(h);
            gcry_mac_write(h, buffer.data(), n);
            out_len = 4;
            gcry_mac_read(h, out, &out_len);
            benchmark::DoNotOptimize(out);
        }
        gcry_mac_close(h);
    } else {
        gcry_cipher_hd_t h = gcrypt_cipher(m == mode::gamma ? GCRY_CIPHER_MODE_CTR : GCRY_CIPHER_MODE_CFB);
        if (m == mode::gamma) gcry_cipher_setctr(h, SYNCHRO, 8); else gcry_cipher_setiv(h, SYNCHRO, 8);
        for (auto _ : state) {
            if (message) {
                if (m == mode::gamma) gcry_cipher_setctr(h, SYNCHRO, 8); else gcry_cipher_setiv(h, SYNCHRO, 8);
            }
            if (m == mode::fb_decrypt) gcry_cipher_decrypt(h, buffer.data(), n, nullptr, 0);
            else gcry_cipher_encrypt(h, buffer.data(), n, nullptr, 0);
            benchmark::DoNotOptimize(buffer.data());
        }
        gcry_cipher_close(h);
    }
    if (!message) set_rate(state, length);
}

void BM_modes_gamma_msg64_gcrypt_ctr(benchmark::State& s) { gcrypt_stream(s, mode::gamma, MESSAGE, true); }
void BM_modes_fb_encrypt_msg64_gcrypt(benchmark::State& s) { gcrypt_stream(s, mode::fb_encrypt, MESSAGE, true); }
void BM_modes_fb_decrypt_msg64_gcrypt(benchmark::State& s) { gcrypt_stream(s, mode::fb_decrypt, MESSAGE, true); }
void BM_modes_mac_msg64_gcrypt(benchmark::State& s) { gcrypt_stream(s, mode::mac, MESSAGE, true); }
BENCHMARK(BM_modes_gamma_msg64_gcrypt_ctr)->Name("gamma_message_64B/gcrypt");
BENCHMARK(BM_modes_fb_encrypt_msg64_gcrypt)->Name("cfb_encrypt_message_64B/gcrypt");
BENCHMARK(BM_modes_fb_decrypt_msg64_gcrypt)->Name("cfb_decrypt_message_64B/gcrypt");
BENCHMARK(BM_modes_mac_msg64_gcrypt)->Name("mac_message_64B/gcrypt");

#endif

}  // namespace
