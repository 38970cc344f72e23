// GOST R 34.10-2001 on the example curve (filter "sign"): signatures, verifications and key
// generations (private + public) per second, single thread, side by side
// with libgcrypt's implementation on the same curve ("GOST2001-test").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "keys.h"
#include "random.h"
#include "sign.h"

#ifdef SULTRA_HAVE_GCRYPT
#include <gcrypt.h>
#endif

namespace {

// A digest below q, most significant byte first.
constexpr std::uint8_t DIGEST[32] = {0x2D, 0xFB, 0xC1, 0xB3, 0x72, 0xD8, 0x9A, 0x11, 0x88, 0xC0, 0x9C,
                                     0x52, 0xE0, 0xEE, 0xC6, 0x1F, 0xCE, 0x52, 0x03, 0x2A, 0xB1, 0x02,
                                     0x2E, 0x8E, 0x67, 0xEC, 0xE6, 0x67, 0x2B, 0x04, 0x3E, 0xE5};

struct Ours {
    std::unique_ptr<Random_State> random = std::make_unique<Random_State>();
    std::unique_ptr<GOST_R3410> ctx = std::make_unique<GOST_R3410>();

    Ours() {
        std::uint8_t seed;
        Random(random.get(), &seed, 1);  // seed outside the timed loops
        if (GOST_R3410_init(ctx.get(), nullptr, random.get()) != STATUS_OK ||
            GOST_R3410_gen_private_key(ctx.get()) != STATUS_OK || GOST_R3410_gen_public_key(ctx.get()) != STATUS_OK) {
            std::fprintf(stderr, "key-pair setup failed\n");
            std::abort();
        }
    }
};

void BM_sign_Sign(benchmark::State& state) {
    Ours ours;
    std::uint8_t sig[64];
    for (auto _ : state) {
        if (GOST_R3410_sign(ours.ctx.get(), DIGEST, sig) != STATUS_OK) state.SkipWithError("sign failed");
        benchmark::DoNotOptimize(sig);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_sign_Sign)->Unit(benchmark::kMicrosecond);

void BM_sign_Verify(benchmark::State& state) {
    Ours ours;
    std::uint8_t sig[64];
    if (GOST_R3410_sign(ours.ctx.get(), DIGEST, sig) != STATUS_OK) state.SkipWithError("sign failed");
    for (auto _ : state) {
        if (GOST_R3410_verify(ours.ctx.get(), DIGEST, sig) != STATUS_OK) state.SkipWithError("verify failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_sign_Verify)->Unit(benchmark::kMicrosecond);

void BM_sign_KeyGen(benchmark::State& state) {
    Ours ours;
    for (auto _ : state) {
        const bool ok = GOST_R3410_clear_private_key(ours.ctx.get()) == STATUS_OK &&
                        GOST_R3410_clear_public_key(ours.ctx.get()) == STATUS_OK &&
                        GOST_R3410_gen_private_key(ours.ctx.get()) == STATUS_OK &&
                        GOST_R3410_gen_public_key(ours.ctx.get()) == STATUS_OK;
        if (!ok) state.SkipWithError("key generation failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_sign_KeyGen)->Unit(benchmark::kMicrosecond);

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

gcry_sexp_t sexp(const char* text) {
    gcry_sexp_t s = nullptr;
    if (gcry_sexp_new(&s, text, 0, 1) != 0) std::abort();
    return s;
}

struct Gcrypt {
    gcry_sexp_t pair = nullptr;
    gcry_sexp_t priv = nullptr;
    gcry_sexp_t pub = nullptr;
    gcry_sexp_t data = nullptr;

    Gcrypt() {
        gcrypt_ready();
        gcry_sexp_t params = sexp("(genkey (ecc (curve GOST2001-test)))");
        if (gcry_pk_genkey(&pair, params) != 0) std::abort();
        gcry_sexp_release(params);
        priv = gcry_sexp_find_token(pair, "private-key", 0);
        pub = gcry_sexp_find_token(pair, "public-key", 0);
        if (gcry_sexp_build(&data, nullptr, "(data (flags gost) (value %b))", 32, DIGEST) != 0) std::abort();
    }
    ~Gcrypt() {
        gcry_sexp_release(data);
        gcry_sexp_release(pub);
        gcry_sexp_release(priv);
        gcry_sexp_release(pair);
    }
};

void BM_sign_Sign_gcrypt(benchmark::State& state) {
    Gcrypt g;
    for (auto _ : state) {
        gcry_sexp_t sig = nullptr;
        if (gcry_pk_sign(&sig, g.data, g.priv) != 0) state.SkipWithError("gcry_pk_sign failed");
        gcry_sexp_release(sig);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_sign_Sign_gcrypt)->Unit(benchmark::kMicrosecond);

void BM_sign_Verify_gcrypt(benchmark::State& state) {
    Gcrypt g;
    gcry_sexp_t sig = nullptr;
    if (gcry_pk_sign(&sig, g.data, g.priv) != 0) state.SkipWithError("gcry_pk_sign failed");
    for (auto _ : state) {
        if (gcry_pk_verify(sig, g.data, g.pub) != 0) state.SkipWithError("gcry_pk_verify failed");
    }
    gcry_sexp_release(sig);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_sign_Verify_gcrypt)->Unit(benchmark::kMicrosecond);

void BM_sign_KeyGen_gcrypt(benchmark::State& state) {
    gcrypt_ready();
    gcry_sexp_t params = sexp("(genkey (ecc (curve GOST2001-test)))");
    for (auto _ : state) {
        gcry_sexp_t pair = nullptr;
        if (gcry_pk_genkey(&pair, params) != 0) state.SkipWithError("gcry_pk_genkey failed");
        gcry_sexp_release(pair);
    }
    gcry_sexp_release(params);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_sign_KeyGen_gcrypt)->Unit(benchmark::kMicrosecond);

#endif

}  // namespace
