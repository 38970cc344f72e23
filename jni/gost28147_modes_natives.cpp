// Natives of the GOST 28147-89 streaming modes: gamma, gamma with feedback
// and the imitation insert. Each hands its arrays to one core call through
// sultra_call; keys travel through wiped locals, never pinned.
#include "gamma.h"
#include "gamma_fb.h"
#include "mac.h"
#include "sultra_jni.h"
#include "sultra_natives.h"

namespace {

constexpr jint KEY_SIZE = 32;
constexpr jint BLOCK_SIZE = 8;  // synchros, initial values, imitation inserts

}  // namespace

// ---- Gamma ----------------------------------------------------------------

SULTRA_NATIVE(jint, sultra_1GOST_128147_1gamma_1init)
(JNIEnv* env, jclass, jlong ctx, jlong params, jlong random, jbyteArray key, jbyteArray synchro) {
    if (!sultra_block_fits<GOST_28147_Gamma>(ctx)) return STATUS_WRONG_CONTEXT;
    const sultra_array arrays[] = {sultra_secret_in(key, KEY_SIZE), sultra_in(synchro, BLOCK_SIZE)};
    return sultra_call(env, arrays, [&](const auto& a) {
        return GOST_28147_gamma_init(sultra_pointer<GOST_28147_Gamma>(ctx),
                                     sultra_init_params<GOST_28147_Params>(params, random),
                                     sultra_pointer<Random_State>(random), a.ptr[0], a.ptr[1]);
    });
}

SULTRA_NATIVE(jint, sultra_1GOST_128147_1gamma_1crypt)
(JNIEnv* env, jclass, jlong ctx, jbyteArray in, jint in_offset, jbyteArray out, jint out_offset, jint length) {
    if (!sultra_block_fits<GOST_28147_Gamma>(ctx)) return STATUS_WRONG_CONTEXT;
    const sultra_array arrays[] = {sultra_data_in(in, in_offset, length), sultra_data_out(out, out_offset, length)};
    return sultra_call(env, arrays, [&](const auto& a) {
        return GOST_28147_gamma_crypt(sultra_pointer<GOST_28147_Gamma>(ctx), a.ptr[0], a.ptr[1], length);
    });
}

SULTRA_NATIVE(jint, sultra_1GOST_128147_1gamma_1clear)(JNIEnv*, jclass, jlong ctx) {
    if (!sultra_block_fits<GOST_28147_Gamma>(ctx)) return STATUS_WRONG_CONTEXT;
    return GOST_28147_gamma_clear(sultra_pointer<GOST_28147_Gamma>(ctx));
}

// ---- Gamma with feedback --------------------------------------------------

SULTRA_NATIVE(jint, sultra_1GOST_128147_1gamma_1fb_1init)
(JNIEnv* env, jclass, jlong ctx, jlong params, jlong random, jbyteArray key, jbyteArray synchro) {
    if (!sultra_block_fits<GOST_28147_Gamma_FB>(ctx)) return STATUS_WRONG_CONTEXT;
    const sultra_array arrays[] = {sultra_secret_in(key, KEY_SIZE), sultra_in(synchro, BLOCK_SIZE)};
    return sultra_call(env, arrays, [&](const auto& a) {
        return GOST_28147_gamma_fb_init(sultra_pointer<GOST_28147_Gamma_FB>(ctx),
                                        sultra_init_params<GOST_28147_Params>(params, random),
                                        sultra_pointer<Random_State>(random), a.ptr[0], a.ptr[1]);
    });
}

SULTRA_NATIVE(jint, sultra_1GOST_128147_1gamma_1fb_1encrypt)
(JNIEnv* env, jclass, jlong ctx, jbyteArray in, jint in_offset, jbyteArray out, jint out_offset, jint length) {
    if (!sultra_block_fits<GOST_28147_Gamma_FB>(ctx)) return STATUS_WRONG_CONTEXT;
    const sultra_array arrays[] = {sultra_data_in(in, in_offset, length), sultra_data_out(out, out_offset, length)};
    return sultra_call(env, arrays, [&](const auto& a) {
        return GOST_28147_gamma_fb_encrypt(sultra_pointer<GOST_28147_Gamma_FB>(ctx), a.ptr[0], a.ptr[1], length);
    });
}

