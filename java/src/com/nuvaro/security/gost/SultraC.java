package com.nuvaro.security.gost;

/**
 * The natives of the kelvadsultra library: GOST 28147-89, GOST R 34.11-94,
 * GOST R 34.10-2001 and the library's random generator.
 *
 * <p>Every piece of state lives in a native context, created zero-filled by
 * a constructor native, referred to by its {@code long} handle, initialised,
 * used, cleared (which wipes keys) and released with {@link #mem_free}.
 * Operations return a status code ({@link #STATUS_OK} on success); only a
 * failed allocation raises an exception. A handle of 0 given as a
 * parameters or {@code Random_State} handle selects the built-in default.
 *
 * <p>The library is loaded by this class's initialiser, once per class
 * loader, as {@link NativeLibrary} describes: from the absolute path in the
 * system property {@value #LIBRARY_PATH_PROPERTY} when it is set, else a
 * copy already loaded into this class loader, else the copy the jar carries
 * for this platform, else {@code System.loadLibrary("kelvadsultra")} from
 * {@code java.library.path}. Before any native is used, a few known answers
 * of the standards' examples check the loaded file through these natives: a
 * file that is not a kelvadsultra library, or whose answers differ, is
 * refused with an {@link UnsatisfiedLinkError} that names it and says why.
 */
public final class SultraC {

    /** System property naming the absolute path of libkelvadsultra.so. */
    public static final String LIBRARY_PATH_PROPERTY = "kelvadsultra.library";

    public static final int STATUS_OK = 0;
    public static final int STATUS_ALREADY_INITIALIZED = 1;
    public static final int STATUS_NOT_INITIALIZED = 2;
    public static final int STATUS_KEY_ABSENT = 3;
    public static final int STATUS_KEY_PRESENT = 4;
    public static final int STATUS_SIGNATURE_MISMATCH = 5;
    public static final int STATUS_SIGNATURE_R_ZERO = 6;
    public static final int STATUS_SIGNATURE_S_ZERO = 7;
    public static final int STATUS_SIGNATURE_R_RANGE = 8;
    public static final int STATUS_SIGNATURE_S_RANGE = 9;
    public static final int STATUS_WRONG_CONTEXT = 14;
    public static final int STATUS_BAD_ARGUMENT = 15;

    static {
        NativeLibrary.loadForSultraC();
    }

    private SultraC() {}

    // ---- Constructors and raw memory ------------------------------------

    public static native long sultra_Random_State();
    public static native long clone_Sultra_Random_State(long source);
    public static native long sultra_GOST_28147_Params();
    public static native long sultra_GOST_28147_ECB();
    public static native long sultra_GOST_28147_Gamma();
    public static native long sultra_GOST_28147_Gamma_FB();
    public static native long sultra_GOST_28147_MAC();
    public static native long sultra_GOST_R3411();
    public static native long sultra_EC_Point();
    public static native long sultra_GOST_R3410_Params();
    public static native long sultra_GOST_R3410();

    public static native long mem_alloc(int size);
    public static native void mem_write(long block, int blockOffset, byte[] source, int sourceOffset, int length);
    public static native void mem_read(long block, int blockOffset, byte[] destination, int destinationOffset, int length);
    public static native void mem_free(long block);

    // ---- Random output --------------------------------------------------

    public static native void sultra_Random(long random, byte[] out);
    public static native void sultra_Random_Secure(long random, byte[] out);

    // ---- GOST 28147-89 ----------------------------------------------------

    public static native int sultra_GOST_28147_params_init(long params, byte[] packedSbox);
    public static native int sultra_GOST_28147_params_clear(long params);

    public static native int sultra_GOST_28147_ecb_init(long ctx, long params, long random, byte[] key);
    public static native int sultra_GOST_28147_ecb_encrypt(long ctx, byte[] in, int inOffset, byte[] out, int outOffset, int length);
    public static native int sultra_GOST_28147_ecb_decrypt(long ctx, byte[] in, int inOffset, byte[] out, int outOffset, int length);
    public static native int sultra_GOST_28147_ecb_clear(long ctx);

    public static native int sultra_GOST_28147_gamma_init(long ctx, long params, long random, byte[] key, byte[] synchro);
    public static native int sultra_GOST_28147_gamma_crypt(long ctx, byte[] in, int inOffset, byte[] out, int outOffset, int length);
    public static native int sultra_GOST_28147_gamma_clear(long ctx);

    public static native int sultra_GOST_28147_gamma_fb_init(long ctx, long params, long random, byte[] key, byte[] synchro);
    public static native int sultra_GOST_28147_gamma_fb_encrypt(long ctx, byte[] in, int inOffset, byte[] out, int outOffset, int length);
    public static native int sultra_GOST_28147_gamma_fb_decrypt(long ctx, byte[] in, int inOffset, byte[] out, int outOffset, int length);
    public static native int sultra_GOST_28147_gamma_fb_clear(long ctx);

    public static native int sultra_GOST_28147_mac_init(long ctx, long params, long random, byte[] key, byte[] initialValue);
    public static native int sultra_GOST_28147_mac_update(long ctx, byte[] data, int offset, int length);
    public static native int sultra_GOST_28147_mac_final(long ctx, byte[] out);
    public static native int sultra_GOST_28147_mac_clear(long ctx);

    // ---- GOST R 34.11-94 ----------------------------------------------------

    public static native int sultra_GOST_R3411_init(long ctx, long params, long random, byte[] start);
    public static native int sultra_GOST_R3411_update(long ctx, byte[] data, int offset, int length);
    public static native int sultra_GOST_R3411_final(long ctx, byte[] digest);
    public static native int sultra_GOST_R3411_clear(long ctx);

    // ---- GOST R 34.10-2001 --------------------------------------------------

    public static native int sultra_GOST_R3410_params_set(long params, byte[] p, byte[] q, byte[] a, byte[] b, byte[] x, byte[] y);
    public static native int sultra_GOST_R3410_params_get(long params, byte[] p, byte[] q, byte[] a, byte[] b, byte[] x, byte[] y);
    public static native int sultra_GOST_R3410_params_clear(long params);

    public static native int sultra_GOST_R3410_init(long ctx, long params, long random);
    public static native int sultra_GOST_R3410_gen_private_key(long ctx);
    public static native int sultra_GOST_R3410_gen_public_key(long ctx);
    public static native int sultra_GOST_R3410_set_private_key(long ctx, byte[] key);
    public static native int sultra_GOST_R3410_set_public_key(long ctx, byte[] x, byte[] y);
    public static native int sultra_GOST_R3410_get_private_key(long ctx, byte[] key);
    public static native int sultra_GOST_R3410_get_public_key(long ctx, byte[] x, byte[] y);
    public static native int sultra_GOST_R3410_sign(long ctx, byte[] digest, byte[] signature);
    public static native int sultra_GOST_R3410_verify(long ctx, byte[] digest, byte[] signature);
    public static native int sultra_GOST_R3410_clear_public_key(long ctx);
    public static native int sultra_GOST_R3410_clear_private_key(long ctx);
    public static native int sultra_GOST_R3410_clear(long ctx);
}
