package com.nuvaro.security.gost.provider;

/**
 * {@code MessageDigest} GOST3411-2012-256 and GOST3411-2012-512: GOST R
 * 34.11-2012 (Streebog, RFC 6986) with the bytes of BouncyCastle and
 * OpenSSL's GOST engine (RFC 6986's examples reversed). The hash carries no
 * key and takes the table path. {@link #clone()} copies the native context.
 * Direct buffers are hashed in place. A call that overlaps another on the
 * same object from another thread fails with {@link IllegalStateException}.
 */
public abstract class GOST3411_2012Digest extends EngineDigestSpi {

    static {
        NativeLoader.load();
    }

    GOST3411_2012Digest(DigestEngine engine) {
        super(engine);
    }

    /** The 256-bit digest. */
    public static final class Digest256 extends GOST3411_2012Digest {
        public Digest256() {
            super(new Gost3411_2012Engine(256));
        }

        private Digest256(DigestEngine engine) {
            super(engine);
        }

        @Override
        EngineDigestSpi with(DigestEngine engine) {
            return new Digest256(engine);
        }
    }

    /** The 512-bit digest. */
    public static final class Digest512 extends GOST3411_2012Digest {
        public Digest512() {
            super(new Gost3411_2012Engine(512));
        }

        private Digest512(DigestEngine engine) {
            super(engine);
        }

        @Override
        EngineDigestSpi with(DigestEngine engine) {
            return new Digest512(engine);
        }
    }
}
