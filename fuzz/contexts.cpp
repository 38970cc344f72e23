// Tagged contexts of the core operations driven from arbitrary memory: a
// context of one kind is initialised, then any of its non-pointer bytes are
// overwritten from the input, then a chosen sequence of its use, final, init
// and clear operations runs with chosen lengths and buffer layouts. Every
// call is checked against a byte-at-a-time model of the kind: the status
// from the check order, the output bytes (untouched unless the status is
// 0), every field of the context and the generator state (one key refresh,
// 32 bytes, per successful keyed call, none on failure). The Random kind
// checks Random and Random_Secure on arbitrary generator states.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "ecb.h"
#include "gamma.h"
#include "gamma_fb.h"
#include "gost28147.h"
#include "gostr3411.h"
#include "mac.h"
#include "random.h"
#include "random_secure.h"
#include "sultra_checks.h"
#include "sultra_contexts.h"
#include "vector.h"
#include "vector_switch.h"

namespace {

// Operations per input after the first init: few, so that an input costs
// little and the fuzzer spends its time on varied short sequences.
constexpr int kSteps = 8;

// The model's own byte loops carry no coverage instrumentation: they say
// nothing about the library and cost much of the time.
#define MODEL_CODE __attribute__((no_sanitize("coverage")))

[[noreturn]] void fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::fputs("fuzz_contexts: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

void expect_status(const char* call, sultra_status got, sultra_status want) {
    if (got != want) fail("%s returned %d, expected %d", call, got, want);
}

// Bytes of a kind up to the end of its last field (the tail padding is not
// state).
template <class T>
constexpr std::size_t kFieldBytes = sizeof(T);
template <>
constexpr std::size_t kFieldBytes<GOST_28147_Gamma> = offsetof(GOST_28147_Gamma, key_b) + 32;
template <>
constexpr std::size_t kFieldBytes<GOST_28147_Gamma_FB> = offsetof(GOST_28147_Gamma_FB, key_b) + 32;
template <>
constexpr std::size_t kFieldBytes<GOST_28147_MAC> = offsetof(GOST_28147_MAC, key_b) + 32;
template <>
constexpr std::size_t kFieldBytes<GOST_R3411> = offsetof(GOST_R3411, filled) + 4;

template <class T>
void expect_context(const char* call, const T* got, const T* want) {
    const auto* g = reinterpret_cast<const std::uint8_t*>(got);
    const auto* w = reinterpret_cast<const std::uint8_t*>(want);
    for (std::size_t i = 0; i < kFieldBytes<T>; ++i)
        if (g[i] != w[i]) fail("%s: context byte %zu is %02x, expected %02x", call, i, g[i], w[i]);
}

void expect_random(const char* call, const Random_State* got, const Random_State* want) {
    if (std::memcmp(got->lanes, want->lanes, sizeof got->lanes) != 0 || got->mixer != want->mixer ||
        got->wait_target != want->wait_target || got->seeded != want->seeded)
        fail("%s: generator state differs from the model", call);
}

// memcmp that takes the null data() of an empty vector.
MODEL_CODE bool same_bytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    return n == 0 || std::memcmp(a, b, n) == 0;
}

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void put_le32(std::uint8_t* p, std::uint32_t w) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(w >> (8 * i));
}

// ---- Generator model -----------------------------------------------------

constexpr std::uint32_t kMultipliers[8] = {0x4650, 0x78B7, 0x5A7B, 0x4B0F, 0x711F, 0x6174, 0x4A82, 0x54DB};

MODEL_CODE void model_step(Random_State* s) {
    for (int i = 0; i < 8; ++i) s->lanes[i] = (s->lanes[i] & 0xFFFFu) * kMultipliers[i] + (s->lanes[i] >> 16);
}
std::uint32_t model_word(Random_State* s) {
    model_step(s);
    const std::uint32_t* x = s->lanes;
    return (((x[0] ^ x[2] ^ x[4] ^ x[6]) & 0xFFFFu) << 16) | ((x[1] ^ x[3] ^ x[5] ^ x[7]) & 0xFFFFu);
}
// The state is always seeded here, so no draw reads the clock.
MODEL_CODE void model_random(Random_State* s, std::uint8_t* out, std::int32_t n) {
    for (std::int32_t done = 0; done < n; done += 4) {
        const std::uint32_t w = model_word(s);
        for (std::int32_t j = 0; j < 4 && done + j < n; ++j) out[done + j] = static_cast<std::uint8_t>(w >> (24 - 8 * j));
    }
}
MODEL_CODE void model_secure(Random_State* s, std::uint8_t* out, std::int32_t n) {
    std::uint32_t key[16];
    for (std::uint32_t& w : key) w = model_word(s);
    for (std::int32_t done = 0; done < n; done += 8) {
        std::uint32_t block[2];
        block[0] = model_word(s);
        block[1] = model_word(s);
        GOST_28147_encrypt_block(GOST_28147_default_params.tables, key, key + 8, block, block);
        std::uint8_t bytes[8];
        put_le32(bytes, block[0]);
        put_le32(bytes + 4, block[1]);
        for (std::int32_t t = 0; t < 8 && done + t < n; ++t) out[done + t] = bytes[t];
    }
}
void model_refresh(Random_State* s, std::uint32_t* a, std::uint32_t* b) {
    std::uint8_t bytes[32];
    model_random(s, bytes, 32);
    for (int i = 0; i < 8; ++i) {
        a[i] -= le32(bytes + 4 * i);
        b[i] += le32(bytes + 4 * i);
    }
}
void model_key_load(Random_State* s, std::uint32_t* a, std::uint32_t* b, const std::uint8_t* key) {
    for (int i = 0; i < 8; ++i) {
        a[i] = le32(key + 4 * i);
        b[i] = 0;
    }
    model_refresh(s, a, b);
}

