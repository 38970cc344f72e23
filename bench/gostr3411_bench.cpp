// GOST R 34.11-94: our step and streaming hash. The peers' rows of the same
// operations are in bench/peer_*_bench.cpp.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "gost28147.h"
#include "gostr3411.h"

namespace {

constexpr std::size_t MIB = 1 << 20;

std::vector<std::uint8_t> message(std::size_t n) {
    std::vector<std::uint8_t> m(n);
    for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return m;
}

void BM_hash_GOST_R3411_step(benchmark::State& state) {
    std::uint32_t h[8] = {};
    const auto m = message(32);
    for (auto _ : state) {
        GOST_R3411_step(GOST_28147_default_params.tables, h, m.data());
        benchmark::DoNotOptimize(h);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_hash_GOST_R3411_step)->Name("gostr3411_step_latency");

// init + update + final, no clear: the context lives on the stack.
void hash_ours(benchmark::State& state, std::size_t n) {
    const auto m = message(n);
    std::uint8_t out[32];
    for (auto _ : state) {
        GOST_R3411 ctx{};
        benchmark::DoNotOptimize(GOST_R3411_init(&ctx, nullptr, nullptr, nullptr));
        benchmark::DoNotOptimize(GOST_R3411_update(&ctx, m.data(), static_cast<std::int32_t>(n)));
        benchmark::DoNotOptimize(GOST_R3411_final(&ctx, out));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_hash_GOST_R3411_1MiB(benchmark::State& state) {
    hash_ours(state, MIB);
}
BENCHMARK(BM_hash_GOST_R3411_1MiB)->Name("hash_1MiB/ours")->Unit(benchmark::kMillisecond);

void BM_hash_GOST_R3411_64B(benchmark::State& state) {
    hash_ours(state, 64);
}
BENCHMARK(BM_hash_GOST_R3411_64B)->Name("hash_64B/ours");

}  // namespace
