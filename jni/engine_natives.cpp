// The natives of the provider's engine class: the version of the natives'
// interface, the data of the 28147-89 modes and of the 34.11-94 hash as
// ranges of Java arrays or of direct buffers, the GOST R 34.11-2012 hash on
// a context of its own, and secrets held as two shares in native blocks.
//
// A range of an array is copied in and out a bounded piece at a time
// (sultra_transform_range, sultra_update_range): only its own bytes are
// read and written, whatever the array's size, and no other thread's writes
// to the rest of the array are lost. Direct buffers are worked on in place.
#include <cstring>

#include "ecb.h"
#include "gamma.h"
#include "gamma_fb.h"
#include "gostr3411.h"
#include "mac.h"
#include "random.h"
#include "random_secure.h"
#include "streebog.h"
#include "sultra_checks.h"
#include "sultra_contexts.h"
#include "sultra_jni.h"
#include "sultra_natives.h"
#include "sultra_wipe.h"

namespace {

constexpr jint BLOCK = 8;

// ECB takes whole blocks only. Its core refuses any other length with 15
// before it looks at the context, writes nothing and keeps the shares; the
// pieces are whole blocks, so the total alone decides, and such a total is
// handed to the core once, as the partial block it ends with, on a local.
template <class Core>
jint ecb_range(JNIEnv* env, jbyteArray in, jint in_offset, jbyteArray out, jint out_offset, jint length,
               Core&& core) {
    if (!sultra_ranges_ok(env, in, in_offset, out, out_offset, length)) return STATUS_BAD_ARGUMENT;
    if (length % BLOCK != 0) {
        std::uint8_t partial[BLOCK] = {};
        return core(partial, partial, length % BLOCK);
    }
    return sultra_transform_range(env, in, in_offset, out, out_offset, length, core);
}

template <class Ctx, sultra_status (*Core)(Ctx*, const std::uint8_t*, std::uint8_t*, std::int32_t)>
auto crypt_with(jlong ctx) {
    return [ctx](const std::uint8_t* in, std::uint8_t* out, jint n) {
        return Core(sultra_pointer<Ctx>(ctx), in, out, n);
    };
}

template <class Ctx, sultra_status (*Core)(Ctx*, const std::uint8_t*, std::int32_t)>
auto update_with(jlong ctx) {
    return [ctx](const std::uint8_t* data, jint n) { return Core(sultra_pointer<Ctx>(ctx), data, n); };
}

}  // namespace

SULTRA_ENGINE_NATIVE(jint, interfaceVersion)(JNIEnv*, jclass) { return SULTRA_NATIVE_INTERFACE; }

// ---- 28147-89 and 34.11-94 data ---------------------------------------------

// One array native and one direct native per transform: the block check,
// then the range helper with the core.
#define SULTRA_TRANSFORM_NATIVES(name, Ctx, core, range)                                                       \
    SULTRA_ENGINE_NATIVE(jint, name) SULTRA_RANGE_TRANSFORM {                                                  \
        if (!sultra_block_fits<Ctx>(ctx)) return STATUS_WRONG_CONTEXT;                                         \
        return range(env, in, in_offset, out, out_offset, length, crypt_with<Ctx, core>(ctx));                 \
    }                                                                                                          \
    SULTRA_ENGINE_NATIVE(jint, name##Direct) SULTRA_DIRECT_TRANSFORM {                                         \
        if (!sultra_block_fits<Ctx>(ctx)) return STATUS_WRONG_CONTEXT;                                         \
        return sultra_transform_direct(env, in, in_index, out, out_index, length, crypt_with<Ctx, core>(ctx)); \
    }

#define SULTRA_UPDATE_NATIVES(name, Ctx, core)                                              \
    SULTRA_ENGINE_NATIVE(jint, name) SULTRA_RANGE_UPDATE {                                  \
        if (!sultra_block_fits<Ctx>(ctx)) return STATUS_WRONG_CONTEXT;                      \
        return sultra_update_range(env, data, offset, length, update_with<Ctx, core>(ctx)); \
    }                                                                                       \
    SULTRA_ENGINE_NATIVE(jint, name##Direct) SULTRA_DIRECT_UPDATE {                         \
        if (!sultra_block_fits<Ctx>(ctx)) return STATUS_WRONG_CONTEXT;                      \
        return sultra_update_direct(env, data, index, length, update_with<Ctx, core>(ctx)); \
    }

SULTRA_TRANSFORM_NATIVES(ecbEncrypt, GOST_28147_ECB, GOST_28147_ecb_encrypt, ecb_range)
SULTRA_TRANSFORM_NATIVES(ecbDecrypt, GOST_28147_ECB, GOST_28147_ecb_decrypt, ecb_range)
SULTRA_TRANSFORM_NATIVES(gammaCrypt, GOST_28147_Gamma, GOST_28147_gamma_crypt, sultra_transform_range)
SULTRA_TRANSFORM_NATIVES(feedbackEncrypt, GOST_28147_Gamma_FB, GOST_28147_gamma_fb_encrypt, sultra_transform_range)
SULTRA_TRANSFORM_NATIVES(feedbackDecrypt, GOST_28147_Gamma_FB, GOST_28147_gamma_fb_decrypt, sultra_transform_range)
SULTRA_UPDATE_NATIVES(macUpdate, GOST_28147_MAC, GOST_28147_mac_update)
SULTRA_UPDATE_NATIVES(gost3411Update, GOST_R3411, GOST_R3411_update)

