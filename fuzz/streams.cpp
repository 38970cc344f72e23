// Differential target for the streaming operations: ECB, gamma, gamma with
// feedback, the imitation insert and the hash. Each input runs one mode over
// the same key, synchro, boxes and data three ways: in one call, split at
// input-chosen points (zero-length pieces included) on a second context
// seeded with the same generator state, and through the slow reference
// below (nibble boxes, the key in the clear, one byte at a time). All three
// must agree, and the inverse must restore the data, in place, out of place
// and with the output overlapping the input where the mode defines it.
// The hash is checked after every piece against the reference digest of the
// prefix.
//
// Input: mode, flags, key[32], synchro[8] (hash: start[32]), boxes[64] (used
// when flagged), generator lanes[32], overlap shift, pieces, then the data
// (or, when flagged, a length and a seed that expand into the data, so that
// short inputs reach the long-run paths). Lengths of pieces and expanded
// data are mostly short (see skewed_length), long ones rarer.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ecb.h"
#include "gamma.h"
#include "gamma_fb.h"
#include "gost28147.h"
#include "gostr3411.h"
#include "mac.h"

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using Bytes = std::vector<u8>;

constexpr std::size_t MAX_DATA = 4096;

// The reference's loops carry no coverage instrumentation: their edges and
// comparisons say nothing about the library and took most of the time.
#define REF_CODE __attribute__((no_sanitize("coverage")))

[[noreturn]] void fail(const char* what, std::size_t where = 0) {
    std::fprintf(stderr, "streams: %s (at %zu)\n", what, where);
    std::abort();
}

REF_CODE void expect_same(const u8* a, const u8* b, std::size_t n, const char* what) {
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) fail(what, i);
}
void expect_same(const Bytes& a, const Bytes& b, const char* what) {
    if (a.size() != b.size()) fail(what, a.size());
    expect_same(a.data(), b.data(), a.size(), what);
}
void expect_ok(std::int32_t status, const char* what) {
    if (status != STATUS_OK) fail(what, static_cast<std::size_t>(status));
}

// An empty vector's data() may be null, which the calls refuse even for a
// zero length.
const u8* ptr(const Bytes& v) {
    static const u8 none = 0;
    return v.empty() ? &none : v.data();
}
u8* ptr(Bytes& v) {
    static u8 none = 0;
    return v.empty() ? &none : v.data();
}

// ---- Input reader: bytes past the end read as zero ----------------------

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
};

// ---- Reference cipher ---------------------------------------------------

u32 le32(const u8* p) {
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}
void put_le32(u8* p, u32 w) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(w >> (8 * i));
}

struct Ref {
    // sub[j][b]: byte j of the round input through nibble boxes 2j (low
    // nibble) and 2j + 1 (high nibble), built from the boxes here, never
    // from the library's tables.
    u8 sub[4][256];
    u32 key[8];

