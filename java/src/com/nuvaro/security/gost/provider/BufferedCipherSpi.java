package com.nuvaro.security.gost.provider;

import java.nio.ByteBuffer;
import java.security.ProviderException;
import java.util.Arrays;
import javax.crypto.BadPaddingException;
import javax.crypto.CipherSpi;
import javax.crypto.IllegalBlockSizeException;
import javax.crypto.ShortBufferException;

/**
 * The JCA data calls of a cipher whose subclass supplies a {@link ModeEngine}:
 * buffering of partial blocks, PKCS#5 padding, overlapping input and output,
 * and byte arrays or buffers of any kind, once for every mode.
 *
 * <p>A block mode (ECB) works on whole blocks and buffers the rest; a
 * streaming mode (gamma, feedback) takes any length and its engine keeps the
 * partial gamma. Padding is offered in block modes whose blocks are
 * independent, since decryption reads the last block first.
 *
 * <p>Only the caller's output range is written, and only by the engines'
 * range natives or by a copy of the caller's own input into it: input that
 * shares memory with the output (an array, or buffers over one array or one
 * direct memory block) is first moved into the output range, then
 * transformed in place, so no copy of the data is left in the heap. Direct
 * buffers are transformed in place.
 *
 * <p>A call that overlaps another on the same object from another thread
 * fails fast with {@link IllegalStateException}, so the buffered state is
 * never raced; the engines guard their contexts in the same way.
 */
abstract class BufferedCipherSpi extends CipherSpi {

    private final int blockSize;
    private final byte[] buffer;
    private final byte[] head;
    private final byte[] tail;

    private boolean blockMode = true;
    private boolean padding = true;
    private boolean encrypt;
    private boolean initialised;
    private int buffered;
    private final CallGuard guard = new CallGuard("cipher");

    /** @param blockSize a power of two */
    BufferedCipherSpi(int blockSize) {
        if (blockSize <= 0 || (blockSize & (blockSize - 1)) != 0) throw new IllegalArgumentException("block size " + blockSize);
        this.blockSize = blockSize;
        this.buffer = new byte[blockSize];
        this.head = new byte[blockSize];
        this.tail = new byte[blockSize];
    }

    /** The engine of the current init; IllegalStateException when there is none. */
    abstract ModeEngine engine();

    // ---- One call at a time ---------------------------------------------------------

    /** Starts a call on this object; a call overlapping another from another thread is refused. */
    final void enterCall() {
        guard.enter();
    }

    final void exitCall() {
        guard.exit();
    }

    // ---- Set by the subclass ----------------------------------------------------

    /** Block mode (whole blocks, buffered) or streaming mode, and padding (block modes only). */
    final void configure(boolean blockMode, boolean padding) {
        this.blockMode = blockMode;
        this.padding = blockMode && padding;
    }

    final boolean blockMode() {
        return blockMode;
    }

    final boolean padding() {
        return padding;
    }

    /** Forgets the previous init; the next data call fails until {@link #begin}. */
    final void abandon() {
        initialised = false;
        clearBuffer();
    }

    /** The subclass's init has keyed its engine: data calls may start. */
    final void begin(boolean encrypt) {
        this.encrypt = encrypt;
        clearBuffer();
        initialised = true;
    }

    private void clearBuffer() {
        if (buffered != 0) Arrays.fill(buffer, (byte) 0);
        buffered = 0;
    }

    private ModeEngine ready() {
        if (!initialised) throw new IllegalStateException("cipher not initialised");
        return engine();
    }

    /** Back to the state right after init. */
    private void reset(ModeEngine e) {
        clearBuffer();
        e.restart();
    }

    // ---- Sizes -------------------------------------------------------------------

    @Override
    protected final int engineGetBlockSize() {
        return blockSize;
    }

    @Override
    protected final int engineGetOutputSize(int inputLen) {
        if (inputLen < 0) throw new IllegalArgumentException("negative input length");
        if (!blockMode) return inputLen;
        long total = (long) buffered + inputLen;
        if (padding && encrypt) total = (total / blockSize + 1) * blockSize;
        return (int) Math.min(total, Integer.MAX_VALUE);
    }

