// Timing leakage check in the manner of dudect: for each comparison, two
// classes of inputs are measured in a random interleaved order with the
// time-stamp counter, and Welch's t-test compares their mean times, on all
// measurements and on the measurements below each of several percentiles
// (cropping the upper tail, where interrupts and other processes land).
// A |t| above 4.5 says the time depends on the class: the operation leaks.
//
// Comparisons: signing through GOST_R3410_sign_with_nonces on the comb
// (example curve) and the general path (CryptoPro-B), full-length nonces
// against shorter ones and ones of low Hamming weight; ECB (64 bytes, a
// short masked group, and 640 bytes, one full vector step), the imitation insert and
// gamma-with-feedback encryption (64 bytes), a fixed key against random keys
// and fixed data against random data; and a control comparison of two
// classes drawn alike, which must pass. The per-measurement set-up (a context
// init for a new key) is outside the timed region.
//
// Usage: ctime_timing [--measurements N] [--only SUBSTRING] [--jobs J]
// N per class, default 10^6. A comparison stops early once it has 10^5 per
// class and its |t| exceeds 50. Exit status 1 when any |t| exceeds 4.5.
#include <x86intrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ecb.h"
#include "gamma_fb.h"
#include "keys.h"
#include "mac.h"
#include "params.h"
#include "random.h"
#include "sign.h"
#include "sultra_contexts.h"

namespace {

// ---- Measurement ------------------------------------------------------------

[[gnu::always_inline]] inline std::uint64_t cycles() noexcept {
    _mm_lfence();
    const std::uint64_t t = __rdtsc();
    _mm_lfence();
    return t;
}

// Running mean and variance (Welford).
struct Moments {
    double n = 0, mean = 0, m2 = 0;
    void add(double x) {
        n += 1;
        const double d = x - mean;
        mean += d / n;
        m2 += d * (x - mean);
    }
};

double welch_t(const Moments& a, const Moments& b) {
    if (a.n < 2 || b.n < 2) return 0;
    const double va = a.m2 / (a.n - 1), vb = b.m2 / (b.n - 1);
    const double den = std::sqrt(va / a.n + vb / b.n);
    return den > 0 ? (a.mean - b.mean) / den : 0;
}

// Upper-tail crops: measurements above the given percentile of the first
// batch (both classes pooled) are left out of that crop's test. Index 0 is
// the uncropped test.
constexpr double CROP_PERCENTILES[] = {100, 99.9, 99, 95, 90, 80, 70, 50};
constexpr int CROPS = sizeof CROP_PERCENTILES / sizeof CROP_PERCENTILES[0];

constexpr double T_THRESHOLD = 4.5;
constexpr double T_HUGE = 50;
constexpr std::size_t EARLY_MIN = 100000;  // per class, before an early stop
constexpr std::size_t BATCH = 10000;       // measurements per batch, both classes

// One input of a comparison, made before its batch is measured.
struct Input {
    int cls;
    std::uint8_t bytes[64];
};

// The operation under test: `prepare` fills an input of a class (not timed),
// `setup` runs before each timed call (not timed), `timed` is measured.
struct Comparison {
    std::string name;
    std::string classes;  // "class 0 vs class 1"
    std::function<void(std::mt19937_64&, Input&)> prepare;
    std::function<void(const Input&)> setup;
    std::function<void(const Input&)> timed;
};

struct Result {
    std::string name, classes;
    std::size_t n[2] = {0, 0};
    double t_uncropped = 0;
    double t_max = 0;  // the largest |t| over all crops, uncropped included
    double crop = 100;
    bool early = false;
};

Result measure(const Comparison& c, std::size_t per_class, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<Input> inputs(BATCH);
    std::vector<std::uint64_t> times(BATCH);
    Moments m[CROPS][2];
    double cut[CROPS] = {};
    Result r{c.name, c.classes};
    bool have_cuts = false;
    int warmup = 2;  // batches measured and discarded: caches, frequency
    for (;;) {
        for (Input& in : inputs) {
            in.cls = static_cast<int>(rng() & 1);
            c.prepare(rng, in);
        }
        for (std::size_t i = 0; i < BATCH; ++i) {
            c.setup(inputs[i]);
            const std::uint64_t t0 = cycles();
            c.timed(inputs[i]);
            const std::uint64_t t1 = cycles();
            times[i] = t1 - t0;
        }
        if (warmup > 0) {
            --warmup;
            continue;
        }
        if (!have_cuts) {
            std::vector<std::uint64_t> sorted(times);
            std::sort(sorted.begin(), sorted.end());
            for (int k = 0; k < CROPS; ++k) {
                const auto idx = static_cast<std::size_t>(CROP_PERCENTILES[k] / 100.0 * static_cast<double>(BATCH - 1));
                cut[k] = k == 0 ? INFINITY : static_cast<double>(sorted[idx]);
            }
            have_cuts = true;
        }
        for (std::size_t i = 0; i < BATCH; ++i) {
            const double x = static_cast<double>(times[i]);
            const int cls = inputs[i].cls;
            for (int k = 0; k < CROPS; ++k)
                if (x <= cut[k]) m[k][cls].add(x);
        }
        r.n[0] = static_cast<std::size_t>(m[0][0].n);
        r.n[1] = static_cast<std::size_t>(m[0][1].n);
        r.t_uncropped = welch_t(m[0][0], m[0][1]);
        r.t_max = 0;
        for (int k = 0; k < CROPS; ++k) {
            const double t = std::fabs(welch_t(m[k][0], m[k][1]));
            if (t > r.t_max) {
                r.t_max = t;
                r.crop = CROP_PERCENTILES[k];
            }
        }
        const std::size_t least = std::min(r.n[0], r.n[1]);
        if (least >= per_class) return r;
        if (least >= EARLY_MIN && r.t_max > T_HUGE) {
            r.early = true;
            return r;
        }
    }
}

// ---- Inputs -----------------------------------------------------------------

void random_bytes(std::mt19937_64& rng, std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(rng());
}

// A 32-byte big-endian nonce of exactly `bits` bits (its top bit set, the
// rest uniform); below q for bits <= 255 on both curves used here.
void nonce_of_length(std::mt19937_64& rng, std::uint8_t* k, int bits) {
    random_bytes(rng, k, 32);
    for (int b = 255; b >= bits; --b) k[31 - b / 8] &= static_cast<std::uint8_t>(~(1u << (b % 8)));
    k[31 - (bits - 1) / 8] |= static_cast<std::uint8_t>(1u << ((bits - 1) % 8));
}

// 255 bits long with only `weight` bits set (the top one included).
void nonce_of_weight(std::mt19937_64& rng, std::uint8_t* k, int weight) {
    std::memset(k, 0, 32);
    k[0] = 0x40;  // bit 254
    for (int set = 1; set < weight;) {
        const auto b = static_cast<int>(rng() % 254);
        const auto mask = static_cast<std::uint8_t>(1u << (b % 8));
        if ((k[31 - b / 8] & mask) == 0) {
            k[31 - b / 8] |= mask;
            ++set;
        }
    }
}

void from_hex(const char* text, std::uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        unsigned v = 0;
        std::sscanf(text + 2 * i, "%2x", &v);
        out[i] = static_cast<std::uint8_t>(v);
    }
}