    REF_CODE void set_boxes(const u8 (&box)[8][16]) {
        for (int j = 0; j < 4; ++j)
            for (int b = 0; b < 256; ++b)
                sub[j][b] = static_cast<u8>(box[2 * j][b & 15] | (box[2 * j + 1][b >> 4] << 4));
    }
    REF_CODE u32 f(u32 x) const {
        const u32 y = static_cast<u32>(sub[0][x & 255]) | (static_cast<u32>(sub[1][(x >> 8) & 255]) << 8) |
                      (static_cast<u32>(sub[2][(x >> 16) & 255]) << 16) | (static_cast<u32>(sub[3][x >> 24]) << 24);
        return (y << 11) | (y >> 21);
    }
    // rounds over the given key order; the last round does not swap unless
    // `swap_last` (the 16-round imitation transform keeps it).
    REF_CODE void cycle(u32& n1, u32& n2, const int* order, int rounds, bool swap_last, const u32* k) const {
        for (int r = 0; r < rounds; ++r) {
            const u32 t = f(n1 + k[order[r]]) ^ n2;
            if (r == rounds - 1 && !swap_last) {
                n2 = t;
            } else {
                n2 = n1;
                n1 = t;
            }
        }
    }
    REF_CODE void encrypt(u8* block) const { encrypt_with(key, block); }
    REF_CODE void encrypt_with(const u32* k, u8* block) const {
        static const int order[32] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7,
                                      0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};
        u32 n1 = le32(block), n2 = le32(block + 4);
        cycle(n1, n2, order, 32, false, k);
        put_le32(block, n1);
        put_le32(block + 4, n2);
    }
    REF_CODE void decrypt(u8* block) const {
        static const int order[32] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0,
                                      7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1, 0};
        u32 n1 = le32(block), n2 = le32(block + 4);
        cycle(n1, n2, order, 32, false, key);
        put_le32(block, n1);
        put_le32(block + 4, n2);
    }
    REF_CODE void mac16(u8* state) const {
        static const int order[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
        u32 n1 = le32(state), n2 = le32(state + 4);
        cycle(n1, n2, order, 16, true, key);
        put_le32(state, n1);
        put_le32(state + 4, n2);
    }
};

// Packed form: byte 4v + j holds box 2j at v in its high nibble and box
// 2j + 1 at v in its low nibble.
REF_CODE void unpack_boxes(const u8* packed, u8 (&box)[8][16]) {
    for (int v = 0; v < 16; ++v)
        for (int j = 0; j < 4; ++j) {
            box[2 * j][v] = packed[4 * v + j] >> 4;
            box[2 * j + 1][v] = packed[4 * v + j] & 15;
        }
}

Ref make_ref(const u8* packed, const u8* key) {
    Ref r{};
    u8 box[8][16];
    unpack_boxes(packed, box);
    r.set_boxes(box);
    for (int i = 0; i < 8; ++i) r.key[i] = le32(key + 4 * i);
    return r;
}

// The byte-at-a-time gamma generator; `gamma` and `position` as the
// context shows them.
struct Ref_Gamma {
    const Ref* ref;
    u32 n3, n4;
    u8 gamma[8] = {};
    int position = 8;
    Ref_Gamma(const Ref* r, const u8* synchro) : ref(r) {
        u8 s[8];
        std::memcpy(s, synchro, 8);
        r->encrypt(s);
        n3 = le32(s);
        n4 = le32(s + 4);
    }
    REF_CODE u8 next() {
        if (position == 8) {
            n3 += 0x01010101u;
            std::uint64_t t = static_cast<std::uint64_t>(n4) + 0x01010104u;
            if (t >> 32) t = (t & 0xFFFFFFFFu) + 1;  // carry wraps round
            n4 = static_cast<u32>(t);
            put_le32(gamma, n3);
            put_le32(gamma + 4, n4);
            ref->encrypt(gamma);
            position = 0;
        }
        return gamma[position++];
    }
};

struct Ref_Feedback {
    const Ref* ref;
    u8 feedback[8];
    u8 gamma[8] = {};
    int position = 8;
    Ref_Feedback(const Ref* r, const u8* synchro) : ref(r) { std::memcpy(feedback, synchro, 8); }
    REF_CODE u8 step(u8 x, bool encrypt) {
        if (position == 8) {
            std::memcpy(gamma, feedback, 8);
            ref->encrypt(gamma);
            position = 0;
        }
        const u8 y = x ^ gamma[position];
        feedback[position++] = encrypt ? y : x;
        return y;
    }
};

struct Ref_Mac {
    const Ref* ref;
    u8 state[8];
    u8 buffer[8] = {};
    int count = 0;
    Ref_Mac(const Ref* r, const u8* iv) : ref(r) { std::memcpy(state, iv, 8); }
    REF_CODE void add(u8 b) {
        if (count == 8) {
            for (int i = 0; i < 8; ++i) state[i] ^= buffer[i];
            ref->mac16(state);
            count = 0;
        }
        buffer[count++] = b;
    }
    REF_CODE void final(u8* out) const {
        std::memcpy(out, state, 8);
        if (count == 0) return;
        for (int i = 0; i < 8; ++i) out[i] ^= i < count ? buffer[i] : 0;
        ref->mac16(out);
    }
};

