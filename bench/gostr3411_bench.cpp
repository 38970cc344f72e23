// GOST R 34.11-94: our step and streaming hash, side by side with
// libgcrypt's GOSTR3411_94 (the same test S-box, so the same digests of
// non-empty messages).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "gost28147.h"
#include "gostr3411.h"

#ifdef SULTRA_HAVE_GCRYPT
#include <gcrypt.h>
#endif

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
BENCHMARK(BM_hash_GOST_R3411_step);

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
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void BM_hash_GOST_R3411_1MiB(benchmark::State& state) {
    hash_ours(state, MIB);
}
BENCHMARK(BM_hash_GOST_R3411_1MiB)->Unit(benchmark::kMillisecond);

void BM_hash_GOST_R3411_64B(benchmark::State& state) {
    hash_ours(state, 64);
}
BENCHMARK(BM_hash_GOST_R3411_64B);

#ifdef SULTRA_HAVE_GCRYPT
void hash_gcrypt(benchmark::State& state, std::size_t n) {
    if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    }
    const auto m = message(n);
    gcry_md_hd_t hd;
    if (gcry_md_open(&hd, GCRY_MD_GOSTR3411_94, 0) != 0) {
        state.SkipWithError("gcry_md_open failed");
        return;
    }
    for (auto _ : state) {
        gcry_md_reset(hd);
        gcry_md_write(hd, m.data(), n);
        benchmark::DoNotOptimize(gcry_md_read(hd, GCRY_MD_GOSTR3411_94));
    }
    gcry_md_close(hd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void BM_hash_gcrypt_GOSTR3411_94_1MiB(benchmark::State& state) {
    hash_gcrypt(state, MIB);
}
BENCHMARK(BM_hash_gcrypt_GOSTR3411_94_1MiB)->Unit(benchmark::kMillisecond);

void BM_hash_gcrypt_GOSTR3411_94_64B(benchmark::State& state) {
    hash_gcrypt(state, 64);
}
BENCHMARK(BM_hash_gcrypt_GOSTR3411_94_64B);
#endif

}  // namespace