// A signer on one curve with a fixed private key and its own random state
// (drawn from for the share refresh only: the nonces are given).
struct Signer {
    std::unique_ptr<GOST_R3410_Params> params = std::make_unique<GOST_R3410_Params>();
    std::unique_ptr<GOST_R3410> ctx = std::make_unique<GOST_R3410>();
    std::unique_ptr<Random_State> random = std::make_unique<Random_State>();
    std::uint8_t digest[32];
    std::uint8_t signature[64];

    explicit Signer(const char* const (&hex)[6]) {
        std::uint8_t v[6][32];
        for (int i = 0; i < 6; ++i) from_hex(hex[i], v[i], 32);
        std::uint8_t d[32];
        from_hex("7A929ADE789BB9BE10ED359DD39A72C11B60961F49397EEE1D19CE9891EC3B28", d, 32);
        from_hex("2DFBC1B372D89A1188C09C52E0EEC61FCE52032AB1022E8E67ECE6672B043EE5", digest, 32);
        if (GOST_R3410_params_set(params.get(), v[0], v[1], v[2], v[3], v[4], v[5]) != STATUS_OK ||
            GOST_R3410_init(ctx.get(), params.get(), random.get()) != STATUS_OK ||
            GOST_R3410_set_private_key(ctx.get(), d) != STATUS_OK) {
            std::fprintf(stderr, "timing: cannot set up the signer\n");
            std::exit(2);
        }
    }
    void sign(const std::uint8_t* nonce) {
        if (GOST_R3410_sign_with_nonces(ctx.get(), digest, signature, nonce, 1) != STATUS_OK) {
            std::fprintf(stderr, "timing: signing failed\n");
            std::exit(2);
        }
    }
};

const char* const EXAMPLE[6] = {"8000000000000000000000000000000000000000000000000000000000000431",
                                "8000000000000000000000000000000150FE8A1892976154C59CFC193ACCF5B3",
                                "0000000000000000000000000000000000000000000000000000000000000007",
                                "5FBFF498AA938CE739B8E022FBAFEF40563F6E6A3472FC2A514C0CE9DAE23B7E",
                                "0000000000000000000000000000000000000000000000000000000000000002",
                                "08E2A8A0E65147D4BD6316030E16D19C85C97F0A9CA267122B96ABBCEA7E8FC8"};