// ---- Reference hash: 256-bit values as 32 bytes, least significant first --

using V256 = std::array<u8, 32>;

REF_CODE V256 xor256(const V256& a, const V256& b) {
    V256 r;
    for (std::size_t i = 0; i < 32; ++i) r[i] = a[i] ^ b[i];
    return r;
}
REF_CODE V256 add256_ref(const V256& a, const V256& b) {
    V256 r;
    unsigned carry = 0;
    for (std::size_t i = 0; i < 32; ++i) {
        const unsigned s = a[i] + b[i] + carry;
        r[i] = static_cast<u8>(s);
        carry = s >> 8;
    }
    return r;
}
// A: the four 64-bit parts y4 y3 y2 y1 become (y1 ^ y2) y4 y3 y2.
REF_CODE V256 hash_a(const V256& y) {
    V256 r;
    for (std::size_t i = 0; i < 8; ++i) {
        r[i] = y[8 + i];
        r[8 + i] = y[16 + i];
        r[16 + i] = y[24 + i];
        r[24 + i] = y[i] ^ y[8 + i];
    }
    return r;
}
// P: byte i + 4k of the result is byte 8i + k of the argument.
REF_CODE V256 hash_p(const V256& y) {
    V256 r;
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t k = 0; k < 8; ++k) r[i + 4 * k] = y[8 * i + k];
    return r;
}
// psi: shift down by 16 bits, the new top word the XOR of words 1, 2, 3, 4,
// 13 and 16 (counted from 1 at the bottom).
REF_CODE V256 hash_psi(const V256& y) {
    auto word = [&](std::size_t n) { return static_cast<unsigned>(y[2 * (n - 1)] | (y[2 * (n - 1) + 1] << 8)); };
    const unsigned top = word(1) ^ word(2) ^ word(3) ^ word(4) ^ word(13) ^ word(16);
    V256 r;
    for (std::size_t i = 0; i < 30; ++i) r[i] = y[i + 2];
    r[30] = static_cast<u8>(top);
    r[31] = static_cast<u8>(top >> 8);
    return r;
}

REF_CODE V256 hash_step(const Ref& ref, const V256& h, const V256& m) {
    // C3, written most significant byte first.
    static const u8 c3_msb[32] = {0xff, 0x00, 0xff, 0xff, 0x00, 0x00, 0x00, 0xff, 0xff, 0x00, 0x00,
                                  0xff, 0x00, 0xff, 0xff, 0x00, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff,
                                  0x00, 0xff, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00};
    V256 c3;
    for (std::size_t i = 0; i < 32; ++i) c3[i] = c3_msb[31 - i];
    V256 u = h, v = m;
    V256 keys[4];
    keys[0] = hash_p(xor256(u, v));
    for (std::size_t j = 1; j < 4; ++j) {
        u = hash_a(u);
        if (j == 2) u = xor256(u, c3);
        v = hash_a(hash_a(v));
        keys[j] = hash_p(xor256(u, v));
    }
    V256 s = h;
    for (std::size_t j = 0; j < 4; ++j) {
        u32 k[8];
        for (std::size_t i = 0; i < 8; ++i) k[i] = le32(&keys[j][4 * i]);
        ref.encrypt_with(k, &s[8 * j]);
    }
    for (std::size_t i = 0; i < 12; ++i) s = hash_psi(s);
    s = hash_psi(xor256(s, m));
    s = xor256(s, h);
    for (std::size_t i = 0; i < 61; ++i) s = hash_psi(s);
    return s;
}

