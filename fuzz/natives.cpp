// Fuzz target: the input is a program of native calls made through the fake
// JNI environment, with fuzz-chosen handles, arrays, offsets and lengths.
// Handles come from a pool of blocks made by the constructors and mem_alloc,
// so every kind's natives also see every other kind's blocks, short blocks
// and blocks rewritten through mem_write.
//
// After every call the driver checks what the frame promises: a status from
// the documented set or the documented exception; exactly 14 for a block too
// small for the kind, 15 for handle 0, a bad range or a failed pin; no JNI
// misuse and no open pin; array bytes changed only inside the range the call
// may write, and none on a failing status; pool blocks changed only where the
// call may write (its context, the Random_State it draws from); mem_read,
// mem_write, clone and the random natives byte for byte against a model.
//
// Raw pointers are outside what the library can defend, so the driver never
// lets a mem_write leave a block whose tag names a kind with random/params
// pointers (offsets 8..23) holding pointers no init would have recorded, never
// frees a block another block points to, and keeps every Random_State it
// hands out seeded (an unseeded state seeds from the clock and sleeps).
#include <jni.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fake_jni.h"
#include "gost28147.h"
#include "sultra_natives.h"
#include "params.h"
#include "random.h"
#include "random_secure.h"
#include "sultra_contexts.h"
#include "sultra_jni.h"
#include "sultra_status.h"
#include "sultra_types.h"

#define N(name) Java_com_nuvaro_security_gost_SultraC_##name

// The driver's own bookkeeping (copies, hashes and comparisons of every
// block and array after every call, the filling of new arrays) carries no
// coverage instrumentation: its comparisons say nothing about the library,
// and untraced the target runs more than twice as many inputs a second. A
// helper that would be inlined into traced code is kept out of line, where
// the attribute holds.
#define UNTRACED __attribute__((no_sanitize("coverage")))

namespace {

[[noreturn]] void fail(const char* what, long a = 0, long b = 0) {
    std::fprintf(stderr, "natives fuzz: %s (%ld, %ld)\n", what, a, b);
    std::abort();
}
#define CHECK(cond, ...) \
    do {                 \
        if (!(cond)) fail(#cond __VA_OPT__(, ) __VA_ARGS__); \
    } while (0)

// NATIVES_TRACE=1 prints every status call and its status.
const bool trace = std::getenv("NATIVES_TRACE") != nullptr;

constexpr std::size_t MAX_OPS = 64;
constexpr std::size_t MAX_POOL = 24;
constexpr std::size_t MAX_ARRAYS = 96;
constexpr int MAX_BIG = 2;     // blocks of a GOST_R3410_Params' size
constexpr int MAX_HEAVY = 4;   // point multiplications (1 each) and curve sets (3)
constexpr std::size_t BIG = sizeof(GOST_R3410_Params);
constexpr std::size_t SMALLEST_POINTER_KIND = sizeof(GOST_28147_ECB);

// The process-wide default curve: a params pointer R3410_init records for
// params handle 0.
const GOST_R3410_Params* default_curve() {
    static const GOST_R3410_Params* curve = [] {
        const GOST_R3410_Params* p = nullptr;
        if (GOST_R3410_default_params(&p) != STATUS_OK) std::abort();
        return p;
    }();
    return curve;
}

struct Reader {
    const std::uint8_t* p;
    std::size_t n;
    bool empty() const { return n == 0; }
    std::uint8_t byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    std::uint32_t u16() { return byte() | (std::uint32_t{byte()} << 8); }
    std::uint32_t u32() { return u16() | (u16() << 16); }
};

struct Block {
    jlong handle;
    std::size_t size;
    bool random;                      // a seeded Random_State the driver hands out as one
    std::vector<std::uint8_t> copy;   // last known contents (blocks up to 8 KiB)
    std::uint64_t hash;               // last known hash (larger blocks)
};

// Hash of a large block, checked after every call: the first 8 KiB (every
// kind's fields, as a wrong-kind access would hit them) whole, the rest
// (the comb table of a GOST_R3410_Params) sampled every 128 bytes and at its
// end, so that a call costs microseconds, not a pass over 158 KB.
UNTRACED std::uint64_t hash_bytes(const std::uint8_t* p, std::size_t n) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    const auto mix = [&](std::size_t i) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x100000001B3ull;
        h ^= h >> 29;
    };
    std::size_t i = 0;
    for (; i + 8 <= n && i < 8192; i += 8) mix(i);
    for (; i + 8 <= n; i += 128) mix(i);
    if (n >= 8) mix(n - 8);
    return h;
}

// What a call may write when its status is not 0: `loose` may change its
// context and random state on 15 (inits leave the context cleared; signing
// and public-key generation fail after drawing), `use` and `clear` write
// nothing on any non-zero status, `pure` never writes a block.
enum class Shape { loose, use, clear, pure };

// One array argument as a native takes it.
struct Arg {
    jbyteArray array;
    jint offset;
    jint length;
    bool secret;
    bool write;
};

struct Driver {
    fake_jni jni;
    JNIEnv* env = jni.get();
    Reader in;
    std::vector<Block> pool;
    std::vector<jbyteArray> arrays;
    jbyteArray last_array = nullptr;
    int big = 0;
    int heavy = 0;

    explicit Driver(Reader r) : in(r) {}

    ~Driver() {
        for (const Block& b : pool) N(mem_1free)(env, nullptr, b.handle);
    }