// Block transforms under the key word sums, one share zero.
struct Key {
    std::uint32_t sum[8];
    std::uint32_t zero[8] = {};
    template <class Ctx>
    explicit Key(const Ctx* c) {
        for (int i = 0; i < 8; ++i) sum[i] = c->key_a[i] + c->key_b[i];
    }
};
void encrypt_bytes(const std::uint32_t* tables, const Key& k, const std::uint8_t in[8], std::uint8_t out[8],
                   bool decrypt = false) {
    std::uint32_t block[2] = {le32(in), le32(in + 4)};
    if (decrypt)
        GOST_28147_decrypt_block(tables, k.sum, k.zero, block, block);
    else
        GOST_28147_encrypt_block(tables, k.sum, k.zero, block, block);
    put_le32(out, block[0]);
    put_le32(out + 4, block[1]);
}

// ---- Buffers ---------------------------------------------------------------

// Exactly n bytes on the heap, non-null even for n = 0, so that any access
// outside them is an AddressSanitizer report.
struct Bytes {
    std::unique_ptr<std::uint8_t[]> p;
    std::size_t n = 0;
    explicit Bytes(std::size_t size = 0) : p(new std::uint8_t[size]), n(size) {}
    std::vector<std::uint8_t> copy() const { return std::vector<std::uint8_t>(p.get(), p.get() + n); }
};

// Input and output of one call: separate buffers, one shared arena (in
// place or overlapping at any shift), or null pointers.
struct InOut {
    Bytes a, b;
    bool shared = false;
    std::size_t in_off = 0, out_off = 0;
    bool in_null = false, out_null = false;
    const std::uint8_t* in() const { return in_null ? nullptr : a.p.get() + (shared ? in_off : 0); }
    std::uint8_t* out() const { return out_null ? nullptr : (shared ? a.p.get() + out_off : b.p.get()); }
};

// The sequential meaning of a call on a copy of the buffers: byte i (or
// block i) is read from the memory as it stands, then written.
struct Model {
    const InOut& io;
    std::vector<std::uint8_t> a, b;
    explicit Model(const InOut& x) : io(x), a(x.a.copy()), b(x.b.copy()) {}
    std::uint8_t rd(std::size_t i) const { return io.shared ? a[io.in_off + i] : a[i]; }
    void wr(std::size_t i, std::uint8_t v) { (io.shared ? a[io.out_off + i] : b[i]) = v; }
    void expect_memory(const char* call) const {
        if (!same_bytes(a.data(), io.a.p.get(), a.size()) || !same_bytes(b.data(), io.b.p.get(), b.size()))
            fail("%s: buffer contents differ from the model", call);
    }
};

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : f_(data, size) {}
    FuzzedDataProvider& f() { return f_; }
    bool empty() { return f_.remaining_bytes() == 0; }
    int pick(int lo, int hi) { return f_.ConsumeIntegralInRange<int>(lo, hi); }

    MODEL_CODE void fill(std::uint8_t* p, std::size_t n) {
        const std::size_t take = n < 48 ? n : 48;
        std::vector<std::uint8_t> head = f_.ConsumeBytes<std::uint8_t>(take);
        head.resize(take, 0);
        std::uint8_t x = take ? head[take - 1] : 0x5A;
        for (std::size_t i = 0; i < n; ++i) p[i] = i < take ? head[i] : (x = static_cast<std::uint8_t>(x * 167 + 13));
    }

    // A length for a call, from the lengths that reach distinct paths; the
    // long ones (several vector batches, up to the cap) are the rarest.
    std::int32_t length(std::int32_t cap) {
        switch (pick(0, 15)) {
            case 0:
            case 1: return -pick(1, 9);
            case 2: return pick(0, 1) ? INT32_MIN : -8;
            case 3: return 0;
            case 4:
            case 5:
            case 6: return pick(1, 17);
            case 7:
            case 8:
            case 9: return pick(1, 80);
            case 10: return pick(0, pick(0, 3) ? 320 : cap);
            case 11: return 8 * pick(0, pick(0, 3) ? 40 : cap / 8);
            case 12:
            case 13: return pick(0, 1) ? pick(312, 336) : pick(632, 656);  // batch and vector thresholds
            case 14: return 8 * pick(80, 130);  // a few vector batches
            default: return 8 * pick(36, cap / 8);  // several vector batches
        }
    }

    // Buffers for one call of `length` bytes (a negative length gets a few
    // bytes that must stay untouched).
    void in_out(InOut& io, std::int32_t length) {
        const std::size_t n = length >= 0 ? static_cast<std::size_t>(length) : static_cast<std::size_t>(pick(0, 16));
        switch (pick(0, 6)) {
            case 0:
            case 1: io.a = Bytes(n); io.b = Bytes(n); break;
            case 2: io.a = Bytes(n); io.shared = true; break;
            case 3: {
                const int reach = n < 40 ? static_cast<int>(n) + 8 : 40;
                const std::size_t shift = static_cast<std::size_t>(pick(1, reach));
                io.a = Bytes(n + shift);
                io.shared = true;
                if (pick(0, 1)) io.out_off = shift; else io.in_off = shift;
                break;
            }
            case 4: io.a = Bytes(n); io.b = Bytes(n); io.in_null = true; break;
            case 5: io.a = Bytes(n); io.b = Bytes(n); io.out_null = true; break;
            default: io.a = Bytes(n); io.b = Bytes(n); io.in_null = io.out_null = pick(0, 1); break;
        }
        fill(io.a.p.get(), io.a.n);
        fill(io.b.p.get(), io.b.n);
    }

    // Optional 8- or 32-byte input; null sometimes.
    std::unique_ptr<Bytes> optional_bytes(std::size_t n, int null_odds) {
        if (pick(0, null_odds) == 0) return nullptr;
        auto b = std::make_unique<Bytes>(n);
        fill(b->p.get(), n);
        return b;
    }

    std::uint32_t word() {
        switch (pick(0, 5)) {
            case 0: return 0;
            case 1: return 1;
            case 2: return SULTRA_FAMILY_BASE | static_cast<std::uint32_t>(pick(0, 15));
            case 3: return static_cast<std::uint32_t>(pick(-40, 40));
            case 4: return static_cast<std::uint32_t>(pick(0, 1) ? INT32_MIN : INT32_MAX);
            default: return f_.ConsumeIntegral<std::uint32_t>();
        }
    }

    // Overwrites some or all bytes of the context, never its pointers
    // (bytes 8..23 of the pointer-holding kinds). int_at is the offset of
    // the kind's position/count/filled word, or 0.
    template <class T>
    void corrupt(T* ctx, std::size_t int_at, bool has_pointers = true) {
        auto* bytes = reinterpret_cast<std::uint8_t*>(ctx);
        const auto writable = [&](std::size_t i) { return !has_pointers || i < 8 || i >= 24; };
        switch (pick(0, 4)) {
            case 0:
                for (std::size_t i = 0; i < sizeof(T); ++i)
                    if (writable(i)) bytes[i] = f_.ConsumeIntegral<std::uint8_t>();
                break;
            case 1:
                for (int k = pick(1, 4); k > 0; --k) {
                    const std::size_t at = static_cast<std::size_t>(pick(0, static_cast<int>(sizeof(T)) - 1));
                    for (std::size_t i = at, end = at + static_cast<std::size_t>(pick(1, 16)); i < end && i < sizeof(T); ++i)
                        if (writable(i)) bytes[i] = f_.ConsumeIntegral<std::uint8_t>();
                }
                break;
            case 2: ctx->tag = word(); break;
            case 3: ctx->flag = word(); break;
            default:
                if (int_at != 0) {
                    const auto v = static_cast<std::int32_t>(word());
                    std::memcpy(bytes + int_at, &v, sizeof v);
                }
                break;
        }
    }

    void random_state(Random_State* s, bool all) {
        for (std::uint32_t& lane : s->lanes) lane = all || pick(0, 3) == 0 ? f_.ConsumeIntegral<std::uint32_t>() : lane;
        if (all || pick(0, 1)) s->mixer = f_.ConsumeIntegral<std::uint32_t>();
        if (all || pick(0, 1)) s->wait_target = f_.ConsumeIntegral<std::uint32_t>();
        // An unseeded state would seed from the clock on its first draw.
        s->seeded = f_.ConsumeIntegral<std::uint16_t>();
        if (s->seeded == 0) s->seeded = 1;
    }