// The digest of the bytes added so far: every block compressed, the last
// one (empty for the empty message) padded with zero bytes, then the length
// and the checksum. Bytes are added in order, so each prefix costs only its
// new blocks and a final.
struct Ref_Hash {
    const Ref* ref;
    V256 h{}, sigma{}, length{};
    V256 block{};
    std::size_t count = 0;  // bytes in block; 32 stays until the next byte

    Ref_Hash(const Ref* r, const u8* start) : ref(r) {
        if (start != nullptr) std::memcpy(h.data(), start, 32);
    }
    REF_CODE void compress(const V256& m, std::size_t take) {
        h = hash_step(*ref, h, m);
        sigma = add256_ref(sigma, m);
        V256 bits{};
        const std::uint64_t b = 8 * static_cast<std::uint64_t>(take);
        for (std::size_t i = 0; i < 8; ++i) bits[i] = static_cast<u8>(b >> (8 * i));
        length = add256_ref(length, bits);
    }
    REF_CODE void add(const u8* msg, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            if (count == 32) {
                compress(block, 32);
                block = V256{};
                count = 0;
            }
            block[count++] = msg[i];
        }
    }
    REF_CODE V256 digest() const {
        Ref_Hash t = *this;
        t.compress(block, count);
        const V256 h2 = hash_step(*ref, t.h, t.length);
        return hash_step(*ref, h2, t.sigma);
    }
};

V256 ref_hash(const Ref& ref, const u8* start, const u8* msg, std::size_t n) {
    Ref_Hash r(&ref, start);
    r.add(msg, n);
    return r.digest();
}

// ---- Library side -------------------------------------------------------

struct Case {
    int mode;
    u8 flags;
    u8 key[32];
    u8 synchro[32];  // 8 bytes for the ciphers, 32 for the hash start
    u8 packed[64];
    Random_State random{};
    int shift;  // output offset from the input in the overlap checks
    std::vector<std::size_t> pieces;
    Bytes data;

    bool custom_params() const { return flags & 1; }
    bool null_synchro() const { return flags & 2; }
    bool split_in_place() const { return flags & 4; }
};

// A length from two input bytes, mostly short so that an input costs little:
// the top four bits choose the range (10/16 up to 96 bytes, 4/16 up to 720,
// past 640 bytes, one full AVX-512 step of 80 blocks, 1/16 600..720, 1/16 1..4096).
std::size_t skewed_length(u8 lo, u8 hi) {
    const std::size_t v = lo | static_cast<std::size_t>(hi & 15) << 8;
    const int range = hi >> 4;
    if (range < 10) return v % 97;
    if (range < 14) return v % 721;
    if (range == 14) return 600 + v % 121;
    return v + 1;
}

Case parse(const u8* data, std::size_t size) {
    Reader r{data, size};
    Case c;
    c.mode = r.byte() % 5;
    c.flags = r.byte();
    r.fill(c.key, 32);
    r.fill(c.synchro, c.mode == 4 ? 32 : 8);
    r.fill(c.packed, 64);
    u8 lanes[32];
    r.fill(lanes, 32);
    for (int i = 0; i < 8; ++i) c.random.lanes[i] = le32(lanes + 4 * i);
    c.random.seeded = 1;
    c.shift = static_cast<std::int8_t>(r.byte());
    const int npieces = r.byte() % 16;
    for (int i = 0; i < npieces; ++i) {
        const u8 lo = r.byte();
        const u8 hi = r.byte();
        c.pieces.push_back(skewed_length(lo, hi));
    }
    if (c.flags & 8) {
        // Expanded data: a length and a seed for an xorshift generator.
        const u8 lo = r.byte();
        const u8 hi = r.byte();
        const std::size_t n = skewed_length(lo, hi);
        u32 x = le32(lanes) | 1;
        x ^= static_cast<u32>(r.byte()) << 8;
        c.data.resize(n);
        for (auto& b : c.data) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<u8>(x >> 11);
        }
    } else {
        const std::size_t n = r.n < MAX_DATA ? r.n : MAX_DATA;
        c.data.assign(r.p, r.p + n);
    }
    return c;
}

