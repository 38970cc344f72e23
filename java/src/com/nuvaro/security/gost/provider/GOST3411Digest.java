package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.lang.ref.Reference;
import java.nio.ByteBuffer;
import java.security.InvalidAlgorithmParameterException;
import java.security.MessageDigestSpi;
import java.security.ProviderException;
import java.util.Arrays;

/**
 * {@code MessageDigest} GOST3411: GOST R 34.11-94 with the D-A (CryptoPro)
 * substitution set and a zero starting value, as BouncyCastle's GOST3411 and
 * OpenSSL's md_gost94 compute it. The 32-byte digest is the natives' output
 * as it comes (least significant byte first, BouncyCastle's order).
 *
 * <p>The empty message hashes with three compressions and so differs from
 * BouncyCastle; every non-empty message gives BouncyCastle's bytes.
 * {@link #clone()} copies the native context.
 */
public final class GOST3411Digest extends MessageDigestSpi implements Cloneable {

    static {
        NativeLoader.load();
    }

    static final int DIGEST_LENGTH = 32;

    /** Bytes of a native GOST_R3411 context; checked against the natives by the tests. */
    static final int CONTEXT_BYTES = 160;

    /** Largest piece of a direct buffer copied into the heap at a time. */
    private static final int CHUNK = 8192;

    private final long params;
    private final NativeContext context;
    private final byte[] one = new byte[1];

    public GOST3411Digest() {
        this(defaultParams());
        start();
    }

    private GOST3411Digest(long params) {
        this.params = params;
        this.context = new NativeContext(SultraC.sultra_GOST_R3411(), SultraC::sultra_GOST_R3411_clear);
    }

    private static long defaultParams() {
        try {
            return SubstitutionSets.params("D-A");
        } catch (InvalidAlgorithmParameterException e) {
            throw new ProviderException("the built-in D-A substitution set is missing", e);
        }
    }

    private void start() {
        try {
            NativeContext.check(SultraC.sultra_GOST_R3411_init(context.handle(), params, 0, null), "GOST3411 init");
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    @Override
    protected int engineGetDigestLength() {
        return DIGEST_LENGTH;
    }

    @Override
    protected void engineUpdate(byte input) {
        one[0] = input;
        engineUpdate(one, 0, 1);
        one[0] = 0;
    }

    @Override
    protected void engineUpdate(byte[] input, int offset, int length) {
        // MessageDigest has checked the range already; the native checks again.
        try {
            NativeContext.check(SultraC.sultra_GOST_R3411_update(context.handle(), input, offset, length),
                    "GOST3411 update");
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    @Override
    protected void engineUpdate(ByteBuffer input) {
        if (input.hasArray()) {
            int position = input.position();
            int length = input.remaining();
            engineUpdate(input.array(), input.arrayOffset() + position, length);
            input.position(position + length);
            return;
        }
        // A direct or read-only buffer: copied through a heap chunk that is wiped afterwards.
        byte[] chunk = new byte[Math.min(CHUNK, input.remaining())];
        try {
            while (input.hasRemaining()) {
                int n = Math.min(chunk.length, input.remaining());
                input.get(chunk, 0, n);
                engineUpdate(chunk, 0, n);
            }
        } finally {
            Arrays.fill(chunk, (byte) 0);
        }
    }

    @Override
    protected byte[] engineDigest() {
        byte[] digest = new byte[DIGEST_LENGTH];
        try {
            NativeContext.check(SultraC.sultra_GOST_R3411_final(context.handle(), digest), "GOST3411 final");
        } finally {
            Reference.reachabilityFence(this);
        }
        engineReset();
        return digest;
    }

    @Override
    protected void engineReset() {
        try {
            NativeContext.check(SultraC.sultra_GOST_R3411_clear(context.handle()), "GOST3411 clear");
        } finally {
            Reference.reachabilityFence(this);
        }
        start();
    }

    /**
     * A digest in the same state: a fresh native context written with this
     * context's bytes. The parameters reference inside stays valid, as the
     * shared substitution sets live for the whole process.
     */
    @Override
    public Object clone() {
        GOST3411Digest copy = new GOST3411Digest(params);
        byte[] state = new byte[CONTEXT_BYTES];
        try {
            SultraC.mem_read(context.handle(), 0, state, 0, CONTEXT_BYTES);
            SultraC.mem_write(copy.context.handle(), 0, state, 0, CONTEXT_BYTES);
        } finally {
            Arrays.fill(state, (byte) 0);
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(copy);
        }
        return copy;
    }
}
