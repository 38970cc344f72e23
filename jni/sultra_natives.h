// The library's natives, each listed once: X(return type, JNI short name,
// parameter list). The files that define them include this header, so a
// definition that differs from its entry does not compile; the tests and
// the fuzz targets call them through the same declarations.
#pragma once

#include <jni.h>

// The parameters of the engine's data natives: a transform of a range into
// a range of the same length, and an update, each for arrays and for
// direct buffers. The definitions use them too.
#define SULTRA_RANGE_TRANSFORM \
    (JNIEnv * env, jclass, jlong ctx, jbyteArray in, jint in_offset, jbyteArray out, jint out_offset, jint length)
#define SULTRA_DIRECT_TRANSFORM \
    (JNIEnv * env, jclass, jlong ctx, jobject in, jint in_index, jobject out, jint out_index, jint length)
#define SULTRA_RANGE_UPDATE (JNIEnv * env, jclass, jlong ctx, jbyteArray data, jint offset, jint length)
#define SULTRA_DIRECT_UPDATE (JNIEnv * env, jclass, jlong ctx, jobject data, jint index, jint length)

// com.nuvaro.security.gost.provider.NativeEngine
#define SULTRA_ENGINE_NATIVES(X)                                                                  \
    X(jint, ecbEncrypt, SULTRA_RANGE_TRANSFORM)                                                   \
    X(jint, ecbDecrypt, SULTRA_RANGE_TRANSFORM)                                                   \
    X(jint, gammaCrypt, SULTRA_RANGE_TRANSFORM)                                                   \
    X(jint, feedbackEncrypt, SULTRA_RANGE_TRANSFORM)                                              \
    X(jint, feedbackDecrypt, SULTRA_RANGE_TRANSFORM)                                              \
    X(jint, macUpdate, SULTRA_RANGE_UPDATE)                                                       \
    X(jint, ecbEncryptDirect, SULTRA_DIRECT_TRANSFORM)                                            \
    X(jint, ecbDecryptDirect, SULTRA_DIRECT_TRANSFORM)                                            \
    X(jint, gammaCryptDirect, SULTRA_DIRECT_TRANSFORM)                                            \
    X(jint, feedbackEncryptDirect, SULTRA_DIRECT_TRANSFORM)                                       \
    X(jint, feedbackDecryptDirect, SULTRA_DIRECT_TRANSFORM)                                       \
    X(jint, macUpdateDirect, SULTRA_DIRECT_UPDATE)                                                \
    X(jint, gost3411Update, SULTRA_RANGE_UPDATE)                                                  \
    X(jint, gost3411UpdateDirect, SULTRA_DIRECT_UPDATE)                                           \
    X(jlong, secretNew, (JNIEnv*, jclass, jint length))                                           \
    X(jint, secretGenerate, (JNIEnv*, jclass, jlong block))                                       \
    X(jint, secretSet, (JNIEnv*, jclass, jlong block, jbyteArray key, jint offset, jint length))  \
    X(jint, secretGet, (JNIEnv*, jclass, jlong block, jbyteArray out, jint offset, jint length))

#define SULTRA_DECLARE_ENGINE_NATIVE(ret, name, params) \
    extern "C" JNIEXPORT ret JNICALL Java_com_nuvaro_security_gost_provider_NativeEngine_##name params;
SULTRA_ENGINE_NATIVES(SULTRA_DECLARE_ENGINE_NATIVE)
#undef SULTRA_DECLARE_ENGINE_NATIVE

#define SULTRA_COUNT_NATIVE(ret, name, params) +1
inline constexpr int SULTRA_ENGINE_NATIVE_COUNT = 0 SULTRA_ENGINE_NATIVES(SULTRA_COUNT_NATIVE);