// ---- GOST R 34.11-2012 (Streebog) --------------------------------------------
//
// A GOST_R3411_2012 context: init may be repeated (it starts a new message
// with the digest size given); final writes the digest of everything so far
// and leaves the context as it was, so a final can be repeated or followed
// by further updates, as GOST_R3411_final does. The hash takes the table
// path: it carries no key.

namespace {

// The use shape: 15 for a null context or bad arguments, 14 for another
// kind or a state no init wrote (a count or size changed through raw
// memory), 2 before init.
sultra_status streebog_use(GOST_R3411_2012* ctx, bool arguments_ok) {
    const sultra_status status = sultra_use_check(ctx, arguments_ok, GOST_R3411_2012_TAG);
    if (status != STATUS_OK) return status;
    const std::uint32_t size = ctx->hash.digest_size;
    if (ctx->hash.filled > 63 || (size != 32 && size != 64)) return STATUS_WRONG_CONTEXT;
    return STATUS_OK;
}

sultra_status streebog_update_core(GOST_R3411_2012* ctx, const std::uint8_t* data, std::int32_t n) {
    const sultra_status status = streebog_use(ctx, data != nullptr && n >= 0);
    if (status != STATUS_OK) return status;
    streebog_update(&ctx->hash, data, static_cast<std::size_t>(n));
    return STATUS_OK;
}

}  // namespace

SULTRA_ENGINE_NATIVE(jint, streebogInit)(JNIEnv*, jclass, jlong ctx, jint bits) {
    if (!sultra_block_writable<GOST_R3411_2012>(ctx)) return STATUS_WRONG_CONTEXT;  // built-in blocks are only read
    auto* c = sultra_pointer<GOST_R3411_2012>(ctx);
    if (c == nullptr || (bits != 256 && bits != 512)) return STATUS_BAD_ARGUMENT;
    if (sultra_in_family(c->tag) && c->tag != GOST_R3411_2012_TAG) return STATUS_WRONG_CONTEXT;
    if (!streebog_init(&c->hash, static_cast<unsigned>(bits))) return STATUS_BAD_ARGUMENT;
    c->tag = GOST_R3411_2012_TAG;
    c->flag = 1;
    return STATUS_OK;
}

SULTRA_UPDATE_NATIVES(streebogUpdate, GOST_R3411_2012, streebog_update_core)

SULTRA_ENGINE_NATIVE(jint, streebogFinal)(JNIEnv* env, jclass, jlong ctx, jbyteArray out, jint offset) {
    if (!sultra_block_fits<GOST_R3411_2012>(ctx)) return STATUS_WRONG_CONTEXT;
    auto* c = sultra_pointer<GOST_R3411_2012>(ctx);
    const sultra_status status = streebog_use(c, out != nullptr);
    if (status != STATUS_OK) return status;
    const auto size = static_cast<jint>(c->hash.digest_size);
    if (!sultra_range_ok(env, out, offset, size)) return STATUS_BAD_ARGUMENT;
    Streebog_Context copy = c->hash;
    alignas(16) std::uint8_t digest[64];
    streebog_final(&copy, digest);  // wipes the copy
    env->SetByteArrayRegion(out, offset, size, reinterpret_cast<const jbyte*>(digest));
    sultra_wipe(digest, sizeof digest);
    return env->ExceptionCheck() ? STATUS_BAD_ARGUMENT : STATUS_OK;
}

SULTRA_ENGINE_NATIVE(jint, streebogClear)(JNIEnv*, jclass, jlong ctx) {
    if (!sultra_block_writable<GOST_R3411_2012>(ctx)) return STATUS_WRONG_CONTEXT;  // built-in blocks are only read
    auto* c = sultra_pointer<GOST_R3411_2012>(ctx);
    const sultra_status status = sultra_clear_check(c, GOST_R3411_2012_TAG);
    if (status != STATUS_OK) return status;
    sultra_wipe(&c->hash, sizeof c->hash);
    c->tag = GOST_R3411_2012_TAG;
    c->flag = 0;
    return STATUS_OK;
}

// ---- Secrets as two shares --------------------------------------------------