    /** What update emits for len more bytes. */
    private int updateLength(int len) {
        if (!blockMode) return len;
        int total = total(len);
        if (padding && !encrypt) return total > 0 ? (total - 1) & -blockSize : 0;
        return total & -blockSize;
    }

    /**
     * The buffered bytes plus {@code len}, refused before any state changes
     * when the output lengths built from it (a padding block more) would not
     * fit an {@code int}.
     */
    private int total(int len) {
        if ((long) buffered + len > Integer.MAX_VALUE - blockSize) {
            throw new IllegalArgumentException("input of " + len + " bytes is too long for one call");
        }
        return buffered + len;
    }

    // ---- Sides: an array range, or a buffer at absolute indices --------------------
    // Input and output are each an array (a != null) or a buffer without an
    // accessible array (b): direct, or read-only heap for input.

    private static void read(byte[] a, ByteBuffer b, int at, byte[] dst, int dstOff, int n) {
        if (n == 0) return;
        if (a != null) System.arraycopy(a, at, dst, dstOff, n);
        else b.get(at, dst, dstOff, n);
    }

    private static void write(byte[] a, ByteBuffer b, int at, byte[] src, int srcOff, int n) {
        if (n == 0) return;
        if (a != null) System.arraycopy(src, srcOff, a, at, n);
        else b.put(at, src, srcOff, n);
    }

    /**
     * Transforms n bytes from the input at inAt to the output at outAt.
     * Where the two may share memory other than exactly, the input is first
     * moved into the output range (as through an intermediate copy) and
     * transformed there.
     */
    private static void middle(ModeEngine e, byte[] inA, ByteBuffer inB, int inAt,
                               byte[] outA, ByteBuffer outB, int outAt, int n) {
        if (n == 0) return;
        if (outA != null) {
            if (inA != null) {
                if (inA != outA || inAt == outAt || inAt >= outAt + n || outAt >= inAt + n) {
                    e.crypt(inA, inAt, n, outA, outAt);
                    return;
                }
                System.arraycopy(inA, inAt, outA, outAt, n);
            } else {
                inB.get(inAt, outA, outAt, n);
            }
            e.crypt(outA, outAt, n, outA, outAt);
            return;
        }
        if (inB != null && inB.isDirect() && e.crypt(inB, inAt, outB, outAt, n)) return;
        if (inA != null) outB.put(outAt, inA, inAt, n);
        else outB.put(outAt, inB, inAt, n);
        if (!e.crypt(outB, outAt, outB, outAt, n)) {
            // Not expected: the range is valid and in place. Leave no copy of the input behind.
            byte[] zeros = new byte[Math.min(n, 4096)];
            for (int done = 0; done < n; done += zeros.length) outB.put(outAt + done, zeros, 0, Math.min(zeros.length, n - done));
            throw new ProviderException("in-place transform of a direct buffer refused");
        }
    }

    /**
     * Block mode: emits outLen bytes (whole blocks) from the buffer and then
     * the input, and keeps the rest of the input in the buffer. Every input
     * byte is read, or moved into the output range, before any output byte
     * is written, so overlapping input is never overwritten unread; the
     * engine sees the blocks in order.
     */
    private void blocks(ModeEngine e, byte[] inA, ByteBuffer inB, int inAt, int len,
                        byte[] outA, ByteBuffer outB, int outAt, int outLen) {
        if (outLen == 0) {
            read(inA, inB, inAt, buffer, buffered, len);
            buffered += len;
            return;
        }
        int take = buffered > 0 ? blockSize - buffered : 0;
        int headOut = buffered > 0 ? blockSize : 0;
        int mid = outLen - headOut;
        int rest = len - take - mid;
        try {
            if (headOut > 0) {
                read(inA, inB, inAt, buffer, buffered, take);
                e.crypt(buffer, 0, blockSize, head, 0);
                clearBuffer();
            }
            read(inA, inB, inAt + take + mid, tail, 0, rest);
            middle(e, inA, inB, inAt + take, outA, outB, outAt + headOut, mid);
            write(outA, outB, outAt, head, 0, headOut);
            System.arraycopy(tail, 0, buffer, 0, rest);
            buffered = rest;
        } finally {
            if (headOut > 0) Arrays.fill(head, (byte) 0);
            if (rest > 0) Arrays.fill(tail, (byte) 0);
        }
    }

