package com.nuvaro.security.gost.provider;

import java.nio.ByteBuffer;
import java.security.DigestException;
import java.security.MessageDigestSpi;

/**
 * {@code MessageDigest} GOST3411-2012-256 and GOST3411-2012-512: GOST R
 * 34.11-2012 (Streebog, RFC 6986) with the bytes of BouncyCastle and
 * OpenSSL's GOST engine (RFC 6986's examples reversed). The hash carries no
 * key and takes the table path. {@link #clone()} copies the native context.
 * Direct buffers are hashed in place. A call that overlaps another on the
 * same object from another thread fails with {@link IllegalStateException}.
 */
public abstract class GOST3411_2012Digest extends MessageDigestSpi implements Cloneable {

    static {
        NativeLoader.load();
    }

    private final Gost3411_2012Engine engine;
    private final CallGuard guard = new CallGuard("MessageDigest");
    private final byte[] one = new byte[1];

    GOST3411_2012Digest(Gost3411_2012Engine engine) {
        this.engine = engine;
    }

    /** The 256-bit digest. */
    public static final class Digest256 extends GOST3411_2012Digest {
        public Digest256() {
            super(new Gost3411_2012Engine(256));
        }

        private Digest256(Gost3411_2012Engine engine) {
            super(engine);
        }

        @Override
        GOST3411_2012Digest with(Gost3411_2012Engine engine) {
            return new Digest256(engine);
        }
    }

    /** The 512-bit digest. */
    public static final class Digest512 extends GOST3411_2012Digest {
        public Digest512() {
            super(new Gost3411_2012Engine(512));
        }

        private Digest512(Gost3411_2012Engine engine) {
            super(engine);
        }

        @Override
        GOST3411_2012Digest with(Gost3411_2012Engine engine) {
            return new Digest512(engine);
        }
    }

    abstract GOST3411_2012Digest with(Gost3411_2012Engine engine);

    @Override
    protected int engineGetDigestLength() {
        return engine.digestLength();
    }

    @Override
    protected void engineUpdate(byte input) {
        guard.enter();
        try {
            one[0] = input;
            engine.update(one, 0, 1);
            one[0] = 0;
        } finally {
            guard.exit();
        }
    }

    @Override
    protected void engineUpdate(byte[] input, int offset, int length) {
        guard.enter();
        try {
            engine.update(input, offset, length);
        } finally {
            guard.exit();
        }
    }

    @Override
    protected void engineUpdate(ByteBuffer input) {
        guard.enter();
        try {
            engine.update(input);
        } finally {
            guard.exit();
        }
    }

    @Override
    protected byte[] engineDigest() {
        guard.enter();
        try {
            return engine.digest();
        } finally {
            guard.exit();
        }
    }

    @Override
    protected int engineDigest(byte[] buf, int offset, int len) throws DigestException {
        int n = engine.digestLength();
        if (len < n) throw new DigestException("output needs " + n + " bytes, has " + len);
        if (offset < 0 || offset > buf.length - n) throw new DigestException("output range outside the array");
        guard.enter();
        try {
            engine.digest(buf, offset);
        } finally {
            guard.exit();
        }
        return n;
    }

    @Override
    protected void engineReset() {
        guard.enter();
        try {
            engine.reset();
        } finally {
            guard.exit();
        }
    }

    /** A digest in the same state, with a native context of its own. */
    @Override
    public Object clone() {
        guard.enter();
        try {
            return with(engine.copy());
        } finally {
            guard.exit();
        }
    }
}