private:
    FuzzedDataProvider f_;
};

// ---- Shape model -------------------------------------------------------------

template <class T>
sultra_status use_expect(const T* c, bool arguments_ok, std::uint32_t tag, bool bound = true) {
    if (c == nullptr || !arguments_ok) return STATUS_BAD_ARGUMENT;
    if (c->tag != tag) return STATUS_WRONG_CONTEXT;
    if (c->flag != 1) return STATUS_NOT_INITIALIZED;
    if (bound && c->params == nullptr) return STATUS_NOT_INITIALIZED;
    return STATUS_OK;
}

// The clear every kind but ECB and R3411 makes: all zero but the tag.
template <class T>
void model_wipe_clear(T* m, std::uint32_t tag) {
    std::memset(static_cast<void*>(m), 0, sizeof *m);
    m->tag = tag;
}
void model_clear(GOST_28147_ECB* m) {
    m->tag = GOST_28147_ECB_TAG;
    m->flag = 0;
    m->random = nullptr;
    m->params = nullptr;
    std::memset(m->key_a, 0, sizeof m->key_a);
    std::memset(m->key_b, 0, sizeof m->key_b);
}
void model_clear(GOST_28147_Gamma* m) { model_wipe_clear(m, GOST_28147_GAMMA_TAG); }
void model_clear(GOST_28147_Gamma_FB* m) { model_wipe_clear(m, GOST_28147_GAMMA_FB_TAG); }
void model_clear(GOST_28147_MAC* m) { model_wipe_clear(m, GOST_28147_MAC_TAG); }
void model_clear(GOST_R3411* m) { model_wipe_clear(m, GOST_R3411_TAG); }
void model_clear(GOST_28147_Params* m) {
    m->tag = GOST_28147_PARAMS_TAG;
    m->flag = 0;
}

template <class T>
sultra_status clear_expect(T* m, std::uint32_t tag) {
    if (m == nullptr) return STATUS_BAD_ARGUMENT;
    if (sultra_in_family(m->tag) && m->tag != tag) return STATUS_WRONG_CONTEXT;
    model_clear(m);
    return STATUS_OK;
}

// The init shape up to the kind's own work; m is cleared when it was fresh.
template <class T>
sultra_status init_expect(T* m, bool inputs_present, std::uint32_t tag, const GOST_28147_Params** params) {
    if (m == nullptr || !inputs_present) return STATUS_BAD_ARGUMENT;
    if (m->tag == tag) {
        if (m->flag != 0) return STATUS_ALREADY_INITIALIZED;
    } else if (sultra_in_family(m->tag)) {
        return STATUS_WRONG_CONTEXT;
    } else {
        model_clear(m);
    }
    if (params == nullptr) return STATUS_OK;
    if (*params == nullptr) *params = &GOST_28147_default_params;
    const GOST_28147_Params* p = *params;
    if (p->tag != GOST_28147_PARAMS_TAG || p->flag == 0) return STATUS_BAD_ARGUMENT;
    return STATUS_OK;
}

