// Key-pair, signing and verification natives. Private keys in and out pass
// through wiped locals (never pinned); every other array is pinned, written
// back only where the operation writes it.
#include "keys.h"
#include "sign.h"
#include "sultra_jni.h"
#include "sultra_natives.h"

namespace {

constexpr jint NUMBER = 32;     // coordinates, private keys, digests
constexpr jint SIGNATURE = 64;  // r || s

GOST_R3410* context(jlong handle) noexcept {
    return sultra_pointer<GOST_R3410>(handle);
}

}  // namespace

SULTRA_NATIVE(jint, sultra_1GOST_1R3410_1init)(JNIEnv*, jclass, jlong ctx, jlong params, jlong random) {
    if (!sultra_block_fits<GOST_R3410>(ctx)) return STATUS_WRONG_CONTEXT;
    return GOST_R3410_init(context(ctx), sultra_init_params<GOST_R3410_Params>(params, random),
                           sultra_pointer<Random_State>(random));
}

SULTRA_NATIVE(jint, sultra_1GOST_1R3410_1gen_1private_1key)(JNIEnv*, jclass, jlong ctx) {
    if (!sultra_block_fits<GOST_R3410>(ctx)) return STATUS_WRONG_CONTEXT;
    return GOST_R3410_gen_private_key(context(ctx));
}

SULTRA_NATIVE(jint, sultra_1GOST_1R3410_1gen_1public_1key)(JNIEnv*, jclass, jlong ctx) {
    if (!sultra_block_fits<GOST_R3410>(ctx)) return STATUS_WRONG_CONTEXT;
    return GOST_R3410_gen_public_key(context(ctx));
}

SULTRA_NATIVE(jint, sultra_1GOST_1R3410_1set_1private_1key)(JNIEnv* env, jclass, jlong ctx, jbyteArray key) {
    if (!sultra_block_fits<GOST_R3410>(ctx)) return STATUS_WRONG_CONTEXT;
    const sultra_array arrays[] = {sultra_secret_in(key, NUMBER)};
    return sultra_call(env, arrays, [&](auto& a) { return GOST_R3410_set_private_key(context(ctx), a.ptr[0]); });
}

SULTRA_NATIVE(jint, sultra_1GOST_1R3410_1get_1private_1key)(JNIEnv* env, jclass, jlong ctx, jbyteArray key) {
    if (!sultra_block_fits<GOST_R3410>(ctx)) return STATUS_WRONG_CONTEXT;
    const sultra_array arrays[] = {sultra_secret_out(key, NUMBER)};
    return sultra_call(env, arrays, [&](auto& a) { return GOST_R3410_get_private_key(context(ctx), a.ptr[0]); });
}

SULTRA_NATIVE(jint, sultra_1GOST_1R3410_1set_1public_1key)
(JNIEnv* env, jclass, jlong ctx, jbyteArray x, jbyteArray y) {
    if (!sultra_block_fits<GOST_R3410>(ctx)) return STATUS_WRONG_CONTEXT;
    const sultra_array arrays[] = {sultra_in(x, NUMBER), sultra_in(y, NUMBER)};
    return sultra_call(env, arrays,
                       [&](auto& a) { return GOST_R3410_set_public_key(context(ctx), a.ptr[0], a.ptr[1]); });
}

SULTRA_NATIVE(jint, sultra_1GOST_1R3410_1get_1public_1key)
(JNIEnv* env, jclass, jlong ctx, jbyteArray x, jbyteArray y) {
    if (!sultra_block_fits<GOST_R3410>(ctx)) return STATUS_WRONG_CONTEXT;
    const sultra_array arrays[] = {sultra_out(x, NUMBER), sultra_out(y, NUMBER)};
    return sultra_call(env, arrays,
                       [&](auto& a) { return GOST_R3410_get_public_key(context(ctx), a.ptr[0], a.ptr[1]); });
}

SULTRA_NATIVE(jint, sultra_1GOST_1R3410_1sign)
(JNIEnv* env, jclass, jlong ctx, jbyteArray digest, jbyteArray signature) {
    if (!sultra_block_fits<GOST_R3410>(ctx)) return STATUS_WRONG_CONTEXT;
    const sultra_array arrays[] = {sultra_in(digest, NUMBER), sultra_out(signature, SIGNATURE)};
    return sultra_call(env, arrays, [&](auto& a) { return GOST_R3410_sign(context(ctx), a.ptr[0], a.ptr[1]); });
}

SULTRA_NATIVE(jint, sultra_1GOST_1R3410_1verify)
(JNIEnv* env, jclass, jlong ctx, jbyteArray digest, jbyteArray signature) {
    if (!sultra_block_fits<GOST_R3410>(ctx)) return STATUS_WRONG_CONTEXT;
    const sultra_array arrays[] = {sultra_in(digest, NUMBER), sultra_in(signature, SIGNATURE)};
    return sultra_call(env, arrays, [&](auto& a) { return GOST_R3410_verify(context(ctx), a.ptr[0], a.ptr[1]); });
}

SULTRA_NATIVE(jint, sultra_1GOST_1R3410_1clear_1public_1key)(JNIEnv*, jclass, jlong ctx) {
    if (!sultra_block_fits<GOST_R3410>(ctx)) return STATUS_WRONG_CONTEXT;
    return GOST_R3410_clear_public_key(context(ctx));
}

SULTRA_NATIVE(jint, sultra_1GOST_1R3410_1clear_1private_1key)(JNIEnv*, jclass, jlong ctx) {
    if (!sultra_block_fits<GOST_R3410>(ctx)) return STATUS_WRONG_CONTEXT;
    return GOST_R3410_clear_private_key(context(ctx));
}

SULTRA_NATIVE(jint, sultra_1GOST_1R3410_1clear)(JNIEnv*, jclass, jlong ctx) {
    if (!sultra_block_fits<GOST_R3410>(ctx)) return STATUS_WRONG_CONTEXT;
    return GOST_R3410_clear(context(ctx));
}