SULTRA_NATIVE(jint, sultra_1GOST_128147_1gamma_1fb_1decrypt)
(JNIEnv* env, jclass, jlong ctx, jbyteArray in, jint in_offset, jbyteArray out, jint out_offset, jint length) {
    if (!sultra_block_fits<GOST_28147_Gamma_FB>(ctx)) return STATUS_WRONG_CONTEXT;
    const sultra_array arrays[] = {sultra_data_in(in, in_offset, length), sultra_data_out(out, out_offset, length)};
    return sultra_call(env, arrays, [&](const auto& a) {
        return GOST_28147_gamma_fb_decrypt(sultra_pointer<GOST_28147_Gamma_FB>(ctx), a.ptr[0], a.ptr[1], length);
    });
}

SULTRA_NATIVE(jint, sultra_1GOST_128147_1gamma_1fb_1clear)(JNIEnv*, jclass, jlong ctx) {
    if (!sultra_block_fits<GOST_28147_Gamma_FB>(ctx)) return STATUS_WRONG_CONTEXT;
    return GOST_28147_gamma_fb_clear(sultra_pointer<GOST_28147_Gamma_FB>(ctx));
}

// ---- Imitation insert -------------------------------------------------------

SULTRA_NATIVE(jint, sultra_1GOST_128147_1mac_1init)
(JNIEnv* env, jclass, jlong ctx, jlong params, jlong random, jbyteArray key, jbyteArray initial_value) {
    if (!sultra_block_fits<GOST_28147_MAC>(ctx)) return STATUS_WRONG_CONTEXT;
    const sultra_array arrays[] = {sultra_secret_in(key, KEY_SIZE), sultra_in(initial_value, BLOCK_SIZE)};
    return sultra_call(env, arrays, [&](const auto& a) {
        return GOST_28147_mac_init(sultra_pointer<GOST_28147_MAC>(ctx),
                                   sultra_init_params<GOST_28147_Params>(params, random),
                                   sultra_pointer<Random_State>(random), a.ptr[0], a.ptr[1]);
    });
}

SULTRA_NATIVE(jint, sultra_1GOST_128147_1mac_1update)
(JNIEnv* env, jclass, jlong ctx, jbyteArray data, jint offset, jint length) {
    if (!sultra_block_fits<GOST_28147_MAC>(ctx)) return STATUS_WRONG_CONTEXT;
    const sultra_array arrays[] = {sultra_data_in(data, offset, length)};
    return sultra_call(env, arrays, [&](const auto& a) {
        return GOST_28147_mac_update(sultra_pointer<GOST_28147_MAC>(ctx), a.ptr[0], length);
    });
}

SULTRA_NATIVE(jint, sultra_1GOST_128147_1mac_1final)(JNIEnv* env, jclass, jlong ctx, jbyteArray out) {
    if (!sultra_block_fits<GOST_28147_MAC>(ctx)) return STATUS_WRONG_CONTEXT;
    const sultra_array arrays[] = {sultra_out(out, BLOCK_SIZE)};
    return sultra_call(env, arrays, [&](const auto& a) {
        return GOST_28147_mac_final(sultra_pointer<GOST_28147_MAC>(ctx), a.ptr[0]);
    });
}

SULTRA_NATIVE(jint, sultra_1GOST_128147_1mac_1clear)(JNIEnv*, jclass, jlong ctx) {
    if (!sultra_block_fits<GOST_28147_MAC>(ctx)) return STATUS_WRONG_CONTEXT;
    return GOST_28147_mac_clear(sultra_pointer<GOST_28147_MAC>(ctx));
}