// ---- The run of one input ------------------------------------------------------

struct Run {
    Input& in;
    Random_State* random;                 // the explicit generator of the keyed kinds
    const GOST_28147_Params* params;      // what inits pass (null: the default)
    std::int32_t budget = 16384;          // data bytes left for this input

    std::int32_t length(std::int32_t cap = 4096) {
        std::int32_t n = in.length(cap);
        if (n > budget) n = budget;
        if (n > 0) budget -= n;
        return n;
    }
    const GOST_28147_Params* init_params() { return in.pick(0, 5) == 0 ? nullptr : params; }
};

// Calls an operation on the real context and on nothing else, then checks
// the status, the context and the generator against the model.
template <class T, class Call>
void check_call(const char* name, T* ctx, const T* model, const Random_State* model_random_state,
                const Random_State* random, sultra_status want, Call&& call) {
    const sultra_status got = call();
    expect_status(name, got, want);
    if (ctx != nullptr) expect_context(name, ctx, model);
    if (random != nullptr) expect_random(name, random, model_random_state);
}

// One keyed mode: ECB, Gamma, Gamma_FB or MAC.
template <class T>
struct KeyedOps;

template <>
struct KeyedOps<GOST_28147_ECB> {
    static constexpr std::uint32_t tag = GOST_28147_ECB_TAG;
    static constexpr std::size_t int_at = 0;
    static sultra_status init(GOST_28147_ECB* c, const GOST_28147_Params* p, Random_State* r, const std::uint8_t* key,
                              const std::uint8_t*) {
        return GOST_28147_ecb_init(c, p, r, key);
    }
    static void model_init(GOST_28147_ECB* m, const std::uint8_t*) { m->flag = 1; }
    static sultra_status clear(GOST_28147_ECB* c) { return GOST_28147_ecb_clear(c); }

    static void op(Run& run, GOST_28147_ECB* ctx, int which) {
        const bool decrypt = which == 1;
        std::int32_t n = run.length();
        if (n > 0 && run.in.pick(0, 4) != 0) n &= ~7;
        InOut io;
        run.in.in_out(io, n);
        GOST_28147_ECB m = *ctx;
        Random_State mr = *run.random;
        Model mem(io);
        const bool ok = io.in() != nullptr && io.out() != nullptr && n >= 0 && n % 8 == 0;
        const sultra_status want = use_expect(ctx, ok, tag);
        if (want == STATUS_OK) {
            const Key k(&m);
            for (std::int32_t at = 0; at < n; at += 8) {
                std::uint8_t block[8];
                for (int j = 0; j < 8; ++j) block[j] = mem.rd(static_cast<std::size_t>(at + j));
                encrypt_bytes(m.params->tables, k, block, block, decrypt);
                for (int j = 0; j < 8; ++j) mem.wr(static_cast<std::size_t>(at + j), block[j]);
            }
            model_refresh(&mr, m.key_a, m.key_b);
        }
        const char* name = decrypt ? "GOST_28147_ecb_decrypt" : "GOST_28147_ecb_encrypt";
        check_call(name, ctx, &m, &mr, run.random, want, [&] {
            return decrypt ? GOST_28147_ecb_decrypt(ctx, io.in(), io.out(), n)
                           : GOST_28147_ecb_encrypt(ctx, io.in(), io.out(), n);
        });
        mem.expect_memory(name);
    }
};

template <>
struct KeyedOps<GOST_28147_Gamma> {
    static constexpr std::uint32_t tag = GOST_28147_GAMMA_TAG;
    static constexpr std::size_t int_at = offsetof(GOST_28147_Gamma, position);
    static sultra_status init(GOST_28147_Gamma* c, const GOST_28147_Params* p, Random_State* r, const std::uint8_t* key,
                              const std::uint8_t* synchro) {
        return GOST_28147_gamma_init(c, p, r, key, synchro);
    }
    static void model_init(GOST_28147_Gamma* m, const std::uint8_t* synchro, Random_State* mr) {
        std::uint8_t s[8] = {};
        if (synchro != nullptr) std::memcpy(s, synchro, 8);
        encrypt_bytes(m->params->tables, Key(m), s, s);
        m->counter[0] = le32(s);
        m->counter[1] = le32(s + 4);
        m->position = 8;
        model_refresh(mr, m->key_a, m->key_b);
        m->flag = 1;
    }
    static sultra_status clear(GOST_28147_Gamma* c) { return GOST_28147_gamma_clear(c); }

    static void op(Run& run, GOST_28147_Gamma* ctx, int) {
        const std::int32_t n = run.length();
        InOut io;
        run.in.in_out(io, n);
        GOST_28147_Gamma m = *ctx;
        Random_State mr = *run.random;
        Model mem(io);
        const sultra_status want = use_expect(ctx, io.in() != nullptr && io.out() != nullptr && n >= 0, tag);
        if (want == STATUS_OK) {
            const Key k(&m);
            for (std::int32_t i = 0; i < n; ++i) {
                if (static_cast<std::uint32_t>(m.position) >= 8) {
                    // N3 += C2; N4 += C1 with the carry out added back in.
                    m.counter[0] += 0x01010101u;
                    const std::uint64_t s = static_cast<std::uint64_t>(m.counter[1]) + 0x01010104u;
                    m.counter[1] = static_cast<std::uint32_t>(s + (s >> 32));
                    std::uint8_t c[8];
                    put_le32(c, m.counter[0]);
                    put_le32(c + 4, m.counter[1]);
                    encrypt_bytes(m.params->tables, k, c, m.gamma);
                    m.position = 0;
                }
                mem.wr(static_cast<std::size_t>(i), static_cast<std::uint8_t>(mem.rd(static_cast<std::size_t>(i)) ^ m.gamma[m.position++]));
            }
            model_refresh(&mr, m.key_a, m.key_b);
        }
        check_call("GOST_28147_gamma_crypt", ctx, &m, &mr, run.random, want,
                   [&] { return GOST_28147_gamma_crypt(ctx, io.in(), io.out(), n); });
        mem.expect_memory("GOST_28147_gamma_crypt");
    }
};

