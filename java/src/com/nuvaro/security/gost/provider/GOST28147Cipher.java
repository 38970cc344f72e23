package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.lang.ref.Reference;
import java.nio.ByteBuffer;
import java.security.AlgorithmParameters;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.NoSuchAlgorithmException;
import java.security.ProviderException;
import java.security.SecureRandom;
import java.security.spec.AlgorithmParameterSpec;
import java.util.Arrays;
import java.util.Locale;
import javax.crypto.BadPaddingException;
import javax.crypto.Cipher;
import javax.crypto.CipherSpi;
import javax.crypto.IllegalBlockSizeException;
import javax.crypto.NoSuchPaddingException;
import javax.crypto.SecretKey;
import javax.crypto.ShortBufferException;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;

/**
 * Cipher GOST28147: {@code ECB} with {@code NoPadding} or {@code PKCS5Padding}
 * (the default), {@code GOFB} (gamma) and {@code CFB} (gamma with 64-bit
 * feedback), each of the latter two without padding.
 *
 * <p>The key is copied into a native context at init, where it lives as two
 * shares; no copy stays in the Java heap. The substitution set is
 * {@code Default} unless a {@link GOST28147ParameterSpec} chooses another; an
 * init without one returns to {@code Default}. The streaming modes take an
 * 8-byte synchro; encrypting without one draws it from the library's
 * strengthened generator (the {@code SecureRandom} argument is not used).
 * {@code doFinal} returns the cipher to the state right after init, as the
 * JCA asks: in the streaming modes that repeats the synchro, so init again
 * with a fresh one before encrypting another message.
 */
public final class GOST28147Cipher extends CipherSpi {

    static {
        NativeLoader.load();
    }


    static final int BLOCK = 8;
    static final int KEY_BYTES = 32;

    /**
     * The running state of a gamma, feedback or MAC context after the fixed
     * header: the counter or feedback block, the gamma and its position (MAC:
     * buffer, state, count). The key shares follow it and are never read.
     */
    static final int STATE_OFFSET = 24;
    static final int STATE_LENGTH = 20;

    private enum Mode { ECB, GOFB, CFB }

    private Mode mode = Mode.ECB;
    private boolean padding = true;

    private NativeContext ctx;
    private Mode ctxMode;
    private Sbox sbox;
    private boolean initialised;
    private boolean encrypt;
    private byte[] synchro;
    private final byte[] snapshot = new byte[STATE_LENGTH];
    private final byte[] buffer = new byte[BLOCK];
    private int buffered;

    public GOST28147Cipher() {}

    // ---- Shared with the MAC --------------------------------------------

    /** The parameters context a service is bound to, and the table context it owns, if any. */
    static final class Sbox {
        final long handle;
        final NativeContext owned;
        final String name;
        final byte[] packed;

        private Sbox(long handle, NativeContext owned, String name, byte[] packed) {
            this.handle = handle;
            this.owned = owned;
            this.name = name;
            this.packed = packed;
        }

        static Sbox of(GOST28147ParameterSpec setParams, String defaultSet) throws InvalidAlgorithmParameterException {
            if (setParams == null) {
                return new Sbox(SubstitutionSets.params(defaultSet), null, SubstitutionSets.name(defaultSet), null);
            }
            byte[] table = setParams.getPackedTable();
            if (table == null) {
                String name = SubstitutionSets.name(setParams.getSet());
                return new Sbox(SubstitutionSets.params(name), null, name, null);
            }
            NativeContext owned = SubstitutionSets.params(table);
            return new Sbox(owned.handle(), owned, null, table);
        }

        GOST28147ParameterSpec parameters(byte[] iv) {
            return name != null ? new GOST28147ParameterSpec(name, iv) : new GOST28147ParameterSpec(packed, iv);
        }

        /** Frees the owned table context, once no context is bound to it. */
        void release() {
            if (owned != null) owned.close();
        }
    }

