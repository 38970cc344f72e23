// GOST R 34.10-2001 signatures, verifications and key generations (private
// + public) per second, single thread, on the example curve and RFC 4357's
// CryptoPro-A curve: rows <operation>/ours beside the peers' rows of the same
// operations (peer_*_bench.cpp).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "keys.h"
#include "params.h"
#include "peer_reference.h"
#include "random.h"
#include "sign.h"

namespace {

const GOST_R3410_Params* cryptopro_a() {
    static const std::unique_ptr<GOST_R3410_Params> params = [] {
        auto p = std::make_unique<GOST_R3410_Params>();
        const peer::Curve& c = peer::CRYPTOPRO_A_CURVE;
        const auto np = peer::hex(c.p), nq = peer::hex(c.q), na = peer::hex(c.a), nb = peer::hex(c.b),
                   nx = peer::hex(c.x), ny = peer::hex(c.y);
        if (GOST_R3410_params_set(p.get(), np.data(), nq.data(), na.data(), nb.data(), nx.data(), ny.data()) !=
            STATUS_OK) {
            std::fprintf(stderr, "CryptoPro-A parameters refused\n");
            std::abort();
        }
        return p;
    }();
    return params.get();
}

// A key pair with its own seeded random state; null params: the built-in
// example curve.
struct Ours {
    std::unique_ptr<Random_State> random = std::make_unique<Random_State>();
    std::unique_ptr<GOST_R3410> ctx = std::make_unique<GOST_R3410>();

    explicit Ours(const GOST_R3410_Params* params) {
        std::uint8_t seed;
        Random(random.get(), &seed, 1);  // seed outside the timed loops
        if (GOST_R3410_init(ctx.get(), params, random.get()) != STATUS_OK ||
            GOST_R3410_gen_private_key(ctx.get()) != STATUS_OK || GOST_R3410_gen_public_key(ctx.get()) != STATUS_OK) {
            std::fprintf(stderr, "key-pair setup failed\n");
            std::abort();
        }
    }
};

void sign(benchmark::State& state, const GOST_R3410_Params* params) {
    Ours ours(params);
    std::uint8_t sig[64];
    for (auto _ : state) {
        if (GOST_R3410_sign(ours.ctx.get(), peer::digest().data(), sig) != STATUS_OK)
            state.SkipWithError("sign failed");
        benchmark::DoNotOptimize(sig);
    }
    peer::items(state);
}

void verify(benchmark::State& state, const GOST_R3410_Params* params) {
    Ours ours(params);
    std::uint8_t sig[64];
    if (GOST_R3410_sign(ours.ctx.get(), peer::digest().data(), sig) != STATUS_OK) state.SkipWithError("sign failed");
    for (auto _ : state) {
        if (GOST_R3410_verify(ours.ctx.get(), peer::digest().data(), sig) != STATUS_OK)
            state.SkipWithError("verify failed");
    }
    peer::items(state);
}

void keygen(benchmark::State& state, const GOST_R3410_Params* params) {
    Ours ours(params);
    for (auto _ : state) {
        const bool ok = GOST_R3410_clear_private_key(ours.ctx.get()) == STATUS_OK &&
                        GOST_R3410_clear_public_key(ours.ctx.get()) == STATUS_OK &&
                        GOST_R3410_gen_private_key(ours.ctx.get()) == STATUS_OK &&
                        GOST_R3410_gen_public_key(ours.ctx.get()) == STATUS_OK;
        if (!ok) state.SkipWithError("key generation failed");
    }
    peer::items(state);
}

void sign_example(benchmark::State& state) { sign(state, nullptr); }
void verify_example(benchmark::State& state) { verify(state, nullptr); }
void keygen_example(benchmark::State& state) { keygen(state, nullptr); }
void sign_cryptopro_a(benchmark::State& state) { sign(state, cryptopro_a()); }
void verify_cryptopro_a(benchmark::State& state) { verify(state, cryptopro_a()); }
void keygen_cryptopro_a(benchmark::State& state) { keygen(state, cryptopro_a()); }

BENCHMARK(sign_example)->Name("sign_example/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(verify_example)->Name("verify_example/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(keygen_example)->Name("keygen_example/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(sign_cryptopro_a)->Name("sign_cryptopro_a/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(verify_cryptopro_a)->Name("verify_cryptopro_a/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(keygen_cryptopro_a)->Name("keygen_cryptopro_a/ours")->Unit(benchmark::kMicrosecond);

}  // namespace
