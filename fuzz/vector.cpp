// Differential target for the vector paths of the parallel modes: ECB
// encryption and decryption, gamma and feedback decryption (feedback
// encryption too, which must ignore the forced path) run once on the table
// path and once on each vector path the processor has, over the same boxes,
// key, synchro, generator state, data, buffer layout and split. Every byte
// of the buffer, the context words Java can observe, the key word sums and
// the generator state must come out the same.
//
// Input: mode, flags, boxes[64], key[32], synchro[8], lanes[32], length[2],
// data seed, input offset, layout, shift, table patch (word[2], mask[4]),
// pieces. The data are expanded from the seed so that short inputs reach
// the multi-batch lengths; lengths are drawn mostly just past the vector
// threshold (see skewed_length), below it and up to 4096 bytes more rarely.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ecb.h"
#include "gamma.h"
#include "gamma_fb.h"
#include "gost28147.h"
#include "vector_switch.h"

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using Bytes = std::vector<u8>;

constexpr std::size_t MAX_DATA = 4096;
constexpr std::size_t MARGIN = 136;  // room for an output shifted by up to 128 bytes

// The harness's own byte loops carry no coverage instrumentation: they say
// nothing about the library and cost much of the time.
#define HARNESS_CODE __attribute__((no_sanitize("coverage")))

[[noreturn]] void fail(const char* what, int path, std::size_t where = 0) {
    std::fprintf(stderr, "vector: %s differs on path %d (at %zu)\n", what, path, where);
    (void)GOST_28147_vector_force(GOST_28147_Vector_Path::automatic);
    std::abort();
}

struct Reader {
    const u8* p;
    std::size_t n;
    u8 byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    void fill(u8* out, std::size_t k) {
        for (std::size_t i = 0; i < k; ++i) out[i] = byte();
    }
    u32 word(int bytes) {
        u32 w = 0;
        for (int i = 0; i < bytes; ++i) w |= static_cast<u32>(byte()) << (8 * i);
        return w;
    }
};

enum Mode { ecb_encrypt, ecb_decrypt, gamma_crypt, fb_decrypt, fb_encrypt, mode_count };

struct Case {
    int mode;
    u8 flags;
    u8 packed[64];
    u8 key[32];
    u8 synchro[8];
    u8 lanes[32];
    std::size_t length;
    std::size_t in_off;
    std::size_t out_off;
    std::size_t size;  // of the whole buffer
    u32 patch_word, patch_mask;
    std::vector<std::size_t> pieces;
    Bytes start;  // the buffer before the calls
};

// A length from a 16-bit word: the top four bits choose the range, 2/16
// below 640 bytes (one full AVX-512 step of 80 blocks: short masked
// groups only), 10/16 from it to two batches past it, 3/16 up to 3040 (several gamma chunks of 2560 bytes), 1/16 up
// to 4096.
std::size_t skewed_length(u32 w) {
    const std::size_t v = w & 0xFFF;
    const u32 range = (w >> 12) & 15;
    if (range < 2) return v % 640;
    if (range < 12) return 640 + v % 400;
    if (range < 15) return 640 + v % 2401;
    return 1 + v % MAX_DATA;
}

HARNESS_CODE void expand(Bytes& out, std::size_t n, u32 x) {
    out.resize(n);
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<u8>(x >> 7);
    }
}

Case parse(const u8* data, std::size_t size) {
    Reader r{data, size};
    Case c{};
    c.mode = r.byte() % mode_count;
    c.flags = r.byte();
    r.fill(c.packed, 64);
    r.fill(c.key, 32);
    r.fill(c.synchro, 8);
    r.fill(c.lanes, 32);
    c.length = skewed_length(r.word(2));
    if (c.mode == ecb_encrypt || c.mode == ecb_decrypt) c.length -= c.length % 8;
    u32 x = r.word(4) | 1;
    c.in_off = MARGIN + r.byte() % 64;
    const u8 layout = r.byte();
    const auto shift = static_cast<std::int8_t>(r.byte());
    switch (layout % 3) {
        case 0: c.out_off = c.in_off; break;                               // in place
        case 1: c.out_off = c.in_off + c.length + MARGIN + layout / 3; break;  // apart
        default: c.out_off = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(c.in_off) + shift); break;
    }
    c.size = c.out_off + c.length + MARGIN;
    if (c.size < c.in_off + c.length + MARGIN) c.size = c.in_off + c.length + MARGIN;
    c.patch_word = r.word(2) % 1024;
    c.patch_mask = r.word(4);
    const int npieces = r.byte() % 8;
    std::size_t left = c.length;
    const std::size_t unit = c.mode == ecb_encrypt || c.mode == ecb_decrypt ? 8 : 1;
    for (int i = 0; i < npieces; ++i) {
        std::size_t p = skewed_length(r.word(2));
        if (p > left) p = left;
        p -= p % unit;
        c.pieces.push_back(p);
        left -= p;
    }
    c.pieces.push_back(left);
    expand(c.start, c.size, x);
    return c;
}

// What one path leaves behind.
struct Outcome {
    Bytes buffer;
    u32 key_sum[8];
    u8 fields[20];  // counter/feedback, gamma, position
    Random_State random;
};