    /** A fresh copy of a key's 32 raw bytes; the caller wipes it. */
    static byte[] rawKey(Key key) throws InvalidKeyException {
        if (key == null) throw new InvalidKeyException("key is null");
        if (!(key instanceof SecretKey)) {
            throw new InvalidKeyException("GOST 28147-89 needs a SecretKey, not " + key.getClass().getName());
        }
        if (key.getFormat() != null && !"RAW".equalsIgnoreCase(key.getFormat())) {
            throw new InvalidKeyException("GOST 28147-89 key must be in RAW format, not " + key.getFormat());
        }
        byte[] bytes;
        try {
            bytes = key.getEncoded();
        } catch (RuntimeException e) {
            throw new InvalidKeyException("key cannot be read (destroyed?)", e);
        }
        if (bytes == null) throw new InvalidKeyException("key has no encoding");
        if (bytes.length != KEY_BYTES) {
            int length = bytes.length;
            Arrays.fill(bytes, (byte) 0);
            throw new InvalidKeyException("GOST 28147-89 key must be 32 bytes, got " + length);
        }
        return bytes;
    }

    static void check(int status, String what) {
        if (status != SultraC.STATUS_OK) throw new ProviderException(what + " failed: status " + status);
    }

    static byte[] checkedSynchro(byte[] iv, String what) throws InvalidAlgorithmParameterException {
        if (iv != null && iv.length != BLOCK) {
            throw new InvalidAlgorithmParameterException(what + " must be 8 bytes, got " + iv.length);
        }
        return iv;
    }

    // ---- Mode and padding ---------------------------------------------------

    @Override
    protected void engineSetMode(String name) throws NoSuchAlgorithmException {
        switch (name.toUpperCase(Locale.ROOT)) {
            case "ECB": mode = Mode.ECB; break;
            case "GOFB": mode = Mode.GOFB; padding = false; break;
            case "CFB": case "CFB64": mode = Mode.CFB; padding = false; break;
            default: throw new NoSuchAlgorithmException("GOST28147 has no mode " + name + " (ECB, GOFB, CFB)");
        }
    }

    @Override
    protected void engineSetPadding(String name) throws NoSuchPaddingException {
        switch (name.toUpperCase(Locale.ROOT)) {
            case "NOPADDING": padding = false; break;
            case "PKCS5PADDING": case "PKCS7PADDING":
                if (mode != Mode.ECB) throw new NoSuchPaddingException("GOST28147 " + mode + " takes no padding");
                padding = true;
                break;
            default: throw new NoSuchPaddingException("GOST28147 has no padding " + name + " (NoPadding, PKCS5Padding)");
        }
    }

    @Override
    protected int engineGetBlockSize() {
        return BLOCK;
    }

    @Override
    protected int engineGetKeySize(Key key) throws InvalidKeyException {
        byte[] bytes = rawKey(key);
        Arrays.fill(bytes, (byte) 0);
        return KEY_BYTES * 8;
    }

    @Override
    protected int engineGetOutputSize(int inputLen) {
        if (inputLen < 0) throw new IllegalArgumentException("negative input length");
        if (mode != Mode.ECB) return inputLen;
        long total = (long) buffered + inputLen;
        if (padding && encrypt) total = (total / BLOCK + 1) * BLOCK;
        return (int) Math.min(total, Integer.MAX_VALUE);
    }

    @Override
    protected byte[] engineGetIV() {
        return synchro == null ? null : synchro.clone();
    }

    @Override
    protected AlgorithmParameters engineGetParameters() {
        if (sbox == null) return null;
        if (mode == Mode.ECB && "Default".equals(sbox.name)) return null;
        return GOST28147Parameters.of(sbox.parameters(synchro));
    }

    // ---- Init -----------------------------------------------------------------

    @Override
    protected void engineInit(int opmode, Key key, SecureRandom random) throws InvalidKeyException {
        try {
            init(opmode, key, null, null, false);
        } catch (InvalidAlgorithmParameterException e) {
            throw new InvalidKeyException(e.getMessage(), e);
        }
    }

