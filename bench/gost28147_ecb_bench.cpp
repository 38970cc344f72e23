// GOST 28147-89 single-block transform and ECB. The peers' rows of the
// same operations are in bench/peer_*_bench.cpp.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ecb.h"
#include "gost28147.h"
#include "key_shares.h"

namespace {

constexpr std::size_t MIB = 1 << 20;

const std::uint8_t KEY[32] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x10, 0x32, 0x54,
                              0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A,
                              0x69, 0x78, 0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0};

// One block after another, each the previous output: the latency of one
// 32-round encryption.
void BM_ecb_GOST_28147_encrypt_block(benchmark::State& state) {
    std::uint32_t a[8];
    std::uint32_t b[8];
    Random_State random{};
    GOST_28147_key_load(&random, a, b, KEY);
    std::uint32_t block[2] = {1, 2};
    for (auto _ : state) {
        GOST_28147_encrypt_block(GOST_28147_default_params.tables, a, b, block, block);
        benchmark::DoNotOptimize(block);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ecb_GOST_28147_encrypt_block)->Name("gost28147_block_latency");

// One encrypt call of n bytes on a context keyed once (the call includes
// its share refresh).
void ecb_encrypt(benchmark::State& state, std::size_t n) {
    Random_State random{};
    GOST_28147_ECB ctx{};
    if (GOST_28147_ecb_init(&ctx, nullptr, &random, KEY) != STATUS_OK) state.SkipWithError("init failed");
    std::vector<std::uint8_t> buffer(n, 0x5A);
    for (auto _ : state) {
        if (GOST_28147_ecb_encrypt(&ctx, buffer.data(), buffer.data(), static_cast<std::int32_t>(n)) != STATUS_OK)
            state.SkipWithError("encrypt failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
void BM_ecb_encrypt_1MiB(benchmark::State& state) { ecb_encrypt(state, MIB); }
void BM_ecb_encrypt_64B(benchmark::State& state) { ecb_encrypt(state, 64); }
BENCHMARK(BM_ecb_encrypt_1MiB)->Name("ecb_1MiB/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ecb_encrypt_64B)->Name("ecb_64B/ours");

}  // namespace
