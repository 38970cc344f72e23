// Declarations of the natives, for calling them from C++ (the native tests
// and the fuzz driver) through a fake_jni environment.
#pragma once

#include <jni.h>

extern "C" {
JNIEXPORT jlong JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1Random_1State(JNIEnv* env, jclass);
JNIEXPORT jlong JNICALL Java_com_nuvaro_security_gost_SultraC_clone_1Sultra_1Random_1State(JNIEnv* env, jclass,
                                                                                           jlong source);
JNIEXPORT jlong JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_128147_1Params(JNIEnv* env, jclass);
JNIEXPORT jlong JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_128147_1ECB(JNIEnv* env, jclass);
JNIEXPORT jlong JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_128147_1Gamma(JNIEnv* env, jclass);
JNIEXPORT jlong JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_128147_1Gamma_1FB(JNIEnv* env, jclass);
JNIEXPORT jlong JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_128147_1MAC(JNIEnv* env, jclass);
JNIEXPORT jlong JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_1R3411(JNIEnv* env, jclass);
JNIEXPORT jlong JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1EC_1Point(JNIEnv* env, jclass);
JNIEXPORT jlong JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_1R3410_1Params(JNIEnv* env, jclass);
JNIEXPORT jlong JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_1R3410(JNIEnv* env, jclass);
JNIEXPORT jlong JNICALL Java_com_nuvaro_security_gost_SultraC_mem_1alloc(JNIEnv* env, jclass, jint size);
JNIEXPORT void JNICALL Java_com_nuvaro_security_gost_SultraC_mem_1write(JNIEnv* env, jclass, jlong handle, jint offset,
                                                                        jbyteArray source, jint source_offset,
                                                                        jint length);
JNIEXPORT void JNICALL Java_com_nuvaro_security_gost_SultraC_mem_1read(JNIEnv* env, jclass, jlong handle, jint offset,
                                                                       jbyteArray destination, jint destination_offset,
                                                                       jint length);
JNIEXPORT void JNICALL Java_com_nuvaro_security_gost_SultraC_mem_1free(JNIEnv*, jclass, jlong handle);
JNIEXPORT void JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1Random(JNIEnv* env, jclass, jlong state,
                                                                            jbyteArray out);
JNIEXPORT void JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1Random_1Secure(JNIEnv* env, jclass, jlong state,
                                                                                    jbyteArray out);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_128147_1gamma_1init(
    JNIEnv* env, jclass, jlong ctx, jlong params, jlong random, jbyteArray key, jbyteArray synchro);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_128147_1gamma_1crypt(
    JNIEnv* env, jclass, jlong ctx, jbyteArray in, jint in_offset, jbyteArray out, jint out_offset, jint length);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_128147_1gamma_1clear(JNIEnv*, jclass,
                                                                                               jlong ctx);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_128147_1gamma_1fb_1init(
    JNIEnv* env, jclass, jlong ctx, jlong params, jlong random, jbyteArray key, jbyteArray synchro);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_128147_1gamma_1fb_1encrypt(
    JNIEnv* env, jclass, jlong ctx, jbyteArray in, jint in_offset, jbyteArray out, jint out_offset, jint length);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_128147_1gamma_1fb_1decrypt(
    JNIEnv* env, jclass, jlong ctx, jbyteArray in, jint in_offset, jbyteArray out, jint out_offset, jint length);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_128147_1gamma_1fb_1clear(JNIEnv*, jclass,
                                                                                                   jlong ctx);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_128147_1mac_1init(
    JNIEnv* env, jclass, jlong ctx, jlong params, jlong random, jbyteArray key, jbyteArray initial_value);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_128147_1mac_1update(JNIEnv* env, jclass,
                                                                                              jlong ctx,
                                                                                              jbyteArray data,
                                                                                              jint offset, jint length);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_128147_1mac_1final(JNIEnv* env, jclass,
                                                                                             jlong ctx, jbyteArray out);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_128147_1mac_1clear(JNIEnv*, jclass,
                                                                                             jlong ctx);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_128147_1params_1init(JNIEnv* env, jclass,
                                                                                               jlong params,
                                                                                               jbyteArray packed);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_128147_1params_1clear(JNIEnv*, jclass,
                                                                                                jlong params);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_128147_1ecb_1init(JNIEnv* env, jclass,
                                                                                            jlong ctx, jlong params,
                                                                                            jlong random,
                                                                                            jbyteArray key);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_128147_1ecb_1encrypt(
    JNIEnv* env, jclass, jlong ctx, jbyteArray in, jint in_offset, jbyteArray out, jint out_offset, jint length);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_128147_1ecb_1decrypt(
    JNIEnv* env, jclass, jlong ctx, jbyteArray in, jint in_offset, jbyteArray out, jint out_offset, jint length);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_128147_1ecb_1clear(JNIEnv*, jclass,
                                                                                             jlong ctx);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_1R3410_1init(JNIEnv*, jclass, jlong ctx,
                                                                                       jlong params, jlong random);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_1R3410_1gen_1private_1key(JNIEnv*, jclass,
                                                                                                    jlong ctx);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_1R3410_1gen_1public_1key(JNIEnv*, jclass,
                                                                                                   jlong ctx);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_1R3410_1set_1private_1key(JNIEnv* env, jclass,
                                                                                                    jlong ctx,
                                                                                                    jbyteArray key);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_1R3410_1get_1private_1key(JNIEnv* env, jclass,
                                                                                                    jlong ctx,
                                                                                                    jbyteArray key);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_1R3410_1set_1public_1key(JNIEnv* env, jclass,
                                                                                                   jlong ctx,
                                                                                                   jbyteArray x,
                                                                                                   jbyteArray y);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_1R3410_1get_1public_1key(JNIEnv* env, jclass,
                                                                                                   jlong ctx,
                                                                                                   jbyteArray x,
                                                                                                   jbyteArray y);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_1R3410_1sign(JNIEnv* env, jclass, jlong ctx,
                                                                                       jbyteArray digest,
                                                                                       jbyteArray signature);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_1R3410_1verify(JNIEnv* env, jclass, jlong ctx,
                                                                                         jbyteArray digest,
                                                                                         jbyteArray signature);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_1R3410_1clear_1public_1key(JNIEnv*, jclass,
                                                                                                     jlong ctx);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_1R3410_1clear_1private_1key(JNIEnv*, jclass,
                                                                                                      jlong ctx);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_1R3410_1clear(JNIEnv*, jclass, jlong ctx);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_1R3410_1params_1set(
    JNIEnv* env, jclass, jlong params, jbyteArray p, jbyteArray q, jbyteArray a, jbyteArray b, jbyteArray x,
    jbyteArray y);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_1R3410_1params_1get(
    JNIEnv* env, jclass, jlong params, jbyteArray p, jbyteArray q, jbyteArray a, jbyteArray b, jbyteArray x,
    jbyteArray y);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_1R3410_1params_1clear(JNIEnv*, jclass,
                                                                                                jlong params);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_1R3411_1init(JNIEnv* env, jclass, jlong ctx,
                                                                                       jlong params, jlong random,
                                                                                       jbyteArray start);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_1R3411_1update(JNIEnv* env, jclass, jlong ctx,
                                                                                         jbyteArray data, jint offset,
                                                                                         jint length);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_1R3411_1final(JNIEnv* env, jclass, jlong ctx,
                                                                                        jbyteArray digest);
JNIEXPORT jint JNICALL Java_com_nuvaro_security_gost_SultraC_sultra_1GOST_1R3411_1clear(JNIEnv*, jclass, jlong ctx);
}
