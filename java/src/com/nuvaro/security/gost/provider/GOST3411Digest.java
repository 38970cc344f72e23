package com.nuvaro.security.gost.provider;

import java.nio.ByteBuffer;
import java.security.DigestException;
import java.security.MessageDigestSpi;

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
public final class GOST3411Digest extends MessageDigestSpi implements Cloneable {

    static {
        NativeLoader.load();
    }

    static final int DIGEST_LENGTH = Gost3411Engine.DIGEST_BYTES;

    private final Gost3411Engine engine;
    private final CallGuard guard = new CallGuard("MessageDigest");
    private final byte[] one = new byte[1];

    public GOST3411Digest() {
        this(new Gost3411Engine());
    }

    private GOST3411Digest(Gost3411Engine engine) {
        this.engine = engine;
    }

    @Override
    protected int engineGetDigestLength() {
        return DIGEST_LENGTH;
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
        if (len < DIGEST_LENGTH) throw new DigestException("output needs " + DIGEST_LENGTH + " bytes, has " + len);
        if (offset < 0 || offset > buf.length - DIGEST_LENGTH) throw new DigestException("output range outside the array");
        guard.enter();
        try {
            engine.digest(buf, offset);
        } finally {
            guard.exit();
        }
        return DIGEST_LENGTH;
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
            return new GOST3411Digest(engine.copy());
        } finally {
            guard.exit();
        }
    }
}