template <class Ctx>
void take_keys(const Ctx& ctx, Outcome& o) {
    for (std::size_t i = 0; i < 8; ++i) o.key_sum[i] = ctx.key_a[i] + ctx.key_b[i];
}

Outcome run(const Case& c, const GOST_28147_Params* params) {
    Outcome o{};
    o.buffer = c.start;
    std::memset(&o.random, 0, sizeof o.random);
    for (std::size_t i = 0; i < 8; ++i) {
        o.random.lanes[i] = static_cast<u32>(c.lanes[4 * i]) | static_cast<u32>(c.lanes[4 * i + 1]) << 8 |
                            static_cast<u32>(c.lanes[4 * i + 2]) << 16 | static_cast<u32>(c.lanes[4 * i + 3]) << 24;
    }
    o.random.seeded = 1;
    const u8* synchro = c.flags & 2 ? nullptr : c.synchro;
    const u8* in = o.buffer.data() + c.in_off;
    u8* out = o.buffer.data() + c.out_off;
    std::size_t off = 0;
    auto each_piece = [&](auto&& call) {
        for (const std::size_t p : c.pieces) {
            if (call(in + off, out + off, static_cast<std::int32_t>(p)) != STATUS_OK) fail("status", -1, off);
            off += p;
        }
    };
    if (c.mode == ecb_encrypt || c.mode == ecb_decrypt) {
        GOST_28147_ECB ctx{};
        if (GOST_28147_ecb_init(&ctx, params, &o.random, c.key) != STATUS_OK) fail("init", -1);
        each_piece([&](const u8* i, u8* q, std::int32_t n) {
            return c.mode == ecb_encrypt ? GOST_28147_ecb_encrypt(&ctx, i, q, n) : GOST_28147_ecb_decrypt(&ctx, i, q, n);
        });
        take_keys(ctx, o);
    } else if (c.mode == gamma_crypt) {
        GOST_28147_Gamma ctx{};
        if (GOST_28147_gamma_init(&ctx, params, &o.random, c.key, synchro) != STATUS_OK) fail("init", -1);
        each_piece([&](const u8* i, u8* q, std::int32_t n) { return GOST_28147_gamma_crypt(&ctx, i, q, n); });
        std::memcpy(o.fields, ctx.counter, 8);
        std::memcpy(o.fields + 8, ctx.gamma, 8);
        std::memcpy(o.fields + 16, &ctx.position, 4);
        take_keys(ctx, o);
    } else {
        GOST_28147_Gamma_FB ctx{};
        if (GOST_28147_gamma_fb_init(&ctx, params, &o.random, c.key, synchro) != STATUS_OK) fail("init", -1);
        each_piece([&](const u8* i, u8* q, std::int32_t n) {
            return c.mode == fb_decrypt ? GOST_28147_gamma_fb_decrypt(&ctx, i, q, n)
                                        : GOST_28147_gamma_fb_encrypt(&ctx, i, q, n);
        });
        std::memcpy(o.fields, ctx.feedback, 8);
        std::memcpy(o.fields + 8, ctx.gamma, 8);
        std::memcpy(o.fields + 16, &ctx.position, 4);
        take_keys(ctx, o);
    }
    return o;
}

HARNESS_CODE void compare(const Outcome& table, const Outcome& vector, int path) {
    if (table.buffer.size() != vector.buffer.size()) fail("buffer size", path);
    if (std::memcmp(table.buffer.data(), vector.buffer.data(), table.buffer.size()) != 0)
        for (std::size_t i = 0; i < table.buffer.size(); ++i)
            if (table.buffer[i] != vector.buffer[i]) fail("buffer byte", path, i);
    for (std::size_t i = 0; i < 20; ++i)
        if (table.fields[i] != vector.fields[i]) fail("context field byte", path, i);
    for (std::size_t i = 0; i < 8; ++i)
        if (table.key_sum[i] != vector.key_sum[i]) fail("key word sum", path, i);
    if (std::memcmp(table.random.lanes, vector.random.lanes, sizeof table.random.lanes) != 0)
        fail("generator state", path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Case c = parse(data, size);
    GOST_28147_Params custom{};
    const GOST_28147_Params* params = nullptr;
    if (c.flags & 1) {
        if (GOST_28147_params_init(&custom, c.packed) != STATUS_OK) fail("params init", -1);
        // Tables changed through raw memory are no expansion of any boxes;
        // the vector path must refuse them and leave the result to the tables.
        if (c.flags & 4) custom.tables[c.patch_word] ^= c.patch_mask;
        params = &custom;
    }
    if (!GOST_28147_vector_force(GOST_28147_Vector_Path::table)) fail("forcing the table path", 0);
    const Outcome table = run(c, params);
    const GOST_28147_Vector_Path paths[] = {GOST_28147_Vector_Path::avx2, GOST_28147_Vector_Path::avx512,
                                            GOST_28147_Vector_Path::automatic};
    for (const GOST_28147_Vector_Path path : paths) {
        if (!GOST_28147_vector_force(path)) continue;
        compare(table, run(c, params), static_cast<int>(path));
    }
    (void)GOST_28147_vector_force(GOST_28147_Vector_Path::automatic);
    return 0;
}