// The pieces applied to n bytes: each clipped to what is left (rounded down
// to whole blocks for ECB), the rest as one last piece.
std::vector<std::size_t> pieces_of(const Case& c, std::size_t n, std::size_t unit) {
    std::vector<std::size_t> out;
    std::size_t left = n;
    for (std::size_t p : c.pieces) {
        if (p > left) p = left;
        p -= p % unit;
        out.push_back(p);
        left -= p;
    }
    out.push_back(left);
    return out;
}

template <class Ctx>
void expect_key(const Ctx& ctx, const Ref& ref) {
    for (std::size_t i = 0; i < 8; ++i)
        if (ctx.key_a[i] + ctx.key_b[i] != ref.key[i]) fail("key word sum changed", i);
}

// A buffer holding the data at a fixed offset, with room either side for an
// output shifted by up to 128 bytes.
struct Arena {
    static constexpr std::size_t margin = 136;
    Bytes mem;
    explicit Arena(const Bytes& data) : mem(data.size() + 2 * margin, 0xA5) {
        std::copy(data.begin(), data.end(), mem.begin() + margin);
    }
    u8* in() { return mem.data() + margin; }
    u8* at(int shift) { return mem.data() + margin + shift; }
};

// A block function applied block by block from the first to the last, each
// block read after the blocks before it were written.
template <class F>
REF_CODE void blockwise_in_memory(u8* mem_in, u8* mem_out, std::size_t n, F&& f) {
    for (std::size_t k = 0; k < n; k += 8) {
        u8 block[8];
        std::memcpy(block, mem_in + k, 8);
        f(block);
        std::memcpy(mem_out + k, block, 8);
    }
}

// ---- Modes --------------------------------------------------------------

void run_ecb(Case& c, const GOST_28147_Params* params, const Ref& ref) {
    Bytes& data = c.data;
    data.resize(data.size() - data.size() % 8);
    const auto n = static_cast<std::int32_t>(data.size());
    Random_State r1 = c.random, r2 = c.random;
    GOST_28147_ECB one{}, split{};
    expect_ok(GOST_28147_ecb_init(&one, params, &r1, c.key), "ecb init");
    expect_ok(GOST_28147_ecb_init(&split, params, &r2, c.key), "ecb init");

    Bytes expected = data;
    for (std::size_t k = 0; k < expected.size(); k += 8) ref.encrypt(&expected[k]);

    for (int decrypt = 0; decrypt < 2; ++decrypt) {
        const Bytes& input = decrypt ? expected : data;
        const Bytes& want = decrypt ? data : expected;
        auto call = [&](GOST_28147_ECB* ctx, const u8* in, u8* out, std::int32_t len) {
            expect_ok(decrypt ? GOST_28147_ecb_decrypt(ctx, in, out, len) : GOST_28147_ecb_encrypt(ctx, in, out, len),
                      "ecb call");
        };
        Bytes out1(input.size() + 1);
        call(&one, ptr(input), ptr(out1), n);
        out1.pop_back();
        expect_same(out1, want, decrypt ? "ecb decrypt one call vs reference" : "ecb encrypt one call vs reference");

        Bytes out2 = input;
        Bytes src = input;
        std::size_t off = 0;
        for (const std::size_t p : pieces_of(c, input.size(), 8)) {
            const u8* in = (c.split_in_place() ? ptr(out2) : ptr(src)) + off;
            call(&split, in, ptr(out2) + off, static_cast<std::int32_t>(p));
            off += p;
        }
        expect_same(out2, want, "ecb split vs reference");
    }

    // Overlapping output: the first-to-last block result.
    Arena lib(data), model(data);
    blockwise_in_memory(model.in(), model.at(c.shift), data.size(), [&](u8* b) { ref.encrypt(b); });
    expect_ok(GOST_28147_ecb_encrypt(&one, lib.in(), lib.at(c.shift), n), "ecb overlap");
    expect_same(lib.mem, model.mem, "ecb overlapping output");
    expect_key(one, ref);
    expect_key(split, ref);
}