const char* const CRYPTOPRO_B[6] = {"8000000000000000000000000000000000000000000000000000000000000C99",
                                    "800000000000000000000000000000015F700CFFF1A624E5E497161BCC8A198F",
                                    "8000000000000000000000000000000000000000000000000000000000000C96",
                                    "3E1AF419A269A5F866A7D3C25C3DF80AE979259373FF2B182F49D4CE7E1BBC8B",
                                    "0000000000000000000000000000000000000000000000000000000000000001",
                                    "3FA8124359F96680B83D1C3EB2C070E5C545C9858D03ECFB744BF8D717717EFC"};

void add_signing(std::vector<Comparison>& out, const char* path, const char* const (&curve)[6]) {
    struct Shape {
        const char* name;
        int bits;    // length of class 1, or 255 with `weight` set
        int weight;  // 0: uniform
    };
    for (const Shape s : {Shape{"247 bits (8 leading zero bits)", 247, 0}, Shape{"223 bits (32 leading zero bits)", 223, 0},
                          Shape{"127 bits (128 leading zero bits)", 127, 0}, Shape{"weight 8", 255, 8}}) {
        auto signer = std::make_shared<Signer>(curve);  // one per comparison: jobs run in parallel
        Comparison c;
        c.name = std::string("sign, ") + path;
        c.classes = std::string("nonce 255 bits vs ") + s.name;
        c.prepare = [s](std::mt19937_64& rng, Input& in) {
            if (in.cls == 0) nonce_of_length(rng, in.bytes, 255);
            else if (s.weight != 0) nonce_of_weight(rng, in.bytes, s.weight);
            else nonce_of_length(rng, in.bytes, s.bits);
        };
        c.setup = [](const Input&) {};
        c.timed = [signer](const Input& in) { signer->sign(in.bytes); };
        out.push_back(std::move(c));
    }
}