template <>
struct KeyedOps<GOST_28147_Gamma_FB> {
    static constexpr std::uint32_t tag = GOST_28147_GAMMA_FB_TAG;
    static constexpr std::size_t int_at = offsetof(GOST_28147_Gamma_FB, position);
    static sultra_status init(GOST_28147_Gamma_FB* c, const GOST_28147_Params* p, Random_State* r,
                              const std::uint8_t* key, const std::uint8_t* synchro) {
        return GOST_28147_gamma_fb_init(c, p, r, key, synchro);
    }
    static void model_init(GOST_28147_Gamma_FB* m, const std::uint8_t* synchro, Random_State*) {
        if (synchro != nullptr) std::memcpy(m->feedback, synchro, 8); else std::memset(m->feedback, 0, 8);
        m->position = 8;
        m->flag = 1;
    }
    static sultra_status clear(GOST_28147_Gamma_FB* c) { return GOST_28147_gamma_fb_clear(c); }

    static void op(Run& run, GOST_28147_Gamma_FB* ctx, int which) {
        const bool decrypt = which == 1;
        const std::int32_t n = run.length();
        InOut io;
        run.in.in_out(io, n);
        GOST_28147_Gamma_FB m = *ctx;
        Random_State mr = *run.random;
        Model mem(io);
        const sultra_status want = use_expect(ctx, io.in() != nullptr && io.out() != nullptr && n >= 0, tag);
        if (want == STATUS_OK) {
            const Key k(&m);
            if (static_cast<std::uint32_t>(m.position) > 8) m.position = 8;
            for (std::int32_t i = 0; i < n; ++i) {
                if (m.position == 8) {
                    encrypt_bytes(m.params->tables, k, m.feedback, m.gamma);
                    m.position = 0;
                }
                const std::uint8_t x = mem.rd(static_cast<std::size_t>(i));
                const auto y = static_cast<std::uint8_t>(x ^ m.gamma[m.position]);
                m.feedback[m.position++] = decrypt ? x : y;
                mem.wr(static_cast<std::size_t>(i), y);
            }
            model_refresh(&mr, m.key_a, m.key_b);
        }
        const char* name = decrypt ? "GOST_28147_gamma_fb_decrypt" : "GOST_28147_gamma_fb_encrypt";
        check_call(name, ctx, &m, &mr, run.random, want, [&] {
            return decrypt ? GOST_28147_gamma_fb_decrypt(ctx, io.in(), io.out(), n)
                           : GOST_28147_gamma_fb_encrypt(ctx, io.in(), io.out(), n);
        });
        mem.expect_memory(name);
    }
};

template <>
struct KeyedOps<GOST_28147_MAC> {
    static constexpr std::uint32_t tag = GOST_28147_MAC_TAG;
    static constexpr std::size_t int_at = offsetof(GOST_28147_MAC, count);
    static sultra_status init(GOST_28147_MAC* c, const GOST_28147_Params* p, Random_State* r, const std::uint8_t* key,
                              const std::uint8_t* iv) {
        return GOST_28147_mac_init(c, p, r, key, iv);
    }
    static void model_init(GOST_28147_MAC* m, const std::uint8_t* iv, Random_State*) {
        m->state[0] = iv != nullptr ? le32(iv) : 0;
        m->state[1] = iv != nullptr ? le32(iv + 4) : 0;
        m->flag = 1;
        std::memset(m->buffer, 0, 8);
        m->count = 0;
    }
    static sultra_status clear(GOST_28147_MAC* c) { return GOST_28147_mac_clear(c); }

    static void mac_block(const GOST_28147_MAC& m, const Key& k, std::uint32_t r[2]) {
        const std::uint32_t block[2] = {le32(m.buffer), le32(m.buffer + 4)};
        GOST_28147_mac_block(m.params->tables, k.sum, k.zero, r, block);
    }

    static void op(Run& run, GOST_28147_MAC* ctx, int which) {
        GOST_28147_MAC m = *ctx;
        Random_State mr = *run.random;
        if (which == 1) {  // final
            auto out = run.in.optional_bytes(8, 6);
            const std::vector<std::uint8_t> before = out ? out->copy() : std::vector<std::uint8_t>();
            std::vector<std::uint8_t> want_out = before;
            const sultra_status want = use_expect(ctx, out != nullptr, tag);
            if (want == STATUS_OK) {
                const std::int32_t count = static_cast<std::uint32_t>(m.count) <= 8 ? m.count : 8;
                std::uint32_t r[2] = {m.state[0], m.state[1]};
                if (count != 0) {
                    std::memset(m.buffer + count, 0, static_cast<std::size_t>(8 - count));
                    mac_block(m, Key(&m), r);
                }
                put_le32(want_out.data(), r[0]);
                put_le32(want_out.data() + 4, r[1]);
                model_refresh(&mr, m.key_a, m.key_b);
            }
            check_call("GOST_28147_mac_final", ctx, &m, &mr, run.random, want,
                       [&] { return GOST_28147_mac_final(ctx, out ? out->p.get() : nullptr); });
            if (out && std::memcmp(out->p.get(), want_out.data(), 8) != 0) fail("GOST_28147_mac_final: output differs");
            return;
        }
        const std::int32_t n = run.length();
        InOut io;
        run.in.in_out(io, n);
        Model mem(io);
        const sultra_status want = use_expect(ctx, io.in() != nullptr && n >= 0, tag);
        if (want == STATUS_OK) {
            const Key k(&m);
            if (static_cast<std::uint32_t>(m.count) > 8) m.count = 8;
            for (std::int32_t i = 0; i < n; ++i) {
                if (m.count == 8) {
                    mac_block(m, k, m.state);
                    m.count = 0;
                }
                m.buffer[m.count++] = mem.rd(static_cast<std::size_t>(i));
            }
            model_refresh(&mr, m.key_a, m.key_b);
        }
        check_call("GOST_28147_mac_update", ctx, &m, &mr, run.random, want,
                   [&] { return GOST_28147_mac_update(ctx, io.in(), n); });
        mem.expect_memory("GOST_28147_mac_update");
    }
};

