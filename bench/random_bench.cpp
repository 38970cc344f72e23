#include <benchmark/benchmark.h>

#include <vector>

#include "random.h"

namespace {

void BM_Random_1MiB(benchmark::State& state) {
    Random_State s{};
    std::vector<std::uint8_t> buffer(1 << 20);
    Random(&s, buffer.data(), 1);
    for (auto _ : state) {
        Random(&s, buffer.data(), static_cast<std::int32_t>(buffer.size()));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(buffer.size()));
}
BENCHMARK(BM_Random_1MiB);

// The first draw seeds the state: at least 17 sleeps of one millisecond.
void BM_Random_FirstDraw(benchmark::State& state) {
    std::uint8_t byte;
    for (auto _ : state) {
        Random_State s{};
        Random(&s, &byte, 1);
        benchmark::DoNotOptimize(byte);
    }
}
BENCHMARK(BM_Random_FirstDraw)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

