// The cipher's modes on a forced path, beside the rows of the automatic
// choice: ".../avx2" runs the AVX2 code on a processor that has AVX-512 too
// (what an AVX2-only processor gets, constant time), ".../table" the table
// path (processors without AVX2; not constant time).
#include <benchmark/benchmark.h>

#include <vector>

#include "ecb.h"
#include "gamma.h"
#include "gamma_fb.h"
#include "mac.h"
#include "random.h"
#include "vector_switch.h"

namespace {

const std::uint8_t KEY[32] = {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x8b,
                              0x8c, 0x8d, 0x8e, 0x8f, 0x80, 0xd1, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6,
                              0xd7, 0xd8, 0xd9, 0xda, 0xdb, 0xdc, 0xdd, 0xde, 0xdf, 0xd0};
const std::uint8_t SYNCHRO[8] = {1, 2, 3, 4, 5, 6, 7, 8};

enum class op { ecb, gamma, fb_encrypt, fb_decrypt, mac };

// One call over `length` bytes on a context keyed once (`message`: clear,
// init and one call each time, as the 64-byte message rows).
void run(benchmark::State& state, GOST_28147_Vector_Path path, op o, std::int32_t length, bool message) {
    if (!GOST_28147_vector_force(path)) {
        state.SkipWithError("the processor lacks this path");
        return;
    }
    Random_State random{};
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(length), 0x5A);
    GOST_28147_ECB e{};
    GOST_28147_Gamma g{};
    GOST_28147_Gamma_FB f{};
    GOST_28147_MAC c{};
    std::uint8_t out[8];
    const auto init = [&] {
        sultra_status s = STATUS_OK;
        switch (o) {
            case op::ecb: s = GOST_28147_ecb_clear(&e) | GOST_28147_ecb_init(&e, nullptr, &random, KEY); break;
            case op::gamma: s = GOST_28147_gamma_clear(&g) | GOST_28147_gamma_init(&g, nullptr, &random, KEY, SYNCHRO); break;
            case op::fb_encrypt:
            case op::fb_decrypt:
                s = GOST_28147_gamma_fb_clear(&f) | GOST_28147_gamma_fb_init(&f, nullptr, &random, KEY, SYNCHRO);
                break;
            case op::mac: s = GOST_28147_mac_clear(&c) | GOST_28147_mac_init(&c, nullptr, &random, KEY, nullptr); break;
        }
        return s;
    };
    (void)init();
    std::uint8_t* p = buffer.data();
    for (auto _ : state) {
        sultra_status s = message ? init() : STATUS_OK;
        switch (o) {
            case op::ecb: s |= GOST_28147_ecb_encrypt(&e, p, p, length); break;
            case op::gamma: s |= GOST_28147_gamma_crypt(&g, p, p, length); break;
            case op::fb_encrypt: s |= GOST_28147_gamma_fb_encrypt(&f, p, p, length); break;
            case op::fb_decrypt: s |= GOST_28147_gamma_fb_decrypt(&f, p, p, length); break;
            case op::mac: s |= GOST_28147_mac_update(&c, p, length) | GOST_28147_mac_final(&c, out); break;
        }
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
    (void)GOST_28147_vector_force(GOST_28147_Vector_Path::automatic);
}

constexpr std::int32_t MIB = 1 << 20;

#define SULTRA_PATH_ROWS(path, suffix)                                                                             \
    BENCHMARK_CAPTURE(run, ecb_1MiB, path, op::ecb, MIB, false)->Name("ecb_1MiB/ours_" suffix);                   \
    BENCHMARK_CAPTURE(run, ecb_64B, path, op::ecb, 64, false)->Name("ecb_64B/ours_" suffix);                      \
    BENCHMARK_CAPTURE(run, gamma_1MiB, path, op::gamma, MIB, false)->Name("gamma_1MiB/ours_" suffix);             \
    BENCHMARK_CAPTURE(run, cfb_e, path, op::fb_encrypt, MIB, false)->Name("cfb_encrypt_1MiB/ours_" suffix);       \
    BENCHMARK_CAPTURE(run, cfb_d, path, op::fb_decrypt, MIB, false)->Name("cfb_decrypt_1MiB/ours_" suffix);       \
    BENCHMARK_CAPTURE(run, mac_1MiB, path, op::mac, MIB, false)->Name("mac_1MiB/ours_" suffix);                   \
    BENCHMARK_CAPTURE(run, gamma_m, path, op::gamma, 64, true)->Name("gamma_message_64B/ours_" suffix);           \
    BENCHMARK_CAPTURE(run, cfb_e_m, path, op::fb_encrypt, 64, true)->Name("cfb_encrypt_message_64B/ours_" suffix); \
    BENCHMARK_CAPTURE(run, cfb_d_m, path, op::fb_decrypt, 64, true)->Name("cfb_decrypt_message_64B/ours_" suffix); \
    BENCHMARK_CAPTURE(run, mac_m, path, op::mac, 64, true)->Name("mac_message_64B/ours_" suffix)

SULTRA_PATH_ROWS(GOST_28147_Vector_Path::avx2, "avx2");
SULTRA_PATH_ROWS(GOST_28147_Vector_Path::table, "table");

}  // namespace
