// Point arithmetic and scalar multiplication on the example curve, side by
// side with libgcrypt's point multiplication on the same curve.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "int256.h"
#include "mont.h"
#include "params.h"
#include "points.h"

#ifdef SULTRA_HAVE_GCRYPT
#include <gcrypt.h>
#endif

namespace {

// The private key of the GOST R 34.10-2001 example as a scalar.
const std::uint8_t K1_BYTES[32] = {0x7A, 0x92, 0x9A, 0xDE, 0x78, 0x9B, 0xB9, 0xBE, 0x10, 0xED, 0x35,
                                   0x9D, 0xD3, 0x9A, 0x72, 0xC1, 0x1B, 0x60, 0x96, 0x1F, 0x49, 0x39,
                                   0x7E, 0xEE, 0x1D, 0x19, 0xCE, 0x98, 0x91, 0xEC, 0x3B, 0x28};
const std::uint8_t K2_BYTES[32] = {0x2D, 0xFB, 0xC1, 0xB3, 0x72, 0xD8, 0x9A, 0x11, 0x88, 0xC0, 0x9C,
                                   0x52, 0xE0, 0xEE, 0xC6, 0x1F, 0xCE, 0x52, 0x03, 0x2A, 0xB1, 0x02,
                                   0x2E, 0x8E, 0x67, 0xEC, 0xE6, 0x67, 0x2B, 0x04, 0x3E, 0xE5};

const GOST_R3410_Params* curve() {
    const GOST_R3410_Params* params = nullptr;
    if (GOST_R3410_default_params(&params) != STATUS_OK) std::abort();
    return params;
}

void BM_ec_point_double(benchmark::State& state) {
    const GOST_R3410_Params* ctx = curve();
    EC_Point point = ctx->base_table[3];
    for (auto _ : state) {
        ec_point_double(ctx, &point, &point);
        benchmark::DoNotOptimize(point);
    }
}
BENCHMARK(BM_ec_point_double);

void BM_ec_point_add_mixed(benchmark::State& state) {
    const GOST_R3410_Params* ctx = curve();
    EC_Point acc[2];
    ec_point_double(ctx, &ctx->base_table[0], &acc[0]);
    int i = 0;
    for (auto _ : state) {
        ec_point_add(ctx, &acc[i], &ctx->base_table[5], false, &acc[i ^ 1]);
        i ^= 1;
        benchmark::DoNotOptimize(acc[i]);
    }
}
BENCHMARK(BM_ec_point_add_mixed);

void BM_ec_scalar_mul_fixed_w7(benchmark::State& state) {
    const GOST_R3410_Params* ctx = curve();
    int256 k;
    int256_convert(&k, K1_BYTES);
    EC_Point out;
    for (auto _ : state) {
        ec_scalar_mul(ctx, ctx->base_table, 7, &k, nullptr, 0, nullptr, &out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ec_scalar_mul_fixed_w7)->Unit(benchmark::kMicrosecond);

// z1 P + z2 Q over the base table (width 7) and a public-key table of
// width 5 laid out as a key pair keeps it.
void BM_ec_scalar_mul_double(benchmark::State& state) {
    const GOST_R3410_Params* ctx = curve();
    int256 k1, k2;
    int256_convert(&k1, K1_BYTES);
    int256_convert(&k2, K2_BYTES);
    EC_Point table[16], twice;
    ec_scalar_mul(ctx, ctx->base_table, 7, &k1, nullptr, 0, nullptr, &table[0]);
    ec_point_normalize(ctx, &table[0], &table[0]);
    ec_point_double(ctx, &table[0], &twice);
    for (int j = 1; j < 16; ++j) ec_point_add(ctx, &table[j - 1], &twice, true, &table[j]);
    EC_Point out;
    for (auto _ : state) {
        ec_scalar_mul(ctx, ctx->base_table, 7, &k2, table, 5, &k1, &out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ec_scalar_mul_double)->Unit(benchmark::kMicrosecond);

void BM_GOST_R3410_params_set(benchmark::State& state) {
    std::vector<GOST_R3410_Params> box(1);
    for (auto _ : state) {
        box[0].flag = 0;
        if (GOST_R3410_params_set(box.data(), GOST_R3410_EXAMPLE_P, GOST_R3410_EXAMPLE_Q, GOST_R3410_EXAMPLE_A,
                                  GOST_R3410_EXAMPLE_B, GOST_R3410_EXAMPLE_X, GOST_R3410_EXAMPLE_Y) != STATUS_OK)
            state.SkipWithError("set failed");
        benchmark::DoNotOptimize(box[0]);
    }
}
BENCHMARK(BM_GOST_R3410_params_set)->Unit(benchmark::kMillisecond);

#ifdef SULTRA_HAVE_GCRYPT
struct GcryCurve {
    gcry_ctx_t ctx = nullptr;
    gcry_mpi_point_t g = nullptr;
    GcryCurve() {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        if (gcry_mpi_ec_new(&ctx, nullptr, "GOST2001-test") != 0) std::abort();
        g = gcry_mpi_ec_get_point("g", ctx, 1);
    }
    ~GcryCurve() {
        gcry_mpi_point_release(g);
        gcry_ctx_release(ctx);
    }
};

gcry_mpi_t mpi(const std::uint8_t* be) {
    gcry_mpi_t v = nullptr;
    gcry_mpi_scan(&v, GCRYMPI_FMT_USG, be, 32, nullptr);
    return v;
}

void BM_gcry_mpi_ec_mul(benchmark::State& state) {
    GcryCurve c;
    gcry_mpi_t k = mpi(K1_BYTES);
    gcry_mpi_point_t out = gcry_mpi_point_new(0);
    for (auto _ : state) {
        gcry_mpi_ec_mul(out, k, c.g, c.ctx);
        benchmark::DoNotOptimize(out);
    }
    gcry_mpi_point_release(out);
    gcry_mpi_release(k);
}
BENCHMARK(BM_gcry_mpi_ec_mul)->Unit(benchmark::kMicrosecond);

// libgcrypt has no public double-scalar multiply: two multiplications and
// an addition, as its own verification does.
void BM_gcry_mpi_ec_mul_twice_add(benchmark::State& state) {
    GcryCurve c;
    gcry_mpi_t k1 = mpi(K1_BYTES), k2 = mpi(K2_BYTES);
    gcry_mpi_point_t q = gcry_mpi_point_new(0), a = gcry_mpi_point_new(0), b = gcry_mpi_point_new(0),
                     out = gcry_mpi_point_new(0);
    gcry_mpi_ec_mul(q, k1, c.g, c.ctx);
    for (auto _ : state) {
        gcry_mpi_ec_mul(a, k2, c.g, c.ctx);
        gcry_mpi_ec_mul(b, k1, q, c.ctx);
        gcry_mpi_ec_add(out, a, b, c.ctx);
        benchmark::DoNotOptimize(out);
    }
    for (auto* p : {q, a, b, out}) gcry_mpi_point_release(p);
    gcry_mpi_release(k1);
    gcry_mpi_release(k2);
}
BENCHMARK(BM_gcry_mpi_ec_mul_twice_add)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