// Input layout for the cipher comparisons: bytes 0..31 the key, the data
// from a per-comparison buffer. Class 0 is the fixed value (zero), class 1
// random.
struct Cipher_Fixture {
    Random_State random{};
    std::uint8_t fixed_key[32];
    std::uint8_t synchro[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<std::uint8_t> data, out;
    GOST_28147_ECB ecb{};
    GOST_28147_MAC mac{};
    GOST_28147_Gamma_FB fb{};
};

enum class Vary { key, data, control };

void add_cipher(std::vector<Comparison>& out, const char* mode, std::int32_t length, std::mt19937_64& seed_rng,
                std::initializer_list<Vary> comparisons = {Vary::key, Vary::data}) {
    for (const Vary vary : comparisons) {
        auto f = std::make_shared<Cipher_Fixture>();
        random_bytes(seed_rng, f->fixed_key, 32);
        f->data.resize(static_cast<std::size_t>(length));
        f->out.resize(static_cast<std::size_t>(length));
        Comparison c;
        c.name = std::string(mode) + ", " + std::to_string(length) + " bytes";
        c.classes = vary == Vary::key    ? "zero key vs random keys"
                    : vary == Vary::data ? "zero data vs random data"
                                         : "control: both random keys and data";
        // bytes[0..31]: the key; the data are the first 32 bytes repeated
        // from bytes[32..63] (all zero in class 0 of the data comparison).
        c.prepare = [f, vary](std::mt19937_64& rng, Input& in) {
            if (vary == Vary::key) {
                if (in.cls == 0) std::memset(in.bytes, 0, 32);
                else random_bytes(rng, in.bytes, 32);
                std::memset(in.bytes + 32, 0x5A, 32);
            } else if (vary == Vary::control) {
                random_bytes(rng, in.bytes, 64);
            } else {
                std::memcpy(in.bytes, f->fixed_key, 32);
                if (in.cls == 0) std::memset(in.bytes + 32, 0, 32);
                else random_bytes(rng, in.bytes + 32, 32);
            }
        };
        const std::string m = mode;
        auto fill = [f](const Input& in) {
            for (std::size_t i = 0; i < f->data.size(); ++i) f->data[i] = in.bytes[32 + i % 32];
        };
        if (m == "ECB") {
            c.setup = [f, fill](const Input& in) {
                fill(in);
                (void)GOST_28147_ecb_clear(&f->ecb);
                (void)GOST_28147_ecb_init(&f->ecb, nullptr, &f->random, in.bytes);
            };
            c.timed = [f, length](const Input&) {
                (void)GOST_28147_ecb_encrypt(&f->ecb, f->data.data(), f->out.data(), length);
            };
        } else if (m == "imitation insert") {
            c.setup = [f, fill](const Input& in) {
                fill(in);
                (void)GOST_28147_mac_clear(&f->mac);
                (void)GOST_28147_mac_init(&f->mac, nullptr, &f->random, in.bytes, nullptr);
            };
            c.timed = [f, length](const Input&) {
                (void)GOST_28147_mac_update(&f->mac, f->data.data(), length);
                (void)GOST_28147_mac_final(&f->mac, f->out.data());
            };
        } else {
            c.setup = [f, fill](const Input& in) {
                fill(in);
                (void)GOST_28147_gamma_fb_clear(&f->fb);
                (void)GOST_28147_gamma_fb_init(&f->fb, nullptr, &f->random, in.bytes, f->synchro);
            };
            c.timed = [f, length](const Input&) {
                (void)GOST_28147_gamma_fb_encrypt(&f->fb, f->data.data(), f->out.data(), length);
            };
        }
        out.push_back(std::move(c));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t per_class = 1000000;
    std::string only;
    unsigned jobs = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--measurements" && i + 1 < argc) {
            per_class = static_cast<std::size_t>(std::strtod(argv[++i], nullptr));
        } else if (a == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (a == "--jobs" && i + 1 < argc) {
            jobs = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
            if (jobs == 0) jobs = 1;
        } else {
            std::fprintf(stderr, "usage: ctime_timing [--measurements N] [--only SUBSTRING] [--jobs J]\n");
            return 2;
        }
    }

    std::random_device device;
    std::mt19937_64 seed_rng((static_cast<std::uint64_t>(device()) << 32) | device());
    std::vector<Comparison> all;
    add_signing(all, "comb (example curve)", EXAMPLE);
    add_signing(all, "general path (CryptoPro-B)", CRYPTOPRO_B);
    add_cipher(all, "ECB", 64, seed_rng);
    add_cipher(all, "ECB", 640, seed_rng);
    add_cipher(all, "imitation insert", 64, seed_rng);
    add_cipher(all, "gamma with feedback encryption", 64, seed_rng);
    // Both classes from one distribution: a |t| above the threshold here
    // means the measurements themselves are unreliable (a noisy machine).
    add_cipher(all, "ECB", 64, seed_rng, {Vary::control});
    std::vector<Comparison> chosen;
    for (auto& c : all)
        if (only.empty() || (c.name + ", " + c.classes).find(only) != std::string::npos) chosen.push_back(c);

    std::printf("Welch's t over interleaved, randomly ordered classes; %zu measurements per class (early stop once\n"
                "|t| > %.0f after %zu); max |t| over crops at percentiles 100 (uncropped), 99.9, 99, 95, 90, 80, 70, 50;\n"
                "fail above %.1f. Cycle counter: rdtsc between lfences. %u job(s).\n\n",
                per_class, T_HUGE, EARLY_MIN, T_THRESHOLD, jobs);
    std::printf("%-42s %-52s %11s %11s %9s %9s %6s  %s\n", "operation", "classes", "n (class 0)", "n (class 1)",
                "|t| all", "max |t|", "crop", "verdict");

    std::vector<Result> results(chosen.size());
    std::vector<std::uint64_t> seeds(chosen.size());
    for (auto& s : seeds) s = seed_rng();
    std::atomic<std::size_t> next{0};
    std::mutex print;
    bool failed = false;
    auto worker = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < chosen.size();) {
            const Result r = measure(chosen[i], per_class, seeds[i]);
            const bool fail = r.t_max > T_THRESHOLD;
            const std::lock_guard<std::mutex> lock(print);
            failed = failed || fail;
            char verdict[64];
            std::snprintf(verdict, sizeof verdict, "%s%s", fail ? "LEAK" : "ok",
                          r.early ? " (stopped early)" : "");
            std::printf("%-42s %-52s %11zu %11zu %9.2f %9.2f %6g  %s\n", r.name.c_str(), r.classes.c_str(), r.n[0],
                        r.n[1], std::fabs(r.t_uncropped), r.t_max, r.crop, verdict);
            std::fflush(stdout);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned j = 1; j < jobs; ++j) threads.emplace_back(worker);
    worker();
    for (auto& t : threads) t.join();

    if (per_class < 1000000)
        std::printf("\nFewer than 10^6 measurements per class: a pass is not conclusive.\n");
    std::printf("\n%s\n", failed ? "Timing check FAILED: some |t| exceeds 4.5." : "Timing check passed.");
    return failed ? 1 : 0;
}