void run_gamma(Case& c, const GOST_28147_Params* params, const Ref& ref) {
    const Bytes& data = c.data;
    const u8* synchro = c.null_synchro() ? nullptr : c.synchro;
    static const u8 zero[8] = {};
    const auto n = static_cast<std::int32_t>(data.size());
    Random_State r1 = c.random, r2 = c.random, r3 = c.random;
    GOST_28147_Gamma one{}, split{}, back{};
    expect_ok(GOST_28147_gamma_init(&one, params, &r1, c.key, synchro), "gamma init");
    expect_ok(GOST_28147_gamma_init(&split, params, &r2, c.key, synchro), "gamma init");
    expect_ok(GOST_28147_gamma_init(&back, params, &r3, c.key, synchro), "gamma init");

    Ref_Gamma model(&ref, synchro ? synchro : zero);
    Bytes expected = data;
    for (auto& b : expected) b ^= model.next();

    Bytes out1(data.size() + 1);
    expect_ok(GOST_28147_gamma_crypt(&one, ptr(data), ptr(out1), n), "gamma crypt");
    out1.pop_back();
    expect_same(out1, expected, "gamma one call vs reference");

    Bytes out2 = data;
    std::size_t off = 0;
    for (const std::size_t p : pieces_of(c, data.size(), 1)) {
        const u8* in = (c.split_in_place() ? ptr(out2) : ptr(data)) + off;
        expect_ok(GOST_28147_gamma_crypt(&split, in, ptr(out2) + off, static_cast<std::int32_t>(p)), "gamma crypt");
        off += p;
    }
    expect_same(out2, expected, "gamma split vs reference");
    for (const GOST_28147_Gamma* ctx : {&one, &split}) {
        if (ctx->counter[0] != model.n3 || ctx->counter[1] != model.n4) fail("gamma counter");
        if (ctx->position != model.position) fail("gamma position");
        expect_same(ctx->gamma, model.gamma, 8, "gamma block");
        expect_key(*ctx, ref);
    }

    // Decryption in place gives the data back.
    expect_ok(GOST_28147_gamma_crypt(&back, ptr(out1), ptr(out1), n), "gamma crypt");
    expect_same(out1, data, "gamma in place inverse");

    // Overlapping output: each byte read before the byte at its index is
    // written, one after the other. The next keystream continues from here.
    Arena lib(data), mem(data);
    for (std::size_t i = 0; i < data.size(); ++i) mem.at(c.shift)[i] = mem.in()[i] ^ model.next();
    expect_ok(GOST_28147_gamma_crypt(&one, lib.in(), lib.at(c.shift), n), "gamma overlap");
    expect_same(lib.mem, mem.mem, "gamma overlapping output");
}