    @Override
    protected void engineInit(int opmode, Key key, AlgorithmParameterSpec params, SecureRandom random)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        if (params == null) {
            init(opmode, key, null, null, true);
        } else if (params instanceof GOST28147ParameterSpec) {
            GOST28147ParameterSpec setParams = (GOST28147ParameterSpec) params;
            init(opmode, key, setParams, setParams.getIV(), true);
        } else if (params instanceof IvParameterSpec) {
            init(opmode, key, null, ((IvParameterSpec) params).getIV(), true);
        } else {
            throw new InvalidAlgorithmParameterException("GOST28147 takes an IvParameterSpec or a GOST28147ParameterSpec, not "
                    + params.getClass().getName());
        }
    }

    @Override
    protected void engineInit(int opmode, Key key, AlgorithmParameters params, SecureRandom random)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        if (params == null) {
            init(opmode, key, null, null, true);
            return;
        }
        GOST28147ParameterSpec setParams = GOST28147Parameters.specOf(params);
        init(opmode, key, setParams, setParams.getIV(), true);
    }

    private void init(int opmode, Key key, GOST28147ParameterSpec setParams, byte[] iv, boolean withParams)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        boolean enc;
        switch (opmode) {
            case Cipher.ENCRYPT_MODE: case Cipher.WRAP_MODE: enc = true; break;
            case Cipher.DECRYPT_MODE: case Cipher.UNWRAP_MODE: enc = false; break;
            default: throw new IllegalArgumentException("unknown cipher mode " + opmode);
        }
        initialised = false;
        buffered = 0;
        Arrays.fill(buffer, (byte) 0);
        if (mode == Mode.ECB) {
            if (iv != null) throw new InvalidAlgorithmParameterException("ECB takes no synchro");
        } else if (iv == null) {
            if (!enc) {
                String message = "decryption in " + mode + " needs a synchro";
                if (withParams) throw new InvalidAlgorithmParameterException(message);
                throw new InvalidKeyException(message);
            }
            iv = new byte[BLOCK];
            SultraC.sultra_Random_Secure(0, iv);
        } else {
            iv = checkedSynchro(iv, "synchro").clone();
        }
        byte[] raw = rawKey(key);
        Sbox previous = sbox;
        try {
            Sbox next = Sbox.of(setParams, "Default");
            if (ctx == null || ctxMode != mode) {
                if (ctx != null) ctx.close();
                ctx = null;
                ctx = newContext(mode);
                ctxMode = mode;
            } else {
                clear();
            }
            sbox = next;
            long h = ctx.handle();
            switch (mode) {
                case ECB:
                    check(SultraC.sultra_GOST_28147_ecb_init(h, next.handle, 0, raw), "ECB init");
                    break;
                case GOFB:
                    check(SultraC.sultra_GOST_28147_gamma_init(h, next.handle, 0, raw, iv), "gamma init");
                    break;
                case CFB:
                    check(SultraC.sultra_GOST_28147_gamma_fb_init(h, next.handle, 0, raw, iv), "feedback init");
                    break;
            }
            if (mode != Mode.ECB) SultraC.mem_read(h, STATE_OFFSET, snapshot, 0, STATE_LENGTH);
            Reference.reachabilityFence(ctx);
        } finally {
            Arrays.fill(raw, (byte) 0);
            if (previous != null && previous != sbox) previous.release();
        }
        synchro = mode == Mode.ECB ? null : iv;
        encrypt = enc;
        initialised = true;
    }

    private static NativeContext newContext(Mode mode) {
        switch (mode) {
            case ECB: return new NativeContext(SultraC.sultra_GOST_28147_ECB(), SultraC::sultra_GOST_28147_ecb_clear);
            case GOFB: return new NativeContext(SultraC.sultra_GOST_28147_Gamma(), SultraC::sultra_GOST_28147_gamma_clear);
            default: return new NativeContext(SultraC.sultra_GOST_28147_Gamma_FB(), SultraC::sultra_GOST_28147_gamma_fb_clear);
        }
    }

    private void clear() {
        long h = ctx.handle();
        switch (ctxMode) {
            case ECB: SultraC.sultra_GOST_28147_ecb_clear(h); break;
            case GOFB: SultraC.sultra_GOST_28147_gamma_clear(h); break;
            case CFB: SultraC.sultra_GOST_28147_gamma_fb_clear(h); break;
        }
        Reference.reachabilityFence(ctx);
    }

    /** Back to the state right after init. */
    private void reset() {
        buffered = 0;
        Arrays.fill(buffer, (byte) 0);
        if (mode != Mode.ECB) {
            SultraC.mem_write(ctx.handle(), STATE_OFFSET, snapshot, 0, STATE_LENGTH);
            Reference.reachabilityFence(ctx);
        }
    }

    private void checkInitialised() {
        if (!initialised) throw new IllegalStateException("GOST28147 cipher not initialised");
    }

    // ---- The transforms -------------------------------------------------------

    /** One native call over whole blocks (ECB) or any length; the caller has sorted out overlap. */
    private void transform(byte[] in, int inOff, byte[] out, int outOff, int len) {
        if (len == 0) return;
        long h = ctx.handle();
        int status;
        switch (mode) {
            case ECB:
                status = encrypt ? SultraC.sultra_GOST_28147_ecb_encrypt(h, in, inOff, out, outOff, len)
                                 : SultraC.sultra_GOST_28147_ecb_decrypt(h, in, inOff, out, outOff, len);
                break;
            case GOFB:
                status = SultraC.sultra_GOST_28147_gamma_crypt(h, in, inOff, out, outOff, len);
                break;
            default:
                status = encrypt ? SultraC.sultra_GOST_28147_gamma_fb_encrypt(h, in, inOff, out, outOff, len)
                                 : SultraC.sultra_GOST_28147_gamma_fb_decrypt(h, in, inOff, out, outOff, len);
                break;
        }
        Reference.reachabilityFence(ctx);
        check(status, mode + (encrypt ? " encryption" : " decryption"));
    }

    /** True when writing out before all of in is read could overwrite unread input. */
    private static boolean overlaps(byte[] in, int inOff, int inLen, byte[] out, int outOff, int outLen) {
        return in == out && inLen > 0 && outLen > 0 && inOff < outOff + outLen && outOff < inOff + inLen;
    }

    /** What update emits for len more bytes. */
    private int updateLength(int len) {
        if (mode != Mode.ECB) return len;
        int total = buffered + len;
        if (padding && !encrypt) return total > 0 ? (total - 1) & -BLOCK : 0;
        return total & -BLOCK;
    }

    /**
     * Emits outLen bytes (whole blocks) from the buffer and then in, and keeps
     * the rest of in in the buffer. Input that output could overwrite early
     * is copied first (and the copy wiped).
     */
    private void blocks(byte[] in, int inOff, int len, byte[] out, int outOff, int outLen) {
        byte[] copy = null;
        if (outLen > 0 && overlaps(in, inOff, len, out, outOff, outLen) && (inOff != outOff || buffered != 0)) {
            copy = Arrays.copyOfRange(in, inOff, inOff + len);
            in = copy;
            inOff = 0;
        }
        try {
            int done = 0;
            if (buffered > 0 && outLen > 0) {
                int take = BLOCK - buffered;
                if (take > 0) System.arraycopy(in, inOff, buffer, buffered, take);
                transform(buffer, 0, out, outOff, BLOCK);
                inOff += take;
                len -= take;
                buffered = 0;
                done = BLOCK;
            }
            int direct = outLen - done;
            transform(in, inOff, out, outOff + done, direct);
            inOff += direct;
            len -= direct;
            if (len > 0) {
                System.arraycopy(in, inOff, buffer, buffered, len);
                buffered += len;
            }
        } finally {
            if (copy != null) Arrays.fill(copy, (byte) 0);
        }
    }

    private int update(byte[] in, int inOff, int len, byte[] out, int outOff, int outCap) throws ShortBufferException {
        checkInitialised();
        int outLen = updateLength(len);
        if (outCap < outLen) throw new ShortBufferException("output needs " + outLen + " bytes, has " + outCap);
        if (mode == Mode.ECB) {
            blocks(in, inOff, len, out, outOff, outLen);
        } else if (len > 0) {
            if (overlaps(in, inOff, len, out, outOff, len) && inOff != outOff) {
                byte[] copy = Arrays.copyOfRange(in, inOff, inOff + len);
                try {
                    transform(copy, 0, out, outOff, len);
                } finally {
                    Arrays.fill(copy, (byte) 0);
                }
            } else {
                transform(in, inOff, out, outOff, len);
            }
        }
        return outLen;
    }

    private int doFinal(byte[] in, int inOff, int len, byte[] out, int outOff, int outCap)
            throws ShortBufferException, IllegalBlockSizeException, BadPaddingException {
        checkInitialised();
        if (mode != Mode.ECB) {
            int n = update(in, inOff, len, out, outOff, outCap);
            reset();
            return n;
        }
        int total = buffered + len;
        if (encrypt && padding) {
            int full = total & -BLOCK;
            int outLen = full + BLOCK;
            if (outCap < outLen) throw new ShortBufferException("output needs " + outLen + " bytes, has " + outCap);
            blocks(in, inOff, len, out, outOff, full);
            byte pad = (byte) (BLOCK - buffered);
            Arrays.fill(buffer, buffered, BLOCK, pad);
            transform(buffer, 0, out, outOff + full, BLOCK);
            reset();
            return outLen;
        }
        if (total % BLOCK != 0) {
            reset();
            throw new IllegalBlockSizeException("ECB " + (padding ? "decryption" : "without padding")
                    + " needs a multiple of 8 bytes, got " + total);
        }
        if (!padding) {
            if (outCap < total) throw new ShortBufferException("output needs " + total + " bytes, has " + outCap);
            blocks(in, inOff, len, out, outOff, total);
            reset();
            return total;
        }
        if (total == 0) {
            throw new IllegalBlockSizeException("ECB decryption with padding needs at least one block, got none");
        }
        // Decrypt the last block first: its padding fixes the output length.
        byte[] last = new byte[BLOCK];
        try {
            int fromIn = Math.min(len, BLOCK);
            int fromBuffer = BLOCK - fromIn;
            System.arraycopy(buffer, buffered - fromBuffer, last, 0, fromBuffer);
            if (fromIn > 0) System.arraycopy(in, inOff + len - fromIn, last, fromBuffer, fromIn);
            transform(last, 0, last, 0, BLOCK);
            int pad = last[BLOCK - 1] & 0xFF;
            int bad = (pad - 1) >>> 31 | (BLOCK - pad) >>> 31;  // pad outside 1..8
            for (int i = 0; i < BLOCK; i++) {
                int inPad = (BLOCK - 1 - i - pad) >>> 31;  // 1 where i >= 8 - pad
                bad |= inPad & (((last[i] & 0xFF) ^ pad) + 0xFF) >>> 8;
            }
            if (bad != 0) {
                reset();
                throw new BadPaddingException("bad PKCS#5 padding in the last block");
            }
            int outLen = total - pad;
            if (outCap < outLen) throw new ShortBufferException("output needs " + outLen + " bytes, has " + outCap);
            buffered -= fromBuffer;
            blocks(in, inOff, len - fromIn, out, outOff, total - BLOCK);
            System.arraycopy(last, 0, out, outOff + total - BLOCK, BLOCK - pad);
            reset();
            return outLen;
        } finally {
            Arrays.fill(last, (byte) 0);
        }
    }

    // ---- CipherSpi entry points ---------------------------------------------

    @Override
    protected byte[] engineUpdate(byte[] input, int inputOffset, int inputLen) {
        checkInitialised();
        int n = updateLength(inputLen);
        byte[] out = new byte[n];
        try {
            update(input, inputOffset, inputLen, out, 0, n);
        } catch (ShortBufferException e) {
            throw new ProviderException(e);
        }
        return n == 0 ? null : out;
    }

    @Override
    protected int engineUpdate(byte[] input, int inputOffset, int inputLen, byte[] output, int outputOffset)
            throws ShortBufferException {
        return update(input, inputOffset, inputLen, output, outputOffset, capacity(output, outputOffset));
    }

    @Override
    protected byte[] engineDoFinal(byte[] input, int inputOffset, int inputLen)
            throws IllegalBlockSizeException, BadPaddingException {
        checkInitialised();
        int size = engineGetOutputSize(inputLen);
        byte[] out = new byte[size];
        int n;
        try {
            n = doFinal(input, inputOffset, inputLen, out, 0, size);
        } catch (ShortBufferException e) {
            throw new ProviderException(e);
        }
        if (n == size) return out;
        byte[] exact = Arrays.copyOf(out, n);
        Arrays.fill(out, (byte) 0);
        return exact;
    }

    @Override
    protected int engineDoFinal(byte[] input, int inputOffset, int inputLen, byte[] output, int outputOffset)
            throws ShortBufferException, IllegalBlockSizeException, BadPaddingException {
        return doFinal(input, inputOffset, inputLen, output, outputOffset, capacity(output, outputOffset));
    }

    private static int capacity(byte[] output, int offset) {
        if (output == null) return 0;
        if (offset < 0 || offset > output.length) throw new IllegalArgumentException("bad output offset " + offset);
        return output.length - offset;
    }

    @Override
    protected int engineUpdate(ByteBuffer input, ByteBuffer output) throws ShortBufferException {
        try {
            return buffers(input, output, false);
        } catch (IllegalBlockSizeException | BadPaddingException e) {
            throw new ProviderException(e);
        }
    }

    @Override
    protected int engineDoFinal(ByteBuffer input, ByteBuffer output)
            throws ShortBufferException, IllegalBlockSizeException, BadPaddingException {
        return buffers(input, output, true);
    }

    /**
     * ByteBuffers: heap buffers go straight to the array path (which handles
     * overlap); otherwise all input is read into a temporary array before any
     * output is written, so overlapping direct buffers are safe too.
     */
    private int buffers(ByteBuffer input, ByteBuffer output, boolean last)
            throws ShortBufferException, IllegalBlockSizeException, BadPaddingException {
        checkInitialised();
        int len = input.remaining();
        int cap = output.remaining();
        if (input.hasArray() && output.hasArray()) {
            byte[] in = input.array();
            int inOff = input.arrayOffset() + input.position();
            byte[] out = output.array();
            int outOff = output.arrayOffset() + output.position();
            int n = last ? doFinal(in, inOff, len, out, outOff, cap) : update(in, inOff, len, out, outOff, cap);
            input.position(input.limit());
            output.position(output.position() + n);
            return n;
        }
        byte[] in = new byte[len];
        byte[] out = null;
        try {
            input.duplicate().get(in);
            int size = Math.min(cap, last ? engineGetOutputSize(len) : updateLength(len));
            out = new byte[size];
            int n = last ? doFinal(in, 0, len, out, 0, cap) : update(in, 0, len, out, 0, cap);
            input.position(input.limit());
            output.put(out, 0, n);
            return n;
        } finally {
            Arrays.fill(in, (byte) 0);
            if (out != null) Arrays.fill(out, (byte) 0);
        }
    }

    // ---- Key wrapping ------------------------------------------------------------

    @Override
    protected byte[] engineWrap(Key key) throws IllegalBlockSizeException, InvalidKeyException {
        byte[] encoded = key == null ? null : key.getEncoded();
        if (encoded == null) throw new InvalidKeyException("key to wrap has no encoding");
        try {
            return engineDoFinal(encoded, 0, encoded.length);
        } catch (BadPaddingException e) {
            throw new InvalidKeyException(e.getMessage(), e);
        } finally {
            Arrays.fill(encoded, (byte) 0);
        }
    }

    @Override
    protected Key engineUnwrap(byte[] wrappedKey, String wrappedKeyAlgorithm, int wrappedKeyType)
            throws InvalidKeyException, NoSuchAlgorithmException {
        if (wrappedKeyType != Cipher.SECRET_KEY) {
            throw new InvalidKeyException("GOST28147 unwraps secret keys only");
        }
        byte[] plain;
        try {
            plain = engineDoFinal(wrappedKey, 0, wrappedKey.length);
        } catch (IllegalBlockSizeException | BadPaddingException e) {
            throw new InvalidKeyException("unwrapping failed: " + e.getMessage(), e);
        }
        try {
            return new SecretKeySpec(plain, wrappedKeyAlgorithm);
        } finally {
            Arrays.fill(plain, (byte) 0);
        }
    }
}