template <class T>
void init_keyed(Run& run, T* ctx, Random_State* random) {
    using Ops = KeyedOps<T>;
    auto key = run.in.optional_bytes(32, 12);
    auto synchro = run.in.optional_bytes(8, 3);
    const GOST_28147_Params* p = run.init_params();
    const GOST_28147_Params* resolved = p;
    T m = *ctx;
    Random_State mr = *random;
    const sultra_status want = init_expect(&m, key != nullptr, Ops::tag, &resolved);
    if (want == STATUS_OK) {
        m.random = random;
        m.params = resolved;
        model_key_load(&mr, m.key_a, m.key_b, key->p.get());
        if constexpr (std::is_same_v<T, GOST_28147_ECB>)
            Ops::model_init(&m, nullptr);
        else
            Ops::model_init(&m, synchro ? synchro->p.get() : nullptr, &mr);
    }
    check_call("init", ctx, &m, &mr, random, want, [&] {
        return Ops::init(ctx, p, random, key ? key->p.get() : nullptr, synchro ? synchro->p.get() : nullptr);
    });
}

template <class T>
void clear_op(T* ctx, std::uint32_t tag, sultra_status (*clear)(T*)) {
    T m = *ctx;
    const sultra_status want = clear_expect(&m, tag);
    check_call("clear", ctx, &m, nullptr, nullptr, want, [&] { return clear(ctx); });
}

// Calls with a null context: 15, nothing else happens.
template <class T>
void null_context_calls(Run& run) {
    using Ops = KeyedOps<T>;
    std::uint8_t key[32] = {};
    const Random_State before = *run.random;
    expect_status("init(null)", Ops::init(nullptr, nullptr, run.random, key, key), STATUS_BAD_ARGUMENT);
    expect_status("clear(null)", Ops::clear(nullptr), STATUS_BAD_ARGUMENT);
    expect_random("null context", run.random, &before);
}

template <class T>
void keyed_kind(Run& run) {
    using Ops = KeyedOps<T>;
    auto ctx = std::make_unique<T>();
    run.in.fill(reinterpret_cast<std::uint8_t*>(ctx.get()), sizeof(T));
    ctx->random = nullptr;
    ctx->params = nullptr;
    if (run.in.pick(0, 3) != 0) ctx->tag = 0;  // mostly fresh memory
    init_keyed(run, ctx.get(), run.random);
    if (run.in.pick(0, 1)) run.in.corrupt(ctx.get(), Ops::int_at);
    for (int steps = 0; steps < kSteps && !run.in.empty(); ++steps) {
        switch (run.in.pick(0, 9)) {
            case 0: init_keyed(run, ctx.get(), run.random); break;
            case 1: clear_op(ctx.get(), Ops::tag, Ops::clear); break;
            case 2: run.in.corrupt(ctx.get(), Ops::int_at); break;
            case 3: run.in.random_state(run.random, false); break;
            case 4: {
                // A use through a null context.
                T* none = nullptr;
                const Random_State before = *run.random;
                if constexpr (std::is_same_v<T, GOST_28147_MAC>) {
                    std::uint8_t out[8] = {};
                    expect_status("mac_update(null)", GOST_28147_mac_update(none, out, 8), STATUS_BAD_ARGUMENT);
                    expect_status("mac_final(null)", GOST_28147_mac_final(none, out), STATUS_BAD_ARGUMENT);
                } else if constexpr (std::is_same_v<T, GOST_28147_Gamma>) {
                    std::uint8_t b[8] = {};
                    expect_status("gamma_crypt(null)", GOST_28147_gamma_crypt(none, b, b, 8), STATUS_BAD_ARGUMENT);
                } else if constexpr (std::is_same_v<T, GOST_28147_Gamma_FB>) {
                    std::uint8_t b[8] = {};
                    expect_status("gamma_fb_encrypt(null)", GOST_28147_gamma_fb_encrypt(none, b, b, 8),
                                  STATUS_BAD_ARGUMENT);
                } else {
                    std::uint8_t b[8] = {};
                    expect_status("ecb_encrypt(null)", GOST_28147_ecb_encrypt(none, b, b, 8), STATUS_BAD_ARGUMENT);
                }
                expect_random("null context", run.random, &before);
                null_context_calls<T>(run);
                break;
            }
            case 5:
            case 6: Ops::op(run, ctx.get(), 1); break;
            default: Ops::op(run, ctx.get(), 0); break;
        }
    }
}

// ---- GOST_R3411 -------------------------------------------------------------------

void r3411_compress(GOST_R3411* m, const std::uint8_t block[32]) {
    GOST_R3411_step(m->params->tables, m->h, block);
    std::uint32_t w[8];
    for (int i = 0; i < 8; ++i) w[i] = le32(block + 4 * i);
    add256(m->sigma, w);
    const std::uint32_t bits[8] = {256, 0, 0, 0, 0, 0, 0, 0};
    add256(m->bit_length, bits);
}

