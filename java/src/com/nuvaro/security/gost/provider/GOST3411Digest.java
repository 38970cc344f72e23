package com.nuvaro.security.gost.provider;

/**
 * {@code MessageDigest} GOST3411: GOST R 34.11-94 with the D-A (CryptoPro)
 * substitution set and a zero starting value, as BouncyCastle's GOST3411 and
 * OpenSSL's md_gost94 compute it. The 32-byte digest is the natives' output
 * as it comes (least significant byte first, BouncyCastle's order).
 *
 * <p>The empty message hashes with three compressions and so differs from
 * BouncyCastle; every non-empty message gives BouncyCastle's bytes.
 * {@link #clone()} copies the native context. Direct buffers are hashed in
 * place. A call that overlaps another on the same object from another
 * thread fails with {@link IllegalStateException}.
 */
public final class GOST3411Digest extends EngineDigestSpi {

    static {
        NativeLoader.load();
    }

    public GOST3411Digest() {
        this(new Gost3411Engine());
    }

    private GOST3411Digest(DigestEngine engine) {
        super(engine);
    }

    @Override
    EngineDigestSpi with(DigestEngine copy) {
        return new GOST3411Digest(copy);
    }
}
