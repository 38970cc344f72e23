// Curve parameter natives: set, get and clear a GOST_R3410_Params context.
// Every number is a 32-byte big-endian array read or written from index 0;
// a shorter array is refused with 15 before the core is called. The
// built-in default curve is read like any context and never set or cleared
// through its handle (14).
#include "params.h"
#include "sultra_jni.h"
#include "sultra_natives.h"

namespace {
inline constexpr jint NUMBER = 32;
}

SULTRA_NATIVE(jint, sultra_1GOST_1R3410_1params_1set)
(JNIEnv* env, jclass, jlong params, jbyteArray p, jbyteArray q, jbyteArray a, jbyteArray b, jbyteArray x,
 jbyteArray y) {
    if (!sultra_block_writable<GOST_R3410_Params>(params)) return STATUS_WRONG_CONTEXT;
    const sultra_array arrays[] = {sultra_in(p, NUMBER), sultra_in(q, NUMBER), sultra_in(a, NUMBER),
                                   sultra_in(b, NUMBER), sultra_in(x, NUMBER), sultra_in(y, NUMBER)};
    return sultra_call(env, arrays, [&](const sultra_pinned<6>& v) {
        return GOST_R3410_params_set(sultra_pointer<GOST_R3410_Params>(params), v.ptr[0], v.ptr[1], v.ptr[2], v.ptr[3],
                                     v.ptr[4], v.ptr[5]);
    });
}

SULTRA_NATIVE(jint, sultra_1GOST_1R3410_1params_1get)
(JNIEnv* env, jclass, jlong params, jbyteArray p, jbyteArray q, jbyteArray a, jbyteArray b, jbyteArray x,
 jbyteArray y) {
    if (!sultra_block_fits<GOST_R3410_Params>(params)) return STATUS_WRONG_CONTEXT;
    // Null arrays reach the core as absent optional outputs.
    const sultra_array arrays[] = {sultra_out(p, NUMBER), sultra_out(q, NUMBER), sultra_out(a, NUMBER),
                                   sultra_out(b, NUMBER), sultra_out(x, NUMBER), sultra_out(y, NUMBER)};
    return sultra_call(env, arrays, [&](const sultra_pinned<6>& v) {
        return GOST_R3410_params_get(sultra_pointer<const GOST_R3410_Params>(params), v.ptr[0], v.ptr[1], v.ptr[2],
                                     v.ptr[3], v.ptr[4], v.ptr[5]);
    });
}

SULTRA_NATIVE(jint, sultra_1GOST_1R3410_1params_1clear)(JNIEnv*, jclass, jlong params) {
    if (!sultra_block_writable<GOST_R3410_Params>(params)) return STATUS_WRONG_CONTEXT;
    return GOST_R3410_params_clear(sultra_pointer<GOST_R3410_Params>(params));
}