void r3411_kind(Run& run) {
    auto ctx = std::make_unique<GOST_R3411>();
    run.in.fill(reinterpret_cast<std::uint8_t*>(ctx.get()), sizeof(GOST_R3411));
    ctx->random = nullptr;
    ctx->params = nullptr;
    if (run.in.pick(0, 3) != 0) ctx->tag = 0;
    const auto init = [&] {
        auto start = run.in.optional_bytes(32, 2);
        Random_State* recorded = run.in.pick(0, 1) ? run.random : nullptr;
        const GOST_28147_Params* p = run.init_params();
        const GOST_28147_Params* resolved = p;
        GOST_R3411 m = *ctx;
        const sultra_status want = init_expect(&m, true, GOST_R3411_TAG, &resolved);
        if (want == STATUS_OK) {
            m.random = recorded;
            m.params = resolved;
            std::memset(m.block, 0, 32);
            std::memset(m.sigma, 0, 32);
            std::memset(m.bit_length, 0, 32);
            for (int i = 0; i < 8; ++i) m.h[i] = start ? le32(start->p.get() + 4 * i) : 0;
            m.filled = 0;
            m.flag = 1;
        }
        const Random_State before = *run.random;
        check_call("GOST_R3411_init", ctx.get(), &m, &before, run.random, want,
                   [&] { return GOST_R3411_init(ctx.get(), p, recorded, start ? start->p.get() : nullptr); });
    };
    init();
    if (run.in.pick(0, 1)) run.in.corrupt(ctx.get(), offsetof(GOST_R3411, filled));
    for (int steps = 0; steps < kSteps && !run.in.empty(); ++steps) {
        const int op = run.in.pick(0, 9);
        if (op == 0) {
            init();
        } else if (op == 1) {
            clear_op(ctx.get(), GOST_R3411_TAG, GOST_R3411_clear);
        } else if (op == 2) {
            run.in.corrupt(ctx.get(), offsetof(GOST_R3411, filled));
        } else if (op == 3) {
            std::uint8_t b[32] = {};
            expect_status("GOST_R3411_init(null)", GOST_R3411_init(nullptr, nullptr, nullptr, b), STATUS_BAD_ARGUMENT);
            expect_status("GOST_R3411_update(null)", GOST_R3411_update(nullptr, b, 1), STATUS_BAD_ARGUMENT);
            expect_status("GOST_R3411_final(null)", GOST_R3411_final(nullptr, b), STATUS_BAD_ARGUMENT);
            expect_status("GOST_R3411_clear(null)", GOST_R3411_clear(nullptr), STATUS_BAD_ARGUMENT);
        } else if (op <= 5) {
            auto out = run.in.optional_bytes(32, 6);
            std::vector<std::uint8_t> want_out = out ? out->copy() : std::vector<std::uint8_t>();
            GOST_R3411 m = *ctx;
            const sultra_status want = use_expect(ctx.get(), out != nullptr, GOST_R3411_TAG);
            if (want == STATUS_OK) {
                GOST_R3411 w = m;  // the sums of a working copy
                if (m.filled != 0) {
                    const std::int32_t filled = static_cast<std::uint32_t>(m.filled) > 32 ? 32 : m.filled;
                    std::memset(m.block + filled, 0, static_cast<std::size_t>(32 - filled));
                    // The zero-padded tail, counted as `filled` bytes.
                    GOST_R3411_step(m.params->tables, w.h, m.block);
                    std::uint32_t words[8];
                    for (int i = 0; i < 8; ++i) words[i] = le32(m.block + 4 * i);
                    add256(w.sigma, words);
                    const std::uint32_t bits[8] = {static_cast<std::uint32_t>(8 * filled), 0, 0, 0, 0, 0, 0, 0};
                    add256(w.bit_length, bits);
                }
                bool empty = true;
                for (const std::uint32_t word : w.bit_length) empty = empty && word == 0;
                std::uint8_t bytes[32];
                if (empty) {
                    for (int i = 0; i < 8; ++i) put_le32(bytes + 4 * i, w.sigma[i]);
                    GOST_R3411_step(m.params->tables, w.h, bytes);
                }
                for (int i = 0; i < 8; ++i) put_le32(bytes + 4 * i, w.bit_length[i]);
                GOST_R3411_step(m.params->tables, w.h, bytes);
                for (int i = 0; i < 8; ++i) put_le32(bytes + 4 * i, w.sigma[i]);
                GOST_R3411_step(m.params->tables, w.h, bytes);
                for (int i = 0; i < 8; ++i) put_le32(want_out.data() + 4 * i, w.h[i]);
            }
            check_call("GOST_R3411_final", ctx.get(), &m, nullptr, nullptr, want,
                       [&] { return GOST_R3411_final(ctx.get(), out ? out->p.get() : nullptr); });
            if (out && std::memcmp(out->p.get(), want_out.data(), 32) != 0) fail("GOST_R3411_final: output differs");
        } else {
            const std::int32_t n = run.length();
            InOut io;
            run.in.in_out(io, n);
            Model mem(io);
            GOST_R3411 m = *ctx;
            const sultra_status want = use_expect(ctx.get(), io.in() != nullptr && n >= 0, GOST_R3411_TAG);
            if (want == STATUS_OK && n > 0) {
                if (static_cast<std::uint32_t>(m.filled) > 32) m.filled = 32;
                for (std::int32_t i = 0; i < n; ++i) {
                    if (m.filled == 32) {
                        r3411_compress(&m, m.block);
                        m.filled = 0;
                    }
                    m.block[m.filled++] = mem.rd(static_cast<std::size_t>(i));
                }
            }
            check_call("GOST_R3411_update", ctx.get(), &m, nullptr, nullptr, want,
                       [&] { return GOST_R3411_update(ctx.get(), io.in(), n); });
            mem.expect_memory("GOST_R3411_update");
        }
    }
}