void run_feedback(Case& c, const GOST_28147_Params* params, const Ref& ref) {
    const Bytes& data = c.data;
    const u8* synchro = c.null_synchro() ? nullptr : c.synchro;
    static const u8 zero[8] = {};
    const auto n = static_cast<std::int32_t>(data.size());
    Random_State rs[4] = {c.random, c.random, c.random, c.random};
    GOST_28147_Gamma_FB ctx[4] = {};  // encrypt whole, encrypt split, decrypt whole, decrypt split
    for (int i = 0; i < 4; ++i) expect_ok(GOST_28147_gamma_fb_init(&ctx[i], params, &rs[i], c.key, synchro), "fb init");

    Ref_Feedback model(&ref, synchro ? synchro : zero);
    Bytes expected = data;
    for (auto& b : expected) b = model.step(b, true);

    auto call = [](GOST_28147_Gamma_FB* x, bool decrypt, const u8* in, u8* out, std::int32_t len) {
        expect_ok(decrypt ? GOST_28147_gamma_fb_decrypt(x, in, out, len) : GOST_28147_gamma_fb_encrypt(x, in, out, len),
                  "fb call");
    };
    for (int decrypt = 0; decrypt < 2; ++decrypt) {
        const Bytes& input = decrypt ? expected : data;
        const Bytes& want = decrypt ? data : expected;
        GOST_28147_Gamma_FB* whole = &ctx[2 * decrypt];
        GOST_28147_Gamma_FB* parts = &ctx[2 * decrypt + 1];
        Bytes out1(input.size() + 1);
        call(whole, decrypt, ptr(input), ptr(out1), n);
        out1.pop_back();
        expect_same(out1, want, decrypt ? "fb decrypt one call vs reference" : "fb encrypt one call vs reference");

        Bytes out2 = input;
        std::size_t off = 0;
        for (const std::size_t p : pieces_of(c, input.size(), 1)) {
            const u8* in = (c.split_in_place() ? ptr(out2) : ptr(input)) + off;
            call(parts, decrypt, in, ptr(out2) + off, static_cast<std::int32_t>(p));
            off += p;
        }
        expect_same(out2, want, "fb split vs reference");
        for (const GOST_28147_Gamma_FB* x : {whole, parts}) {
            expect_same(x->feedback, model.feedback, 8, "fb feedback block");
            if (x->position != model.position) fail("fb position");
            expect_same(x->gamma, model.gamma, 8, "fb gamma block");
            expect_key(*x, ref);
        }
    }

    // Overlapping output, continuing both whole-call streams: byte by byte,
    // each ciphertext byte taken before the output byte is written.
    for (int decrypt = 0; decrypt < 2; ++decrypt) {
        Ref_Feedback next = model;
        Arena lib(data), mem(data);
        for (std::size_t i = 0; i < data.size(); ++i) mem.at(c.shift)[i] = next.step(mem.in()[i], !decrypt);
        call(&ctx[2 * decrypt], decrypt, lib.in(), lib.at(c.shift), n);
        expect_same(lib.mem, mem.mem, "fb overlapping output");
    }
}

void run_mac(Case& c, const GOST_28147_Params* params, const Ref& ref) {
    const Bytes& data = c.data;
    const u8* iv = c.null_synchro() ? nullptr : c.synchro;
    static const u8 zero[8] = {};
    Random_State r1 = c.random, r2 = c.random;
    GOST_28147_MAC one{}, split{};
    expect_ok(GOST_28147_mac_init(&one, params, &r1, c.key, iv), "mac init");
    expect_ok(GOST_28147_mac_init(&split, params, &r2, c.key, iv), "mac init");
    static const u8 dummy = 0;

    Ref_Mac model(&ref, iv ? iv : zero);
    std::size_t off = 0;
    u8 want[8], got[8];
    for (const std::size_t p : pieces_of(c, data.size(), 1)) {
        expect_ok(GOST_28147_mac_update(&split, p ? data.data() + off : &dummy, static_cast<std::int32_t>(p)),
                  "mac update");
        for (std::size_t i = 0; i < p; ++i) model.add(data[off + i]);
        off += p;
        // A final between the pieces is the imitation insert of the prefix.
        model.final(want);
        expect_ok(GOST_28147_mac_final(&split, got), "mac final");
        expect_same(got, want, 8, "mac of a prefix");
    }
    expect_ok(GOST_28147_mac_update(&one, data.empty() ? &dummy : data.data(), static_cast<std::int32_t>(data.size())),
              "mac update");
    for (int repeat = 0; repeat < 2; ++repeat) {
        expect_ok(GOST_28147_mac_final(&one, got), "mac final");
        expect_same(got, want, 8, "mac one call vs reference");
    }
    for (const GOST_28147_MAC* x : {&one, &split}) {
        if (x->count != model.count) fail("mac count");
        expect_same(x->buffer, model.buffer, static_cast<std::size_t>(model.count), "mac buffer");
        expect_same(reinterpret_cast<const u8*>(x->state), model.state, 8, "mac state");
        expect_key(*x, ref);
    }
}