    static std::uint8_t* bytes_of(jlong h) { return sultra_pointer<std::uint8_t>(h); }

    Block* find(jlong h) {
        for (Block& b : pool)
            if (b.handle == h) return &b;
        return nullptr;
    }

    UNTRACED void remember(Block& b) {
        const std::uint8_t* p = bytes_of(b.handle);
        if (b.size <= 8192)
            b.copy.assign(p, p + b.size);
        else
            b.hash = hash_bytes(p, b.size);
    }
    UNTRACED bool unchanged(const Block& b) const {
        const std::uint8_t* p = bytes_of(b.handle);
        if (b.size <= 8192) return b.size == 0 || std::memcmp(b.copy.data(), p, b.size) == 0;
        return b.hash == hash_bytes(p, b.size);
    }
    // Every pool block outside `allowed` is as last seen; the allowed ones
    // are remembered anew.
    UNTRACED void check_blocks(const std::vector<jlong>& allowed, const char* op) {
        for (Block& b : pool) {
            bool ok = false;
            for (const jlong a : allowed) ok = ok || a == b.handle;
            if (ok) {
                remember(b);
            } else if (!unchanged(b)) {
                std::fprintf(stderr, "natives fuzz: %s changed block of %zu bytes\n", op, b.size);
                std::abort();
            }
        }
    }

    void check_jni(const char* op) {
        if (!jni.clean()) {
            std::fprintf(stderr, "natives fuzz: %s: JNI misuse:", op);
            for (const auto& f : jni.faults) std::fprintf(stderr, " [%s]", f.c_str());
            std::fprintf(stderr, " open pins %zu\n", jni.pins.size());
            std::abort();
        }
    }

    // ---- Inputs -------------------------------------------------------------

    jlong handle() {
        const std::uint8_t s = in.byte();
        if (s == 0 || pool.empty()) return 0;
        return pool[(s - 1u) % pool.size()].handle;
    }
    // A handle a keyed init may record as its random state: a seeded state,
    // or a block too small for one (refused by the frame). Never 0.
    bool random_handle(jlong& out) {
        std::vector<jlong> c;
        for (const Block& b : pool)
            if (b.random || b.size < sizeof(Random_State)) c.push_back(b.handle);
        if (c.empty()) return false;
        out = c[in.byte() % c.size()];
        return true;
    }