// ---- GOST_28147_Params --------------------------------------------------------------

void params_kind(Run& run) {
    auto ctx = std::make_unique<GOST_28147_Params>();
    run.in.fill(reinterpret_cast<std::uint8_t*>(ctx.get()), 64);
    if (run.in.pick(0, 3) != 0) ctx->tag = 0;
    for (int steps = 0; steps < kSteps && !run.in.empty(); ++steps) {
        const int op = run.in.pick(0, 5);
        if (op <= 1) {
            auto packed = run.in.optional_bytes(64, 8);
            GOST_28147_Params m = *ctx;
            const sultra_status want = init_expect(&m, packed != nullptr, GOST_28147_PARAMS_TAG, nullptr);
            if (want == STATUS_OK) {
                GOST_28147_expand(packed->p.get(), m.tables);
                m.flag = 1;
            }
            check_call("GOST_28147_params_init", ctx.get(), &m, nullptr, nullptr, want,
                       [&] { return GOST_28147_params_init(ctx.get(), packed ? packed->p.get() : nullptr); });
        } else if (op == 2) {
            clear_op(ctx.get(), GOST_28147_PARAMS_TAG, GOST_28147_params_clear);
        } else if (op == 3) {
            run.in.corrupt(ctx.get(), 0, false);
        } else if (op == 4) {
            std::uint8_t packed[64] = {};
            expect_status("params_init(null)", GOST_28147_params_init(nullptr, packed), STATUS_BAD_ARGUMENT);
            expect_status("params_clear(null)", GOST_28147_params_clear(nullptr), STATUS_BAD_ARGUMENT);
        } else {
            // A keyed context bound to this parameters context as it stands.
            Run bound{run.in, run.random, ctx.get(), run.budget};
            auto ecb = std::make_unique<GOST_28147_ECB>();
            ecb->tag = 0;
            init_keyed(bound, ecb.get(), run.random);
            KeyedOps<GOST_28147_ECB>::op(bound, ecb.get(), run.in.pick(0, 1));
            run.budget = bound.budget;
        }
    }
}

// ---- Random_State -----------------------------------------------------------------

void random_kind(Run& run) {
    for (int steps = 0; steps < kSteps && !run.in.empty(); ++steps) {
        const int op = run.in.pick(0, 4);
        if (op == 0) {
            run.in.random_state(run.random, run.in.pick(0, 1));
            continue;
        }
        const bool secure = op >= 3;
        std::int32_t n = run.in.pick(0, 3) == 0 ? -1 : run.length(4096);
        if (n == INT32_MIN) n = -1;
        const bool null_buffer = run.in.pick(0, 15) == 0;
        Bytes buffer(n > 0 ? static_cast<std::size_t>(n) : static_cast<std::size_t>(run.in.pick(0, 8)));
        run.in.fill(buffer.p.get(), buffer.n);
        std::vector<std::uint8_t> want = buffer.copy();
        Random_State mr = *run.random;
        if (!null_buffer && n > 0) (secure ? model_secure : model_random)(&mr, want.data(), n);
        std::uint8_t* p = null_buffer ? nullptr : buffer.p.get();
        const char* name = secure ? "Random_Secure" : "Random";
        if (secure) Random_Secure(run.random, p, n); else Random(run.random, p, n);
        expect_random(name, run.random, &mr);
        if (!same_bytes(buffer.p.get(), want.data(), buffer.n)) fail("%s(%d): output differs from the model", name, n);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const int kind = in.pick(0, 6);
    // The path of the long calls, so that every vector unit the processor
    // has is exercised; one the processor lacks leaves the path unchanged,
    // hence always set first to automatic.
    static constexpr GOST_28147_Vector_Path paths[] = {GOST_28147_Vector_Path::automatic,
                                                       GOST_28147_Vector_Path::table, GOST_28147_Vector_Path::avx2,
                                                       GOST_28147_Vector_Path::avx512};
    (void)GOST_28147_vector_force(GOST_28147_Vector_Path::automatic);
    (void)GOST_28147_vector_force(paths[in.pick(0, 3)]);

    auto random = std::make_unique<Random_State>();
    in.random_state(random.get(), true);

    // Parameters the keyed kinds bind to: the built-in default, boxes from
    // the input, optionally with tables and tag/flag then overwritten.
    auto own = std::make_unique<GOST_28147_Params>();
    const GOST_28147_Params* params = &GOST_28147_default_params;
    const int params_choice = in.pick(0, 3);
    if (params_choice != 0) {
        own->tag = 0;
        std::uint8_t packed[64];
        in.fill(packed, sizeof packed);
        expect_status("GOST_28147_params_init", GOST_28147_params_init(own.get(), packed), STATUS_OK);
        if (params_choice >= 2) {
            const auto at = static_cast<std::size_t>(in.pick(0, 1023));
            const auto n = static_cast<std::size_t>(in.pick(1, 1024));
            in.fill(reinterpret_cast<std::uint8_t*>(own->tables + at), 4 * (at + n > 1024 ? 1024 - at : n));
        }
        if (params_choice == 3) {
            own->tag = in.word();
            own->flag = in.word();
        }
        params = own.get();
    }

    Run run{in, random.get(), params};
    switch (kind) {
        case 0: keyed_kind<GOST_28147_ECB>(run); break;
        case 1: keyed_kind<GOST_28147_Gamma>(run); break;
        case 2: keyed_kind<GOST_28147_Gamma_FB>(run); break;
        case 3: keyed_kind<GOST_28147_MAC>(run); break;
        case 4: r3411_kind(run); break;
        case 5: params_kind(run); break;
        default: random_kind(run); break;
    }
    return 0;
}
