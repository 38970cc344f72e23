// Throughput of T threads at once, each on contexts of its own, drawing
// their randomness through the default state (a null Random_State, handle
// 0 from Java: "default") or through a state of each thread's own ("own"):
// rows threads_<operation>/<source> for 1, 2, 4 and 8 threads, capped at the
// core count, in calls per second of all threads together (real time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "ecb.h"
#include "keys.h"
#include "random.h"
#include "sign.h"

namespace {

const std::uint8_t KEY[32] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x10, 0x32, 0x54,
                              0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A,
                              0x69, 0x78, 0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0};

// The random state of one benchmark thread: null for the default state, or
// a state of its own. Either is seeded (the default state: this thread's
// state is set up) before the timed loop.
struct Source {
    std::unique_ptr<Random_State> own;
    Random_State* state = nullptr;

    explicit Source(bool own_state) {
        if (own_state) {
            own = std::make_unique<Random_State>();
            state = own.get();
        }
        std::uint8_t byte;
        Random(state, &byte, 1);
    }
};

// One 64-byte ECB encryption, its key shares refreshed from the source.
void ecb_64B(benchmark::State& state, bool own_state) {
    const Source source(own_state);
    GOST_28147_ECB ctx{};
    if (GOST_28147_ecb_init(&ctx, nullptr, source.state, KEY) != STATUS_OK) state.SkipWithError("init failed");
    std::uint8_t buffer[64] = {};
    for (auto _ : state) {
        if (GOST_28147_ecb_encrypt(&ctx, buffer, buffer, sizeof buffer) != STATUS_OK)
            state.SkipWithError("encrypt failed");
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// One signature on the example curve, its nonce from the source.
void sign_example(benchmark::State& state, bool own_state) {
    const Source source(own_state);
    auto ctx = std::make_unique<GOST_R3410>();
    if (GOST_R3410_init(ctx.get(), nullptr, source.state) != STATUS_OK ||
        GOST_R3410_gen_private_key(ctx.get()) != STATUS_OK || GOST_R3410_gen_public_key(ctx.get()) != STATUS_OK)
        state.SkipWithError("key-pair setup failed");
    std::uint8_t digest[32];
    for (int i = 0; i < 32; ++i) digest[i] = static_cast<std::uint8_t>(0xA0 + i);
    std::uint8_t sig[64];
    for (auto _ : state) {
        if (GOST_R3410_sign(ctx.get(), digest, sig) != STATUS_OK) state.SkipWithError("sign failed");
        benchmark::DoNotOptimize(sig);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// 64 bytes of plain generator output.
void random_64B(benchmark::State& state, bool own_state) {
    const Source source(own_state);
    std::uint8_t buffer[64];
    for (auto _ : state) {
        Random(source.state, buffer, sizeof buffer);
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void thread_counts(benchmark::internal::Benchmark* b) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (const unsigned t : {1u, 2u, 4u, 8u})
        if (t <= cores) b->Threads(static_cast<int>(t));
    b->UseRealTime();
}

BENCHMARK_CAPTURE(ecb_64B, default, false)->Name("threads_ecb_64B/default")->Apply(thread_counts);
BENCHMARK_CAPTURE(ecb_64B, own, true)->Name("threads_ecb_64B/own")->Apply(thread_counts);
BENCHMARK_CAPTURE(sign_example, default, false)->Name("threads_sign_example/default")->Apply(thread_counts);
BENCHMARK_CAPTURE(sign_example, own, true)->Name("threads_sign_example/own")->Apply(thread_counts);
BENCHMARK_CAPTURE(random_64B, default, false)->Name("threads_random_64B/default")->Apply(thread_counts);
BENCHMARK_CAPTURE(random_64B, own, true)->Name("threads_random_64B/own")->Apply(thread_counts);

}  // namespace