    private int update(byte[] inA, ByteBuffer inB, int inAt, int len,
                       byte[] outA, ByteBuffer outB, int outAt, int outCap) throws ShortBufferException {
        ModeEngine e = ready();
        int outLen = updateLength(len);
        if (outCap < outLen) throw new ShortBufferException("output needs " + outLen + " bytes, has " + outCap);
        if (blockMode) blocks(e, inA, inB, inAt, len, outA, outB, outAt, outLen);
        else middle(e, inA, inB, inAt, outA, outB, outAt, len);
        return outLen;
    }

    private int doFinal(byte[] inA, ByteBuffer inB, int inAt, int len,
                        byte[] outA, ByteBuffer outB, int outAt, int outCap)
            throws ShortBufferException, IllegalBlockSizeException, BadPaddingException {
        ModeEngine e = ready();
        if (!blockMode) {
            int n = update(inA, inB, inAt, len, outA, outB, outAt, outCap);
            reset(e);
            return n;
        }
        int total = total(len);
        if (encrypt && padding) {
            int full = total & -blockSize;
            int outLen = full + blockSize;
            if (outCap < outLen) throw new ShortBufferException("output needs " + outLen + " bytes, has " + outCap);
            blocks(e, inA, inB, inAt, len, outA, outB, outAt, full);
            Arrays.fill(buffer, buffered, blockSize, (byte) (blockSize - buffered));
            e.crypt(buffer, 0, blockSize, buffer, 0);
            write(outA, outB, outAt + full, buffer, 0, blockSize);
            Arrays.fill(buffer, (byte) 0);
            reset(e);
            return outLen;
        }
        if ((total & (blockSize - 1)) != 0) {
            reset(e);
            throw new IllegalBlockSizeException("ECB " + (padding ? "decryption" : "without padding")
                    + " needs a multiple of " + blockSize + " bytes, got " + total);
        }
        if (!padding) {
            if (outCap < total) throw new ShortBufferException("output needs " + total + " bytes, has " + outCap);
            blocks(e, inA, inB, inAt, len, outA, outB, outAt, total);
            reset(e);
            return total;
        }
        if (total == 0) {
            throw new IllegalBlockSizeException("ECB decryption with padding needs at least one block, got none");
        }
        // Decrypt the last block first: its padding fixes the output length.
        byte[] last = new byte[blockSize];
        try {
            int fromIn = Math.min(len, blockSize);
            int fromBuffer = blockSize - fromIn;
            System.arraycopy(buffer, buffered - fromBuffer, last, 0, fromBuffer);
            read(inA, inB, inAt + len - fromIn, last, fromBuffer, fromIn);
            e.crypt(last, 0, blockSize, last, 0);
            int pad = last[blockSize - 1] & 0xFF;
            int bad = (pad - 1) >>> 31 | (blockSize - pad) >>> 31;  // pad outside 1..blockSize
            for (int i = 0; i < blockSize; i++) {
                int inPad = (blockSize - 1 - i - pad) >>> 31;  // 1 where i >= blockSize - pad
                bad |= inPad & (((last[i] & 0xFF) ^ pad) + 0xFF) >>> 8;
            }
            if (bad != 0) {
                reset(e);
                throw new BadPaddingException("bad PKCS#5 padding in the last block");
            }
            int outLen = total - pad;
            if (outCap < outLen) throw new ShortBufferException("output needs " + outLen + " bytes, has " + outCap);
            buffered -= fromBuffer;
            blocks(e, inA, inB, inAt, len - fromIn, outA, outB, outAt, total - blockSize);
            write(outA, outB, outAt + total - blockSize, last, 0, blockSize - pad);
            reset(e);
            return outLen;
        } finally {
            Arrays.fill(last, (byte) 0);
        }
    }

    // ---- CipherSpi entry points -------------------------------------------------

