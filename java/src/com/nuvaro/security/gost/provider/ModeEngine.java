package com.nuvaro.security.gost.provider;

import java.nio.ByteBuffer;

/**
 * A keyed cipher mode as {@link BufferedCipherSpi} drives it: one native
 * context, initialised by its engine's own {@code init}, transforming ranges
 * in its direction.
 */
interface ModeEngine extends AutoCloseable {

    /**
     * Transforms {@code len} bytes of {@code in} from {@code inOff} into
     * {@code out} from {@code outOff}; the ranges are identical or disjoint,
     * and lie inside their arrays. Block modes take whole blocks only.
     */
    void crypt(byte[] in, int inOff, int len, byte[] out, int outOff);

    /**
     * The same between direct buffers, at absolute indices, in place. False,
     * with nothing done, when the ranges share memory without being the same.
     */
    boolean crypt(ByteBuffer in, int inIndex, ByteBuffer out, int outIndex, int len);

    /** Back to the running state right after init. */
    void restart();

    /** Wipes and releases the context; refused with IllegalStateException while a native uses it. */
    @Override
    void close();
}
