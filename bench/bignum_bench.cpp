// Montgomery multiplication and squaring for each modulus shape, and
// inversion modulo the example p, side by side with libgcrypt's modular
// multiply and inverse.
#include <benchmark/benchmark.h>

#include <cstring>

#include "int256.h"
#include "mont.h"

#ifdef SULTRA_HAVE_GCRYPT
#include <gcrypt.h>
#endif

namespace {

const std::uint8_t P_BYTES[32] = {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x31};
// Two arbitrary operands below p.
const std::uint8_t A_BYTES[32] = {0x5F, 0xBF, 0xF4, 0x98, 0xAA, 0x93, 0x8C, 0xE7, 0x39, 0xB8, 0xE0,
                                  0x22, 0xFB, 0xAF, 0xEF, 0x40, 0x56, 0x3F, 0x6E, 0x6A, 0x34, 0x72,
                                  0xFC, 0x2A, 0x51, 0x4C, 0x0C, 0xE9, 0xDA, 0xE2, 0x3B, 0x7E};
const std::uint8_t B_BYTES[32] = {0x08, 0xE2, 0xA8, 0xA0, 0xE6, 0x51, 0x47, 0xD4, 0xBD, 0x63, 0x16,
                                  0x03, 0x0E, 0x16, 0xD1, 0x9C, 0x85, 0xC9, 0x7F, 0x0A, 0x9C, 0xA2,
                                  0x67, 0x12, 0x2B, 0x96, 0xAB, 0xBC, 0xEA, 0x7E, 0x8F, 0xC8};

mont_modulus modulus_from(const std::uint8_t* be) {
    mont_modulus m{};
    int256_convert(&m.n, be);
    m.n_prime = mont_n_prime(&m.n);
    mont_r2(&m.r2, &m.n);
    return m;
}

mont_modulus modulus_p() { return modulus_from(P_BYTES); }

// One modulus of each shape the multiplication code tells apart: the example
// p (2^255 + c), the example q (no short form) and CryptoPro-A's p (2^256 - c).
const std::uint8_t Q_BYTES[32] = {0x80, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                  0,    0,    0,    0,    0x01, 0x50, 0xFE, 0x8A, 0x18, 0x92, 0x97,
                                  0x61, 0x54, 0xC5, 0x9C, 0xFC, 0x19, 0x3A, 0xCC, 0xF5, 0xB3};
const std::uint8_t PA_BYTES[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD, 0x97};

// fast: the BMI2/ADX code where the processor has it; false: the portable one.
void BM_mont_mul(benchmark::State& state, const std::uint8_t* n_bytes, bool fast) {
    const bool before = mont_fast_path(fast);
    const mont_modulus m = modulus_from(n_bytes);
    int256 a, b, out;
    int256_convert(&a, A_BYTES);
    int256_convert(&b, B_BYTES);
    for (auto _ : state) {
        mont_mul(&out, &a, &b, &m);
        benchmark::DoNotOptimize(out);
        a = out;  // a dependency chain, as in a formula
    }
    mont_fast_path(before);
}
BENCHMARK_CAPTURE(BM_mont_mul, example_p, P_BYTES, true);
BENCHMARK_CAPTURE(BM_mont_mul, example_q, Q_BYTES, true);
BENCHMARK_CAPTURE(BM_mont_mul, cryptopro_a_p, PA_BYTES, true);
BENCHMARK_CAPTURE(BM_mont_mul, portable_example_p, P_BYTES, false);

void BM_mont_sqr(benchmark::State& state, const std::uint8_t* n_bytes, bool fast) {
    const bool before = mont_fast_path(fast);
    const mont_modulus m = modulus_from(n_bytes);
    int256 a, out;
    int256_convert(&a, A_BYTES);
    for (auto _ : state) {
        mont_sqr(&a, &out, &m);
        benchmark::DoNotOptimize(out);
        a = out;
    }
    mont_fast_path(before);
}
BENCHMARK_CAPTURE(BM_mont_sqr, example_p, P_BYTES, true);
BENCHMARK_CAPTURE(BM_mont_sqr, example_q, Q_BYTES, true);
BENCHMARK_CAPTURE(BM_mont_sqr, cryptopro_a_p, PA_BYTES, true);
BENCHMARK_CAPTURE(BM_mont_sqr, portable_example_p, P_BYTES, false);

void BM_mont_exp_inverse_p(benchmark::State& state) {
    const mont_modulus m = modulus_p();
    int256 a, am, out, e = m.n;
    int256_convert(&a, A_BYTES);
    mont_mul(&am, &a, &m.r2, &m);
    int256_sub_mod(&e, &INT256_TWO, &e, &m.n);
    for (auto _ : state) {
        mont_exp(&am, &e, &out, &m);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_mont_exp_inverse_p)->Unit(benchmark::kMicrosecond);

#ifdef SULTRA_HAVE_GCRYPT
void gcrypt_init() {
    static const bool done = [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)done;
}

gcry_mpi_t mpi(const std::uint8_t* be) {
    gcry_mpi_t v = nullptr;
    gcry_mpi_scan(&v, GCRYMPI_FMT_USG, be, 32, nullptr);
    return v;
}

void BM_gcry_mpi_mulm(benchmark::State& state) {
    gcrypt_init();
    gcry_mpi_t p = mpi(P_BYTES), a = mpi(A_BYTES), b = mpi(B_BYTES), out = gcry_mpi_new(256);
    for (auto _ : state) {
        gcry_mpi_mulm(out, a, b, p);
        std::swap(a, out);
        benchmark::DoNotOptimize(a);
    }
    gcry_mpi_release(p);
    gcry_mpi_release(a);
    gcry_mpi_release(b);
    gcry_mpi_release(out);
}
BENCHMARK(BM_gcry_mpi_mulm);

void BM_gcry_mpi_invm_p(benchmark::State& state) {
    gcrypt_init();
    gcry_mpi_t p = mpi(P_BYTES), a = mpi(A_BYTES), out = gcry_mpi_new(256);
    for (auto _ : state) {
        benchmark::DoNotOptimize(gcry_mpi_invm(out, a, p));
    }
    gcry_mpi_release(p);
    gcry_mpi_release(a);
    gcry_mpi_release(out);
}
BENCHMARK(BM_gcry_mpi_invm_p)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
