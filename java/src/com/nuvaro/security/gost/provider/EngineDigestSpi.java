package com.nuvaro.security.gost.provider;

import java.nio.ByteBuffer;
import java.security.DigestException;
import java.security.MessageDigestSpi;

/**
 * A {@code MessageDigest} over one {@link DigestEngine}: every entry point
 * under a {@link CallGuard}, so that a call overlapping another on the same
 * object from another thread fails with {@link IllegalStateException};
 * {@link #clone()} copies the native context.
 */
abstract class EngineDigestSpi extends MessageDigestSpi implements Cloneable {

    private final DigestEngine engine;
    private final CallGuard guard = new CallGuard("MessageDigest");
    private final byte[] one = new byte[1];

    EngineDigestSpi(DigestEngine engine) {
        this.engine = engine;
    }

    /** A digest of the same service over {@code copy}. */
    abstract EngineDigestSpi with(DigestEngine copy);

    @Override
    protected final int engineGetDigestLength() {
        return engine.digestLength();
    }

    @Override
    protected final void engineUpdate(byte input) {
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
    protected final void engineUpdate(byte[] input, int offset, int length) {
        guard.enter();
        try {
            engine.update(input, offset, length);
        } finally {
            guard.exit();
        }
    }

    @Override
    protected final void engineUpdate(ByteBuffer input) {
        guard.enter();
        try {
            engine.update(input);
        } finally {
            guard.exit();
        }
    }

    @Override
    protected final byte[] engineDigest() {
        guard.enter();
        try {
            return engine.digest();
        } finally {
            guard.exit();
        }
    }

    @Override
    protected final int engineDigest(byte[] buf, int offset, int len) throws DigestException {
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
    protected final void engineReset() {
        guard.enter();
        try {
            engine.reset();
        } finally {
            guard.exit();
        }
    }

    /** A digest in the same state, with a native context of its own. */
    @Override
    public final Object clone() {
        guard.enter();
        try {
            return with(engine.copy());
        } finally {
            guard.exit();
        }
    }
}