namespace {

// A secret block: this header, then share a and share b of `length` bytes
// each; the secret is a XOR b.
struct secret_header {
    std::uint32_t tag;
    std::uint32_t length;
};

constexpr std::int64_t secret_block_bytes(std::int64_t length) {
    return static_cast<std::int64_t>(sizeof(secret_header)) + 2 * length;
}

// The block behind a handle, when it is a secret block: its size, tag and
// recorded length agree. Null otherwise.
secret_header* secret_of(jlong handle) {
    auto* header = sultra_pointer<secret_header>(handle);
    if (sultra_block_size(header) < sizeof(secret_header)) return nullptr;
    if (header->tag != SULTRA_SECRET_TAG || header->length < 1 || header->length > SULTRA_SECRET_MAX) return nullptr;
    if (sultra_block_size(header) != static_cast<std::size_t>(secret_block_bytes(header->length))) return nullptr;
    return header;
}

std::uint8_t* share_a(secret_header* s) { return reinterpret_cast<std::uint8_t*>(s + 1); }
std::uint8_t* share_b(secret_header* s) { return share_a(s) + s->length; }

// Fresh mask bytes from the default state, a whole local at a time (the
// generator gives whole words only).
struct mask {
    alignas(16) std::uint8_t bytes[SULTRA_SECRET_MAX];
    mask() { Random(nullptr, bytes, SULTRA_SECRET_MAX); }
    ~mask() { sultra_wipe(bytes, sizeof bytes); }
    mask(const mask&) = delete;
    mask& operator=(const mask&) = delete;
};

// Stores `value` as a fresh pair of shares: a = mask, b = value XOR mask.
void store_shares(secret_header* s, const std::uint8_t* value) {
    const mask m;
    std::uint8_t* a = share_a(s);
    std::uint8_t* b = share_b(s);
    for (std::uint32_t i = 0; i < s->length; ++i) {
        a[i] = m.bytes[i];
        b[i] = static_cast<std::uint8_t>(value[i] ^ m.bytes[i]);
    }
}

// A secret native with an array range: handle 0, a range outside the array
// or a length not the block's, 15; a block that is not a secret block, 14;
// otherwise `work(block, value)` with a local for the value, wiped after.
// A Java exception raised by the region copy in `work` makes it 15.
template <class Work>
sultra_status with_secret_range(JNIEnv* env, jlong handle, jbyteArray array, jint offset, jint length, Work&& work) {
    if (handle == 0) return STATUS_BAD_ARGUMENT;
    secret_header* s = secret_of(handle);
    if (s == nullptr) return STATUS_WRONG_CONTEXT;
    if (!sultra_range_ok(env, array, offset, length) || static_cast<std::uint32_t>(length) != s->length)
        return STATUS_BAD_ARGUMENT;
    alignas(16) std::uint8_t value[SULTRA_SECRET_MAX];
    work(s, value);
    sultra_wipe(value, sizeof value);
    return env->ExceptionCheck() ? STATUS_BAD_ARGUMENT : STATUS_OK;
}

}  // namespace

SULTRA_ENGINE_NATIVE(jlong, secretNew)(JNIEnv* env, jclass, jint length) {
    if (length < 1 || length > SULTRA_SECRET_MAX) {
        sultra_throw(env, "java/lang/IllegalArgumentException", "secret length outside 1..64");
        return 0;
    }
    const jlong handle = sultra_new_block(env, secret_block_bytes(length));
    if (handle == 0) return 0;
    auto* s = sultra_pointer<secret_header>(handle);
    s->tag = SULTRA_SECRET_TAG;
    s->length = static_cast<std::uint32_t>(length);
    return handle;  // both shares zero: the secret is zero
}

SULTRA_ENGINE_NATIVE(jint, secretGenerate)(JNIEnv*, jclass, jlong block) {
    if (block == 0) return STATUS_BAD_ARGUMENT;
    secret_header* s = secret_of(block);
    if (s == nullptr) return STATUS_WRONG_CONTEXT;
    alignas(16) std::uint8_t value[SULTRA_SECRET_MAX];
    Random_Secure(nullptr, value, static_cast<std::int32_t>(s->length));
    store_shares(s, value);
    sultra_wipe(value, sizeof value);
    return STATUS_OK;
}

SULTRA_ENGINE_NATIVE(jint, secretSet)(JNIEnv* env, jclass, jlong block, jbyteArray key, jint offset, jint length) {
    return with_secret_range(env, block, key, offset, length, [&](secret_header* s, std::uint8_t* value) {
        env->GetByteArrayRegion(key, offset, length, reinterpret_cast<jbyte*>(value));
        if (!env->ExceptionCheck()) store_shares(s, value);
    });
}

SULTRA_ENGINE_NATIVE(jint, secretGet)(JNIEnv* env, jclass, jlong block, jbyteArray out, jint offset, jint length) {
    return with_secret_range(env, block, out, offset, length, [&](secret_header* s, std::uint8_t* value) {
        std::uint8_t* a = share_a(s);
        std::uint8_t* b = share_b(s);
        for (std::uint32_t i = 0; i < s->length; ++i) value[i] = static_cast<std::uint8_t>(a[i] ^ b[i]);
        env->SetByteArrayRegion(out, offset, length, reinterpret_cast<const jbyte*>(value));
        // Both shares change by the same fresh mask; their XOR stays.
        const mask m;
        for (std::uint32_t i = 0; i < s->length; ++i) {
            a[i] = static_cast<std::uint8_t>(a[i] ^ m.bytes[i]);
            b[i] = static_cast<std::uint8_t>(b[i] ^ m.bytes[i]);
        }
    });
}
