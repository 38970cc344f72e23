// Natives of the GOST 28147-89 substitution parameters and of ECB mode.
#include "ecb.h"
#include "gost28147.h"
#include "sultra_jni.h"
#include "sultra_natives.h"

namespace {

// Fixed buffer sizes read from index 0.
constexpr jint PACKED_TABLE_BYTES = 64;
constexpr jint KEY_BYTES = 32;

}  // namespace

SULTRA_NATIVE(jint, sultra_1GOST_128147_1params_1init)(JNIEnv* env, jclass, jlong params, jbyteArray packed) {
    if (!sultra_block_writable<GOST_28147_Params>(params)) return STATUS_WRONG_CONTEXT;
    const sultra_array arrays[] = {sultra_in(packed, PACKED_TABLE_BYTES)};
    return sultra_call(env, arrays, [&](const sultra_pinned<1>& p) {
        return GOST_28147_params_init(sultra_pointer<GOST_28147_Params>(params), p.ptr[0]);
    });
}

SULTRA_NATIVE(jint, sultra_1GOST_128147_1params_1clear)(JNIEnv*, jclass, jlong params) {
    if (!sultra_block_writable<GOST_28147_Params>(params)) return STATUS_WRONG_CONTEXT;
    return GOST_28147_params_clear(sultra_pointer<GOST_28147_Params>(params));
}

SULTRA_NATIVE(jint, sultra_1GOST_128147_1ecb_1init)
(JNIEnv* env, jclass, jlong ctx, jlong params, jlong random, jbyteArray key) {
    if (!sultra_block_fits<GOST_28147_ECB>(ctx)) return STATUS_WRONG_CONTEXT;
    const sultra_array arrays[] = {sultra_secret_in(key, KEY_BYTES)};
    return sultra_call(env, arrays, [&](const sultra_pinned<1>& p) {
        return GOST_28147_ecb_init(sultra_pointer<GOST_28147_ECB>(ctx),
                                   sultra_init_params<GOST_28147_Params>(params, random),
                                   sultra_pointer<Random_State>(random), p.ptr[0]);
    });
}

namespace {

template <class Core>
jint ecb_crypt_native(JNIEnv* env, jbyteArray in, jint in_offset, jbyteArray out, jint out_offset, jint length,
                      Core&& core) {
    const sultra_array arrays[] = {sultra_data_in(in, in_offset, length), sultra_data_out(out, out_offset, length)};
    return sultra_call(env, arrays, [&](const sultra_pinned<2>& p) { return core(p.ptr[0], p.ptr[1], length); });
}

}  // namespace

SULTRA_NATIVE(jint, sultra_1GOST_128147_1ecb_1encrypt)
(JNIEnv* env, jclass, jlong ctx, jbyteArray in, jint in_offset, jbyteArray out, jint out_offset, jint length) {
    if (!sultra_block_fits<GOST_28147_ECB>(ctx)) return STATUS_WRONG_CONTEXT;
    return ecb_crypt_native(env, in, in_offset, out, out_offset, length,
                            [&](const std::uint8_t* i, std::uint8_t* o, jint n) {
                                return GOST_28147_ecb_encrypt(sultra_pointer<GOST_28147_ECB>(ctx), i, o, n);
                            });
}

SULTRA_NATIVE(jint, sultra_1GOST_128147_1ecb_1decrypt)
(JNIEnv* env, jclass, jlong ctx, jbyteArray in, jint in_offset, jbyteArray out, jint out_offset, jint length) {
    if (!sultra_block_fits<GOST_28147_ECB>(ctx)) return STATUS_WRONG_CONTEXT;
    return ecb_crypt_native(env, in, in_offset, out, out_offset, length,
                            [&](const std::uint8_t* i, std::uint8_t* o, jint n) {
                                return GOST_28147_ecb_decrypt(sultra_pointer<GOST_28147_ECB>(ctx), i, o, n);
                            });
}

SULTRA_NATIVE(jint, sultra_1GOST_128147_1ecb_1clear)(JNIEnv*, jclass, jlong ctx) {
    if (!sultra_block_fits<GOST_28147_ECB>(ctx)) return STATUS_WRONG_CONTEXT;
    return GOST_28147_ecb_clear(sultra_pointer<GOST_28147_ECB>(ctx));
}