    @Override
    protected final byte[] engineUpdate(byte[] input, int inputOffset, int inputLen) {
        enterCall();
        try {
            ready();
            int n = updateLength(inputLen);
            byte[] out = new byte[n];
            try {
                update(input, null, inputOffset, inputLen, out, null, 0, n);
            } catch (ShortBufferException e) {
                throw new ProviderException(e);
            }
            return n == 0 ? null : out;
        } finally {
            exitCall();
        }
    }

    @Override
    protected final int engineUpdate(byte[] input, int inputOffset, int inputLen, byte[] output, int outputOffset)
            throws ShortBufferException {
        enterCall();
        try {
            return update(input, null, inputOffset, inputLen, output, null, outputOffset, capacity(output, outputOffset));
        } finally {
            exitCall();
        }
    }

    @Override
    protected final byte[] engineDoFinal(byte[] input, int inputOffset, int inputLen)
            throws IllegalBlockSizeException, BadPaddingException {
        enterCall();
        try {
            return doFinalBytes(input, inputOffset, inputLen);
        } finally {
            exitCall();
        }
    }

    /** doFinal into a new array, for a caller that has entered the call already (wrapping). */
    final byte[] doFinalBytes(byte[] input, int inputOffset, int inputLen)
            throws IllegalBlockSizeException, BadPaddingException {
        ready();
        int size = engineGetOutputSize(inputLen);
        byte[] out = new byte[size];
        int n;
        try {
            n = doFinal(input, null, inputOffset, inputLen, out, null, 0, size);
        } catch (ShortBufferException e) {
            throw new ProviderException(e);
        }
        if (n == size) return out;
        byte[] exact = Arrays.copyOf(out, n);
        Arrays.fill(out, (byte) 0);
        return exact;
    }

    @Override
    protected final int engineDoFinal(byte[] input, int inputOffset, int inputLen, byte[] output, int outputOffset)
            throws ShortBufferException, IllegalBlockSizeException, BadPaddingException {
        enterCall();
        try {
            return doFinal(input, null, inputOffset, inputLen, output, null, outputOffset, capacity(output, outputOffset));
        } finally {
            exitCall();
        }
    }

    private static int capacity(byte[] output, int offset) {
        if (output == null) return 0;
        if (offset < 0 || offset > output.length) throw new IllegalArgumentException("bad output offset " + offset);
        return output.length - offset;
    }

    @Override
    protected final int engineUpdate(ByteBuffer input, ByteBuffer output) throws ShortBufferException {
        try {
            return buffers(input, output, false);
        } catch (IllegalBlockSizeException | BadPaddingException e) {
            throw new ProviderException(e);
        }
    }

    @Override
    protected final int engineDoFinal(ByteBuffer input, ByteBuffer output)
            throws ShortBufferException, IllegalBlockSizeException, BadPaddingException {
        return buffers(input, output, true);
    }

    /** Buffers with an accessible array go by their arrays; the others at absolute indices. */
    private int buffers(ByteBuffer input, ByteBuffer output, boolean last)
            throws ShortBufferException, IllegalBlockSizeException, BadPaddingException {
        enterCall();
        try {
            return buffersEntered(input, output, last);
        } finally {
            exitCall();
        }
    }

    private int buffersEntered(ByteBuffer input, ByteBuffer output, boolean last)
            throws ShortBufferException, IllegalBlockSizeException, BadPaddingException {
        ready();
        if (output.isReadOnly()) throw new java.nio.ReadOnlyBufferException();
        int len = input.remaining();
        int cap = output.remaining();
        int inPos = input.position();
        int outPos = output.position();
        byte[] inA = input.hasArray() ? input.array() : null;
        byte[] outA = output.hasArray() ? output.array() : null;
        int inAt = inA != null ? input.arrayOffset() + inPos : inPos;
        int outAt = outA != null ? output.arrayOffset() + outPos : outPos;
        ByteBuffer inB = inA != null ? null : input;
        ByteBuffer outB = outA != null ? null : output;
        int n = last ? doFinal(inA, inB, inAt, len, outA, outB, outAt, cap)
                     : update(inA, inB, inAt, len, outA, outB, outAt, cap);
        input.position(inPos + len);
        output.position(outPos + n);
        return n;
    }
}
