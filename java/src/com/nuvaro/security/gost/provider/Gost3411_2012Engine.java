package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.nio.ByteBuffer;
import java.util.Arrays;
import java.util.Objects;

/**
 * GOST R 34.11-2012 (Streebog) with a 256- or 512-bit digest over one native
 * context. Input and digest bytes are in RFC 6986's examples reversed, the
 * order of BouncyCastle and OpenSSL's GOST engine: the message's first byte
 * is the standard's least significant one, and so is the digest's.
 */
final class Gost3411_2012Engine implements AutoCloseable, DigestEngine {


    private final NativeContext ctx = NativeContext.allocate(NativeEngine::streebogContext,
            NativeEngine::streebogClear, NativeLayout.GOST_R3411_2012_BYTES);
    private final int bits;

    /** A new hash with a {@code bits}-bit digest (256 or 512), ready for the first byte. */
    Gost3411_2012Engine(int bits) {
        this(bits, true);
    }

    private Gost3411_2012Engine(int bits, boolean start) {
        if (bits != 256 && bits != 512) throw new IllegalArgumentException("Streebog digest size is 256 or 512 bits");
        this.bits = bits;
        if (start) {
            long h = ctx.enter();
            try {
                start(h);
            } finally {
                ctx.exit();
            }
        }
    }

    private void start(long h) {
        Status.check(NativeEngine.streebogInit(h, bits), "GOST3411-2012 init");
    }

    @Override
    public int digestLength() {
        return bits / 8;
    }

    /** Hashes {@code len} bytes of {@code data} from {@code off}. */
    @Override
    public void update(byte[] data, int off, int len) {
        Objects.checkFromIndexSize(off, len, data.length);
        if (len == 0) return;
        int status;
        long h = ctx.enter();
        try {
            status = NativeEngine.streebogUpdate(h, data, off, len);
        } finally {
            ctx.exit();
        }
        Status.check(status, "GOST3411-2012 update");
    }

    /** Hashes the buffer's remaining bytes and moves its position to its limit; a direct buffer in place. */
    @Override
    public void update(ByteBuffer data) {
        InputBuffers.feed(data, this);
    }

    /** Hashes {@code len} bytes of a direct buffer from the absolute {@code index}, in place. */
    @Override
    public void updateDirect(ByteBuffer direct, int index, int len) {
        int status;
        long h = ctx.enter();
        try {
            status = NativeEngine.streebogUpdateDirect(h, direct, index, len);
        } finally {
            ctx.exit();
        }
        Status.check(status, "GOST3411-2012 update");
    }

    /** Writes the digest into {@code out} from {@code off} and starts a new message. */
    @Override
    public void digest(byte[] out, int off) {
        Objects.checkFromIndexSize(off, digestLength(), out.length);
        long h = ctx.enter();
        try {
            Status.check(NativeEngine.streebogFinal(h, out, off), "GOST3411-2012 final");
            start(h);
        } finally {
            ctx.exit();
        }
    }

    /** The digest; starts a new message. */
    @Override
    public byte[] digest() {
        byte[] out = new byte[digestLength()];
        digest(out, 0);
        return out;
    }

    /** Drops the message so far. */
    @Override
    public void reset() {
        long h = ctx.enter();
        try {
            start(h);
        } finally {
            ctx.exit();
        }
    }

    /** A hash in the same state, independent of this one: a new context written with this one's bytes. */
    @Override
    public Gost3411_2012Engine copy() {
        Gost3411_2012Engine copy = new Gost3411_2012Engine(bits, false);
        byte[] state = new byte[NativeLayout.GOST_R3411_2012_BYTES];
        try {
            long h = ctx.enter();
            try {
                SultraC.mem_read(h, 0, state, 0, state.length);
            } finally {
                ctx.exit();
            }
            long c = copy.ctx.enter();
            try {
                SultraC.mem_write(c, 0, state, 0, state.length);
            } finally {
                copy.ctx.exit();
            }
        } finally {
            Arrays.fill(state, (byte) 0);
        }
        return copy;
    }

    /** Wipes and releases the context now (otherwise once unreachable). */
    @Override
    public void close() {
        ctx.close();
    }
}