    // An array's contents: zeros (mode 0), input bytes repeated every 256
    // (mode 1), or a xorshift stream the mode seeds.
    [[gnu::noinline]] UNTRACED void fill(std::vector<std::uint8_t>& bytes, std::uint8_t mode) {
        const std::size_t len = bytes.size();
        if (mode == 1) {
            for (std::size_t i = 0; i < len && i < 256; ++i) bytes[i] = in.byte();
            for (std::size_t i = 256; i < len; ++i) bytes[i] = bytes[i % 256];
        } else if (mode >= 2) {
            std::uint32_t x = mode * 0x9E3779B9u;
            for (auto& b : bytes) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                b = static_cast<std::uint8_t>(x);
            }
        }
    }

    jbyteArray array() {
        const std::uint8_t d = in.byte();
        if (d == 0) return nullptr;
        if (d == 1 && last_array != nullptr) return last_array;
        if (d >= 0xF0 && !arrays.empty()) return last_array = arrays[in.byte() % arrays.size()];  // an earlier one
        static constexpr std::size_t lengths[] = {0, 1, 7, 8, 9, 16, 31, 32, 33, 63, 64, 65, 24, 40, 4};
        std::size_t len;
        if (d < 16)
            len = lengths[(d - 1) % (sizeof lengths / sizeof lengths[0])];
        else
            len = ((static_cast<std::size_t>(d - 16) << 8) | in.byte()) % 4097;
        if (arrays.size() >= MAX_ARRAYS) return last_array;
        std::vector<std::uint8_t> bytes(len);
        fill(bytes, in.byte());
        jbyteArray a = jni.make(std::move(bytes));
        arrays.push_back(a);
        last_array = a;
        return a;
    }
    static jint length_of(jbyteArray a) {
        return a == nullptr ? 0 : static_cast<jint>(fake_jni::view(a).size());
    }
    // An offset or length; `fit` is the value that exactly fills the array.
    jint number(std::int64_t fit) {
        const std::uint8_t s = in.byte();
        if (s < 128) return s;
        switch (s) {
            case 128: return -1;
            case 129: return INT32_MAX;
            case 130: return INT32_MIN;
            case 131: return INT32_MAX - 7;
            case 132: return static_cast<jint>(in.u32());
            case 133: return -static_cast<jint>(in.byte());
            case 134: return static_cast<jint>(in.u16());
            case 253: return static_cast<jint>(fit - 1);
            case 254: return static_cast<jint>(fit + 1);
            default: return static_cast<jint>(fit);
        }
    }

    // ---- Exceptions -------------------------------------------------------

    void expect_exception(const char* cls, const char* op) {
        const std::string got = jni.take_exception();
        if (got != (cls == nullptr ? "" : cls)) {
            std::fprintf(stderr, "natives fuzz: %s raised [%s], expected [%s]\n", op, got.c_str(),
                         cls == nullptr ? "" : cls);
            std::abort();
        }
    }

    // ---- Array snapshots ----------------------------------------------------

    struct Snapshot {
        jbyteArray array;
        std::vector<std::uint8_t> before;
    };
    UNTRACED static std::vector<Snapshot> snapshot(const std::vector<jbyteArray>& list) {
        std::vector<Snapshot> s;
        for (jbyteArray a : list) {
            if (a == nullptr) continue;
            bool seen = false;
            for (const auto& x : s) seen = seen || x.array == a;
            if (!seen) s.push_back({a, fake_jni::contents(a)});
        }
        return s;
    }
    // Bytes of each array outside the ranges in `writes` are unchanged.
    UNTRACED static void check_arrays(const std::vector<Snapshot>& snaps, const std::vector<Arg>& writes, const char* op) {
        for (const auto& s : snaps) {
            const auto& bytes = fake_jni::view(s.array);
            CHECK(bytes.size() == s.before.size());
            if (bytes.empty() || std::memcmp(bytes.data(), s.before.data(), bytes.size()) == 0) continue;
            const auto* now = reinterpret_cast<const std::uint8_t*>(bytes.data());
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                if (now[i] == s.before[i]) continue;
                bool inside = false;
                for (const Arg& w : writes)
                    inside = inside || (w.array == s.array && static_cast<std::int64_t>(i) >= w.offset &&
                                        static_cast<std::int64_t>(i) < static_cast<std::int64_t>(w.offset) + w.length);
                if (!inside) {
                    std::fprintf(stderr, "natives fuzz: %s wrote array byte %zu of %zu outside its range\n", op, i,
                                 bytes.size());
                    std::abort();
                }
            }
        }
    }

    // ---- Status natives ---------------------------------------------------

    template <class Call>
    void status_call(const char* op, std::size_t kind_size, jlong ctx, std::vector<Arg> args, Shape shape,
                     std::vector<jlong> may_change, bool draws, Call&& call) {
        // The random state the context has recorded, which a use draws from.
        if (draws && ctx != 0 && sultra_block_size(bytes_of(ctx)) >= 24) {
            jlong recorded;
            std::memcpy(&recorded, bytes_of(ctx) + 8, 8);
            may_change.push_back(recorded);
        }
        may_change.push_back(ctx);

        const bool too_small = ctx != 0 && sultra_block_size(bytes_of(ctx)) < kind_size;
        bool ranges_ok = true, pins = false;
        std::vector<jbyteArray> list;
        for (const Arg& a : args) {
            list.push_back(a.array);
            if (a.array == nullptr) continue;
            const std::int64_t end = static_cast<std::int64_t>(a.offset) + a.length;
            if (a.offset < 0 || a.length < 0 || end > length_of(a.array) || (a.secret && a.length > 64))
                ranges_ok = false;
            if (!a.secret) pins = true;
        }
        const auto snaps = snapshot(list);

        const auto t0 = trace ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
        const jint status = call();
        if (trace)
            std::fprintf(stderr, "%s -> %d (%lld us)\n", op, status,
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                    std::chrono::steady_clock::now() - t0)
                                                    .count()));

        const std::string exc = jni.take_exception();
        check_jni(op);
        bool refused = false;
        if (too_small) {
            CHECK(status == STATUS_WRONG_CONTEXT, status);
            refused = true;
        } else if (!ranges_ok) {
            CHECK(status == STATUS_BAD_ARGUMENT, status);
            refused = true;
        } else if (jni.fail_pins && pins) {
            CHECK(status == STATUS_BAD_ARGUMENT, status);
            CHECK(exc == "java/lang/OutOfMemoryError");
            refused = true;
        } else if (ctx == 0) {
            CHECK(status == STATUS_BAD_ARGUMENT, status);
            refused = true;
        }
        const bool pin_failed = !too_small && ranges_ok && jni.fail_pins && pins;
        if (exc != "" && !(pin_failed && exc == "java/lang/OutOfMemoryError")) {
            std::fprintf(stderr, "natives fuzz: %s raised %s\n", op, exc.c_str());
            std::abort();
        }
        CHECK((status >= 0 && status <= 9) || status == 14 || status == 15, status);
        const bool writes_nothing = refused || shape == Shape::pure || status == STATUS_ALREADY_INITIALIZED ||
                                    status == STATUS_NOT_INITIALIZED || status == STATUS_KEY_ABSENT ||
                                    status == STATUS_KEY_PRESENT || status == STATUS_WRONG_CONTEXT ||
                                    (shape != Shape::loose && status != STATUS_OK);
        if (writes_nothing) may_change.clear();
        check_blocks(may_change, op);
        std::vector<Arg> writes;
        if (status == STATUS_OK)
            for (const Arg& a : args)
                if (a.write) writes.push_back(a);
        check_arrays(snaps, writes, op);
    }

    // A data range of an array: offset and length with `fit` filling it.
    void range(jbyteArray a, jint& offset, jint& length) {
        offset = number(0);
        length = number(static_cast<std::int64_t>(length_of(a)) - offset);
    }

    // Size of the kind with random/params pointers that `tag` names, 0 for
    // any other word.
    static std::size_t pointer_kind(std::uint32_t tag) {
        const sultra_kind_info kind = sultra_kind_of_tag(tag);
        return kind.role == sultra_kind_role::bound ? kind.size : 0;
    }
    // A block of `size` bytes whose natives would dereference its pointer
    // fields.
    static bool pointer_block(std::uint32_t tag, std::size_t size) {
        const std::size_t kind = pointer_kind(tag);
        return kind != 0 && size >= kind;
    }

    // Pointer fields of the tagged kinds: what an init could have recorded.
    bool pointer_safe(std::uint32_t tag, std::size_t size, jlong random, jlong params) {
        if (!pointer_block(tag, size)) return true;  // not read, or the natives refuse the block
        const bool r3410 = tag == GOST_R3410_TAG, hash = tag == GOST_R3411_TAG;
        if (params == 0) return true;  // 2 before anything is read or drawn
        const std::size_t need = r3410 ? sizeof(GOST_R3410_Params) : sizeof(GOST_28147_Params);
        const Block* p = find(params);
        const bool params_ok =
            (p != nullptr && p->size >= need) ||
            (r3410 ? params == sultra_handle(default_curve()) : params == sultra_handle(&GOST_28147_default_params));
        if (!params_ok) return false;
        if (hash) return true;  // recorded, never read
        const Block* r = find(random);
        return r != nullptr && r->random;
    }

    // ---- Operations ---------------------------------------------------------

    UNTRACED void add_block(jlong h, std::size_t size, const char* op) {
        CHECK(h != 0);
        CHECK(sultra_block_size(bytes_of(h)) == size, static_cast<long>(size));
        // Compared a page at a time: the sanitizers check each call's range once.
        static const std::uint8_t zeros[4096] = {};
        for (std::size_t i = 0; i < size; i += sizeof zeros) {
            const std::size_t n = std::min(size - i, sizeof zeros);
            if (std::memcmp(bytes_of(h) + i, zeros, n) != 0) fail("fresh block not zero", static_cast<long>(i));
        }
        Block b{h, size, false, {}, 0};
        // A block that fits a Random_State but no tagged kind serves as one:
        // seeded here, as Java would write its lanes and seeded field.
        if (size >= sizeof(Random_State) && size < SMALLEST_POINTER_KIND) seed(b);
        remember(b);
        pool.push_back(std::move(b));
        (void)op;
    }
    void seed(Block& b) {
        auto* s = sultra_pointer<Random_State>(b.handle);
        for (auto& lane : s->lanes) lane = in.u32();
        s->seeded = 1;
        b.random = true;
    }

    template <class Ctor>
    void construct(const char* op, std::size_t size, Ctor&& ctor) {
        if (pool.size() >= MAX_POOL) return;
        if (size >= BIG && big >= MAX_BIG) return;
        const jlong h = ctor(env, nullptr);
        expect_exception(nullptr, op);
        check_jni(op);
        check_blocks({}, op);
        if (size >= BIG) ++big;
        add_block(h, size, op);
    }

    void construct_kind(int kind) {
        switch (kind) {
#define CONSTRUCT(type, constructor, tag, role, size) \
    case SULTRA_KIND_##type: construct(#type, sizeof(type), N(constructor)); break;
            SULTRA_KINDS(CONSTRUCT)
#undef CONSTRUCT
        }
    }

    void op_mem_alloc() {
        static constexpr jint sizes[] = {0,   1,   7,   8,    16,   23,   24,   43,   44,   45,   63,    87,
                                         88,  96,  111, 112,  159,  160,  1623, 1624, 4103, 4104, 6000,
                                         -1,  INT32_MIN};
        const std::uint8_t s = in.byte();
        jint size;
        if (s < sizeof sizes / sizeof sizes[0])
            size = sizes[s];
        else if (s == 254)
            size = static_cast<jint>(BIG);
        else if (s == 255)
            size = static_cast<jint>(BIG + in.byte());
        else
            size = static_cast<jint>(in.u16() % 5000);
        if (size >= 0 && pool.size() >= MAX_POOL) return;
        if (static_cast<std::size_t>(size) >= BIG && size > 0 && big >= MAX_BIG) return;
        const jlong h = N(mem_1alloc)(env, nullptr, size);
        check_jni("mem_alloc");
        if (size < 0) {
            CHECK(h == 0);
            expect_exception("java/lang/OutOfMemoryError", "mem_alloc");
            check_blocks({}, "mem_alloc");
            return;
        }
        expect_exception(nullptr, "mem_alloc");
        check_blocks({}, "mem_alloc");
        if (static_cast<std::size_t>(size) >= BIG) ++big;
        add_block(h, static_cast<std::size_t>(size), "mem_alloc");
    }

    void op_clone() {
        const jlong src = handle();
        if (pool.size() >= MAX_POOL) return;
        const bool fits = src == 0 || sultra_block_size(bytes_of(src)) >= sizeof(Random_State);
        const jlong h = N(clone_1Sultra_1Random_1State)(env, nullptr, src);
        check_jni("clone");
        if (src == 0 || !fits) {
            CHECK(h == 0);
            expect_exception(fits ? nullptr : "java/lang/IllegalArgumentException", "clone");
            check_blocks({}, "clone");
            return;
        }
        expect_exception(nullptr, "clone");
        check_blocks({}, "clone");
        CHECK(h != 0);
        CHECK(sultra_block_size(bytes_of(h)) == sizeof(Random_State));
        if (std::memcmp(bytes_of(h), bytes_of(src), sizeof(Random_State)) != 0) fail("clone differs");
        Block b{h, sizeof(Random_State), true, {}, 0};
        auto* s = sultra_pointer<Random_State>(h);
        if (s->seeded == 0) s->seeded = 1;  // a clone of a non-state block: seeded as Java would
        remember(b);
        pool.push_back(std::move(b));
    }

    void op_mem_write() {
        const jlong h = handle();
        const jint offset = number(0);
        jbyteArray src = array();
        const jint soff = number(0);
        const jint length = number(static_cast<std::int64_t>(length_of(src)) - soff);
        const std::size_t size = h == 0 ? 0 : sultra_block_size(bytes_of(h));
        const bool block_ok = offset >= 0 && length >= 0 && static_cast<std::int64_t>(offset) + length <= static_cast<std::int64_t>(size);
        const bool src_ok = src != nullptr && soff >= 0 && length >= 0 &&
                            static_cast<std::int64_t>(soff) + length <= length_of(src);
        const bool writes = h != 0 && src != nullptr && block_ok && src_ok;
        if (writes) {
            // Simulate the write on the head of the block and the seeded
            // field, and leave out writes that forge pointers or unseed a
            // state.
            const Block* b = find(h);
            std::vector<std::uint8_t> after(bytes_of(h), bytes_of(h) + size);
            const auto s = fake_jni::contents(src);
            if (length > 0) std::memcpy(after.data() + offset, s.data() + soff, static_cast<std::size_t>(length));
            if (b->random && after[40] == 0 && after[41] == 0) return;
            if (size >= 24) {
                std::uint32_t old_tag, tag;
                std::memcpy(&old_tag, bytes_of(h), 4);
                std::memcpy(&tag, after.data(), 4);
                const bool over_pointers = offset < 24 && static_cast<std::int64_t>(offset) + length > 8;
                if (over_pointers && pointer_block(old_tag, size)) return;  // never over a context's pointers
                jlong r, p;
                std::memcpy(&r, after.data() + 8, 8);
                std::memcpy(&p, after.data() + 16, 8);
                if (!pointer_safe(tag, size, r, p)) return;
            }
        }
        const auto snaps = snapshot({src});
        N(mem_1write)(env, nullptr, h, offset, src, soff, length);
        check_jni("mem_write");
        const char* expected = nullptr;
        if (h != 0) {
            if (src == nullptr)
                expected = "java/lang/NullPointerException";
            else if (!block_ok)
                expected = "java/lang/IndexOutOfBoundsException";
            else if (!src_ok)
                expected = "java/lang/ArrayIndexOutOfBoundsException";
        }
        expect_exception(expected, "mem_write");
        check_arrays(snaps, {}, "mem_write");
        if (writes) {
            const auto s = fake_jni::contents(src);
            if (length > 0 && std::memcmp(bytes_of(h) + offset, s.data() + soff, static_cast<std::size_t>(length)) != 0)
                fail("mem_write wrote other bytes");
            // Only the range may differ: compare the rest with the old copy.
            Block* b = find(h);
            if (b->size <= 8192) {
                for (std::size_t i = 0; i < b->size; ++i)
                    if ((static_cast<std::int64_t>(i) < offset || static_cast<std::int64_t>(i) >= offset + static_cast<std::int64_t>(length)) &&
                        b->copy[i] != bytes_of(h)[i])
                        fail("mem_write outside its range", static_cast<long>(i));
            }
            check_blocks({h}, "mem_write");
        } else {
            check_blocks({}, "mem_write");
        }
    }

    void op_mem_read() {
        const jlong h = handle();
        const jint offset = number(0);
        jbyteArray dst = array();
        const jint doff = number(0);
        const jint length = number(static_cast<std::int64_t>(length_of(dst)) - doff);
        const std::size_t size = h == 0 ? 0 : sultra_block_size(bytes_of(h));
        const bool block_ok = offset >= 0 && length >= 0 && static_cast<std::int64_t>(offset) + length <= static_cast<std::int64_t>(size);
        const bool dst_ok = dst != nullptr && doff >= 0 && length >= 0 &&
                            static_cast<std::int64_t>(doff) + length <= length_of(dst);
        const auto snaps = snapshot({dst});
        N(mem_1read)(env, nullptr, h, offset, dst, doff, length);
        check_jni("mem_read");
        const char* expected = nullptr;
        if (h != 0) {
            if (dst == nullptr)
                expected = "java/lang/NullPointerException";
            else if (!block_ok)
                expected = "java/lang/IndexOutOfBoundsException";
            else if (!dst_ok)
                expected = "java/lang/ArrayIndexOutOfBoundsException";
        }
        expect_exception(expected, "mem_read");
        check_blocks({}, "mem_read");
        const bool reads = h != 0 && dst != nullptr && block_ok && dst_ok;
        if (reads) {
            check_arrays(snaps, {{dst, doff, length, false, true}}, "mem_read");
            const auto d = fake_jni::contents(dst);
            if (length > 0 && std::memcmp(d.data() + doff, bytes_of(h) + offset, static_cast<std::size_t>(length)) != 0)
                fail("mem_read copied other bytes");
        } else {
            check_arrays(snaps, {}, "mem_read");
        }
    }

    void op_mem_free() {
        const jlong h = handle();
        if (h != 0) {
            for (const Block& b : pool) {
                if (b.size < 24) continue;
                jlong r, p;
                std::memcpy(&r, bytes_of(b.handle) + 8, 8);
                std::memcpy(&p, bytes_of(b.handle) + 16, 8);
                if (r == h || p == h) return;  // still referenced: Java would not free it
            }
        }
        N(mem_1free)(env, nullptr, h);
        expect_exception(nullptr, "mem_free");
        check_jni("mem_free");
        for (std::size_t i = 0; i < pool.size(); ++i)
            if (pool[i].handle == h) {
                if (pool[i].size >= BIG) --big;
                pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        check_blocks({}, "mem_free");
    }

    template <class Native, class Core>
    void op_random(const char* op, Native&& native, Core&& core) {
        jlong state;
        if (!random_handle(state)) return;
        jbyteArray out = array();
        const bool fits = sultra_block_size(bytes_of(state)) >= sizeof(Random_State);
        Random_State model{};
        std::vector<std::uint8_t> expect;
        if (fits) {
            std::memcpy(&model, bytes_of(state), sizeof model);
            expect = out == nullptr ? std::vector<std::uint8_t>{} : fake_jni::contents(out);
            if (!jni.fail_pins || out == nullptr)
                core(&model, expect.empty() ? nullptr : expect.data(), static_cast<std::int32_t>(expect.size()));
        }
        const auto snaps = snapshot({out});
        native(env, nullptr, state, out);
        check_jni(op);
        if (!fits) {
            expect_exception("java/lang/IllegalArgumentException", op);
            check_blocks({}, op);
            check_arrays(snaps, {}, op);
            return;
        }
        if (jni.fail_pins && out != nullptr) {
            expect_exception("java/lang/OutOfMemoryError", op);
            check_blocks({}, op);
            check_arrays(snaps, {}, op);
            return;
        }
        expect_exception(nullptr, op);
        if (std::memcmp(&model, bytes_of(state), sizeof model) != 0) fail("random state differs from the model");
        if (out != nullptr && fake_jni::contents(out) != expect) fail("random output differs from the model");
        check_blocks({state}, op);
    }

    // Inits of the keyed cipher modes, with a synchro or initial value where the mode takes one.
    template <class Native>
    void op_keyed_init(const char* op, std::size_t kind, Native&& native, bool has_block) {
        const jlong ctx = handle();
        const jlong params = handle();
        jlong random;
        if (!random_handle(random)) return;
        jbyteArray key = array();
        jbyteArray extra = has_block ? array() : nullptr;
        std::vector<Arg> args = {{key, 0, 32, true, false}};
        if (has_block) args.push_back({extra, 0, 8, false, false});
        status_call(op, kind, ctx, args, Shape::loose, {random}, false,
                    [&] { return native(ctx, params, random, key, extra); });
    }

    // A data call: in range, out range, same length.
    template <class Native>
    void op_crypt(const char* op, std::size_t kind, Native&& native) {
        const jlong ctx = handle();
        jbyteArray a = array();
        jbyteArray b = array();
        const jint ioff = number(0);
        const jint ooff = number(0);
        const jint length = number(std::min<std::int64_t>(static_cast<std::int64_t>(length_of(a)) - ioff,
                                                          static_cast<std::int64_t>(length_of(b)) - ooff));
        status_call(op, kind, ctx, {{a, ioff, length, false, false}, {b, ooff, length, false, true}}, Shape::use,
                    {}, true, [&] { return native(env, nullptr, ctx, a, ioff, b, ooff, length); });
    }

    template <class Native>
    void op_clear(const char* op, std::size_t kind, Native&& native) {
        const jlong ctx = handle();
        status_call(op, kind, ctx, {}, Shape::clear, {}, false, [&] { return native(env, nullptr, ctx); });
    }

    bool heavy_ok(int cost = 1) {
        if (heavy + cost > MAX_HEAVY) return false;
        heavy += cost;
        return true;
    }

    // One op per native. The constructors are ops 0 and 2 to 10, in the
    // kinds' order; op 1, the clone, sits among them.
    void step(std::uint8_t code) {
        jni.fail_pins = (code & 0x40) != 0;
        const int op = (code & 0x3F) % SULTRA_NATIVE_COUNT;
        if (op == 0 || (op >= 2 && op <= SULTRA_KIND_COUNT)) {
            construct_kind(op == 0 ? 0 : op - 1);
            return;
        }
        switch (op) {
            case 1: op_clone(); break;
            case 11: op_mem_alloc(); break;
            case 12: op_mem_write(); break;
            case 13: op_mem_read(); break;
            case 14: op_mem_free(); break;
            case 15: op_random("Random", N(sultra_1Random), Random); break;
            case 16: op_random("Random_Secure", N(sultra_1Random_1Secure), Random_Secure); break;
            case 17:
                op_keyed_init("gamma_init", sizeof(GOST_28147_Gamma),
                              [&](jlong c, jlong p, jlong r, jbyteArray k, jbyteArray s) {
                                  return N(sultra_1GOST_128147_1gamma_1init)(env, nullptr, c, p, r, k, s);
                              }, true);
                break;
            case 18: op_crypt("gamma_crypt", sizeof(GOST_28147_Gamma), N(sultra_1GOST_128147_1gamma_1crypt)); break;
            case 19: op_clear("gamma_clear", sizeof(GOST_28147_Gamma), N(sultra_1GOST_128147_1gamma_1clear)); break;
            case 20:
                op_keyed_init("gamma_fb_init", sizeof(GOST_28147_Gamma_FB),
                              [&](jlong c, jlong p, jlong r, jbyteArray k, jbyteArray s) {
                                  return N(sultra_1GOST_128147_1gamma_1fb_1init)(env, nullptr, c, p, r, k, s);
                              }, true);
                break;
            case 21: op_crypt("gamma_fb_encrypt", sizeof(GOST_28147_Gamma_FB), N(sultra_1GOST_128147_1gamma_1fb_1encrypt)); break;
            case 22: op_crypt("gamma_fb_decrypt", sizeof(GOST_28147_Gamma_FB), N(sultra_1GOST_128147_1gamma_1fb_1decrypt)); break;
            case 23: op_clear("gamma_fb_clear", sizeof(GOST_28147_Gamma_FB), N(sultra_1GOST_128147_1gamma_1fb_1clear)); break;
            case 24:
                op_keyed_init("mac_init", sizeof(GOST_28147_MAC),
                              [&](jlong c, jlong p, jlong r, jbyteArray k, jbyteArray s) {
                                  return N(sultra_1GOST_128147_1mac_1init)(env, nullptr, c, p, r, k, s);
                              }, true);
                break;
            case 25: {
                const jlong ctx = handle();
                jbyteArray a = array();
                jint off, len;
                range(a, off, len);
                status_call("mac_update", sizeof(GOST_28147_MAC), ctx, {{a, off, len, false, false}}, Shape::use, {},
                            true, [&] { return N(sultra_1GOST_128147_1mac_1update)(env, nullptr, ctx, a, off, len); });
                break;
            }
            case 26: {
                const jlong ctx = handle();
                jbyteArray out = array();
                status_call("mac_final", sizeof(GOST_28147_MAC), ctx, {{out, 0, 8, false, true}}, Shape::use, {}, true,
                            [&] { return N(sultra_1GOST_128147_1mac_1final)(env, nullptr, ctx, out); });
                break;
            }
            case 27: op_clear("mac_clear", sizeof(GOST_28147_MAC), N(sultra_1GOST_128147_1mac_1clear)); break;
            case 28: {
                const jlong ctx = handle();
                jbyteArray packed = array();
                status_call("params_init", sizeof(GOST_28147_Params), ctx, {{packed, 0, 64, false, false}},
                            Shape::loose, {}, false,
                            [&] { return N(sultra_1GOST_128147_1params_1init)(env, nullptr, ctx, packed); });
                break;
            }
            case 29: op_clear("params_clear", sizeof(GOST_28147_Params), N(sultra_1GOST_128147_1params_1clear)); break;
            case 30:
                op_keyed_init("ecb_init", sizeof(GOST_28147_ECB),
                              [&](jlong c, jlong p, jlong r, jbyteArray k, jbyteArray) {
                                  return N(sultra_1GOST_128147_1ecb_1init)(env, nullptr, c, p, r, k);
                              }, false);
                break;
            case 31: op_crypt("ecb_encrypt", sizeof(GOST_28147_ECB), N(sultra_1GOST_128147_1ecb_1encrypt)); break;
            case 32: op_crypt("ecb_decrypt", sizeof(GOST_28147_ECB), N(sultra_1GOST_128147_1ecb_1decrypt)); break;
            case 33: op_clear("ecb_clear", sizeof(GOST_28147_ECB), N(sultra_1GOST_128147_1ecb_1clear)); break;
            case 34: {
                const jlong ctx = handle();
                const jlong params = handle();
                jlong random;
                if (!random_handle(random)) return;
                status_call("R3410_init", sizeof(GOST_R3410), ctx, {}, Shape::loose, {random}, false,
                            [&] { return N(sultra_1GOST_1R3410_1init)(env, nullptr, ctx, params, random); });
                break;
            }
            case 35: {
                const jlong ctx = handle();
                status_call("gen_private_key", sizeof(GOST_R3410), ctx, {}, Shape::use, {}, true,
                            [&] { return N(sultra_1GOST_1R3410_1gen_1private_1key)(env, nullptr, ctx); });
                break;
            }
            case 36: {
                const jlong ctx = handle();
                if (!heavy_ok()) return;
                status_call("gen_public_key", sizeof(GOST_R3410), ctx, {}, Shape::loose, {}, true,
                            [&] { return N(sultra_1GOST_1R3410_1gen_1public_1key)(env, nullptr, ctx); });
                break;
            }
            case 37: {
                const jlong ctx = handle();
                jbyteArray key = array();
                status_call("set_private_key", sizeof(GOST_R3410), ctx, {{key, 0, 32, true, false}}, Shape::use, {},
                            true, [&] { return N(sultra_1GOST_1R3410_1set_1private_1key)(env, nullptr, ctx, key); });
                break;
            }
            case 38: {
                const jlong ctx = handle();
                jbyteArray key = array();
                status_call("get_private_key", sizeof(GOST_R3410), ctx, {{key, 0, 32, true, true}}, Shape::use, {},
                            true, [&] { return N(sultra_1GOST_1R3410_1get_1private_1key)(env, nullptr, ctx, key); });
                break;
            }
            case 39: {
                const jlong ctx = handle();
                jbyteArray x = array();
                jbyteArray y = array();
                if (!heavy_ok()) return;
                status_call("set_public_key", sizeof(GOST_R3410), ctx, {{x, 0, 32, false, false}, {y, 0, 32, false, false}},
                            Shape::use, {}, true,
                            [&] { return N(sultra_1GOST_1R3410_1set_1public_1key)(env, nullptr, ctx, x, y); });
                break;
            }
            case 40: {
                const jlong ctx = handle();
                jbyteArray x = array();
                jbyteArray y = array();
                status_call("get_public_key", sizeof(GOST_R3410), ctx, {{x, 0, 32, false, true}, {y, 0, 32, false, true}},
                            Shape::pure, {}, false,
                            [&] { return N(sultra_1GOST_1R3410_1get_1public_1key)(env, nullptr, ctx, x, y); });
                break;
            }
            case 41: {
                const jlong ctx = handle();
                jbyteArray d = array();
                jbyteArray s = array();
                if (!heavy_ok()) return;
                status_call("sign", sizeof(GOST_R3410), ctx, {{d, 0, 32, false, false}, {s, 0, 64, false, true}},
                            Shape::loose, {}, true,
                            [&] { return N(sultra_1GOST_1R3410_1sign)(env, nullptr, ctx, d, s); });
                break;
            }
            case 42: {
                const jlong ctx = handle();
                jbyteArray d = array();
                jbyteArray s = array();
                if (!heavy_ok()) return;
                status_call("verify", sizeof(GOST_R3410), ctx, {{d, 0, 32, false, false}, {s, 0, 64, false, false}},
                            Shape::pure, {}, false,
                            [&] { return N(sultra_1GOST_1R3410_1verify)(env, nullptr, ctx, d, s); });
                break;
            }
            case 43: op_clear("clear_public_key", sizeof(GOST_R3410), N(sultra_1GOST_1R3410_1clear_1public_1key)); break;
            case 44: op_clear("clear_private_key", sizeof(GOST_R3410), N(sultra_1GOST_1R3410_1clear_1private_1key)); break;
            case 45: op_clear("R3410_clear", sizeof(GOST_R3410), N(sultra_1GOST_1R3410_1clear)); break;
            case 46:
            case 47: {
                const bool set = op == 46;
                const jlong ctx = handle();
                jbyteArray v[6];
                for (auto& a : v) a = array();
                if (set && !heavy_ok(3)) return;
                std::vector<Arg> args;
                for (auto* a : v) args.push_back({a, 0, 32, false, !set});
                if (set)
                    status_call("params_set", sizeof(GOST_R3410_Params), ctx, args, Shape::loose, {}, false, [&] {
                        return N(sultra_1GOST_1R3410_1params_1set)(env, nullptr, ctx, v[0], v[1], v[2], v[3], v[4], v[5]);
                    });
                else
                    status_call("params_get", sizeof(GOST_R3410_Params), ctx, args, Shape::pure, {}, false, [&] {
                        return N(sultra_1GOST_1R3410_1params_1get)(env, nullptr, ctx, v[0], v[1], v[2], v[3], v[4], v[5]);
                    });
                break;
            }
            case 48: op_clear("R3410_params_clear", sizeof(GOST_R3410_Params), N(sultra_1GOST_1R3410_1params_1clear)); break;
            case 49: {
                // The random handle is recorded and never read: any pool block or 0.
                const jlong ctx = handle();
                const jlong params = handle();
                const jlong random = handle();
                jbyteArray start = array();
                status_call("R3411_init", sizeof(GOST_R3411), ctx, {{start, 0, 32, false, false}}, Shape::loose, {},
                            false, [&] { return N(sultra_1GOST_1R3411_1init)(env, nullptr, ctx, params, random, start); });
                break;
            }
            case 50: {
                const jlong ctx = handle();
                jbyteArray a = array();
                jint off, len;
                range(a, off, len);
                status_call("R3411_update", sizeof(GOST_R3411), ctx, {{a, off, len, false, false}}, Shape::use, {},
                            false, [&] { return N(sultra_1GOST_1R3411_1update)(env, nullptr, ctx, a, off, len); });
                break;
            }
            case 51: {
                const jlong ctx = handle();
                jbyteArray out = array();
                // Final zero-fills the unused tail of the buffered block in
                // place and changes nothing else of the context.
                std::vector<std::uint8_t> before;
                if (ctx != 0 && sultra_block_size(bytes_of(ctx)) >= sizeof(GOST_R3411))
                    before.assign(bytes_of(ctx), bytes_of(ctx) + sizeof(GOST_R3411));
                status_call("R3411_final", sizeof(GOST_R3411), ctx, {{out, 0, 32, false, true}}, Shape::use, {},
                            false, [&] { return N(sultra_1GOST_1R3411_1final)(env, nullptr, ctx, out); });
                if (!before.empty()) {
                    std::int32_t filled;
                    std::memcpy(&filled, before.data() + offsetof(GOST_R3411, filled), 4);
                    const std::size_t tail = offsetof(GOST_R3411, block) +
                                             (static_cast<std::uint32_t>(filled) > 32 ? 32 : static_cast<std::size_t>(filled));
                    for (std::size_t i = 0; i < sizeof(GOST_R3411); ++i) {
                        const std::uint8_t now = bytes_of(ctx)[i];
                        const bool zeroed = i >= tail && i < offsetof(GOST_R3411, h) && now == 0;
                        if (now != before[i] && !zeroed) fail("R3411_final changed its context", static_cast<long>(i));
                    }
                }
                break;
            }
            case 52: op_clear("R3411_clear", sizeof(GOST_R3411), N(sultra_1GOST_1R3411_1clear)); break;
        }
        jni.fail_pins = false;
        check_jni("after call");
        CHECK(jni.pending.empty());
    }

    void run() {
        for (std::size_t ops = 0; ops < MAX_OPS && !in.empty(); ++ops) {
            step(in.byte());
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Driver d(Reader{data, size});
    d.run();
    return 0;
}