void run_hash(Case& c, const GOST_28147_Params* params, const Ref& ref) {
    const Bytes& data = c.data;
    const u8* start = c.null_synchro() ? nullptr : c.synchro;
    Random_State r = c.random;
    GOST_R3411 one{}, split{};
    expect_ok(GOST_R3411_init(&one, params, &r, start), "hash init");
    expect_ok(GOST_R3411_init(&split, params, &r, start), "hash init");
    static const u8 dummy = 0;

    Ref_Hash model(&ref, start);
    std::size_t off = 0;
    u8 got[32];
    for (const std::size_t p : pieces_of(c, data.size(), 1)) {
        expect_ok(GOST_R3411_update(&split, p ? data.data() + off : &dummy, static_cast<std::int32_t>(p)),
                  "hash update");
        if (p != 0) model.add(data.data() + off, p);
        off += p;
        expect_ok(GOST_R3411_final(&split, got), "hash final");
        const V256 prefix = model.digest();
        expect_same(got, prefix.data(), 32, "hash of a prefix");
    }
    expect_ok(GOST_R3411_update(&one, data.empty() ? &dummy : data.data(), static_cast<std::int32_t>(data.size())),
              "hash update");
    const V256 want = model.digest();  // the pieces cover the whole message
    for (int repeat = 0; repeat < 2; ++repeat) {
        expect_ok(GOST_R3411_final(&one, got), "hash final");
        expect_same(got, want.data(), 32, "hash one call vs reference");
    }
    expect_ok(GOST_R3411_final(&split, got), "hash final");
    expect_same(got, want.data(), 32, "hash split vs reference");
    if (one.filled != split.filled) fail("hash filled");
    expect_same(one.block, split.block, static_cast<std::size_t>(one.filled), "hash block");
    expect_same(reinterpret_cast<const u8*>(one.h), reinterpret_cast<const u8*>(split.h), 32, "hash h");
    expect_same(reinterpret_cast<const u8*>(one.sigma), reinterpret_cast<const u8*>(split.sigma), 32, "hash sigma");
    expect_same(reinterpret_cast<const u8*>(one.bit_length), reinterpret_cast<const u8*>(split.bit_length), 32,
                "hash length");
}

// The reference hash against digests of the built-in boxes, once.
void check_reference() {
    u8 box[8][16];
    std::memcpy(box, GOST_28147_TEST_SBOX, sizeof box);
    Ref ref{};
    ref.set_boxes(box);
    struct Known {
        Bytes message;
        u8 first, last;
    };
    const Known known[] = {
        {{}, 0x89, 0xBD},
        {{0x61, 0x62, 0x63}, 0xF3, 0x1D},
        {Bytes(32, 0x55), 0x78, 0x30},
        {Bytes(33, 0x55), 0x1E, 0xAF},
        {Bytes(128, 0x55), 0x53, 0xA4},
    };
    for (const Known& k : known) {
        const V256 d = ref_hash(ref, nullptr, k.message.data(), k.message.size());
        if (d[0] != k.first || d[31] != k.last) fail("reference hash disagrees with the known digests");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    check_reference();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Case c = parse(data, size);
    GOST_28147_Params custom{};
    const GOST_28147_Params* params = nullptr;
    u8 packed[64];
    if (c.custom_params()) {
        expect_ok(GOST_28147_params_init(&custom, c.packed), "params init");
        params = &custom;
        std::memcpy(packed, c.packed, 64);
    } else {
        std::memcpy(packed, GOST_28147_pack(GOST_28147_TEST_SBOX).bytes, 64);
    }
    const Ref ref = make_ref(packed, c.key);
    switch (c.mode) {
        case 0: run_ecb(c, params, ref); break;
        case 1: run_gamma(c, params, ref); break;
        case 2: run_feedback(c, params, ref); break;
        case 3: run_mac(c, params, ref); break;
        default: run_hash(c, params, ref); break;
    }
    return 0;
}
