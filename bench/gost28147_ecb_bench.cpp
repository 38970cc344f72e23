// GOST 28147-89 single-block transform and ECB, side by side with
// libgcrypt's GOST28147 ECB under the same substitution set.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ecb.h"
#include "gost28147.h"

#ifdef SULTRA_HAVE_GCRYPT
#include <gcrypt.h>
#endif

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
BENCHMARK(BM_ecb_GOST_28147_encrypt_block);

void BM_ecb_encrypt_1MiB(benchmark::State& state) {
    Random_State random{};
    GOST_28147_ECB ctx{};
    if (GOST_28147_ecb_init(&ctx, nullptr, &random, KEY) != STATUS_OK) state.SkipWithError("init failed");
    std::vector<std::uint8_t> buffer(MIB, 0x5A);
    for (auto _ : state) {
        if (GOST_28147_ecb_encrypt(&ctx, buffer.data(), buffer.data(), static_cast<std::int32_t>(MIB)) != STATUS_OK)
            state.SkipWithError("encrypt failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(MIB));
}
BENCHMARK(BM_ecb_encrypt_1MiB)->Unit(benchmark::kMicrosecond);

#ifdef SULTRA_HAVE_GCRYPT

// The GOST R 34.11-94 test set, the one our built-in parameters hold.
constexpr const char* GCRYPT_TEST_SBOX_OID = "1.2.643.2.2.30.0";

gcry_cipher_hd_t gcrypt_ecb() {
    gcry_check_version(nullptr);
    gcry_cipher_hd_t h = nullptr;
    if (gcry_cipher_open(&h, GCRY_CIPHER_GOST28147, GCRY_CIPHER_MODE_ECB, 0) != 0) return nullptr;
    // gcry_cipher_set_sbox expands with a trailing semicolon; call the control directly.
    char oid[sizeof "1.2.643.2.2.30.0"];
    std::memcpy(oid, GCRYPT_TEST_SBOX_OID, sizeof oid);
    if (gcry_cipher_setkey(h, KEY, sizeof KEY) != 0 || gcry_cipher_ctl(h, GCRYCTL_SET_SBOX, oid, 0) != 0) {
        gcry_cipher_close(h);
        return nullptr;
    }
    return h;
}

void BM_ecb_gcrypt_1MiB(benchmark::State& state) {
    gcry_cipher_hd_t h = gcrypt_ecb();
    if (h == nullptr) {
        state.SkipWithError("libgcrypt GOST28147 ECB unavailable");
        return;
    }
    // Same bytes as ours before timing, so the rows compare the same work.
    std::vector<std::uint8_t> check(4096);
    for (std::size_t i = 0; i < check.size(); ++i) check[i] = static_cast<std::uint8_t>(i * 31 + 7);
    std::vector<std::uint8_t> ours(check.size());
    std::vector<std::uint8_t> theirs(check.size());
    GOST_28147_ECB ctx{};
    Random_State random{};
    if (GOST_28147_ecb_init(&ctx, nullptr, &random, KEY) != STATUS_OK ||
        GOST_28147_ecb_encrypt(&ctx, check.data(), ours.data(), static_cast<std::int32_t>(check.size())) != STATUS_OK ||
        gcry_cipher_encrypt(h, theirs.data(), theirs.size(), check.data(), check.size()) != 0 || ours != theirs) {
        state.SkipWithError("libgcrypt and ours disagree");
        gcry_cipher_close(h);
        return;
    }
    std::vector<std::uint8_t> buffer(MIB, 0x5A);
    for (auto _ : state) {
        if (gcry_cipher_encrypt(h, buffer.data(), buffer.size(), nullptr, 0) != 0) state.SkipWithError("encrypt failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(MIB));
    gcry_cipher_close(h);
}
BENCHMARK(BM_ecb_gcrypt_1MiB)->Unit(benchmark::kMicrosecond);

#endif

}  // namespace
