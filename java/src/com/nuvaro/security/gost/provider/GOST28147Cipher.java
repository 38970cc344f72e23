package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.security.AlgorithmParameters;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.NoSuchAlgorithmException;
import java.security.SecureRandom;
import java.security.spec.AlgorithmParameterSpec;
import java.util.Arrays;
import java.util.Locale;
import javax.crypto.BadPaddingException;
import javax.crypto.Cipher;
import javax.crypto.IllegalBlockSizeException;
import javax.crypto.NoSuchPaddingException;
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
 *
 * <p>Like every JCA object, a cipher is for one thread at a time: a call
 * that overlaps another on the same object fails with
 * {@link IllegalStateException}.
 */
public final class GOST28147Cipher extends BufferedCipherSpi {

    static {
        NativeLoader.load();
    }

    private enum Mode { ECB, GOFB, CFB }

    private Mode mode = Mode.ECB;

    private ModeEngine engine;
    private Mode engineMode;
    private SubstitutionParams set;
    private byte[] synchro;

    public GOST28147Cipher() {
        super(Gost28147Args.BLOCK);
    }

    @Override
    ModeEngine engine() {
        ModeEngine e = engine;
        if (e == null) throw new IllegalStateException("GOST28147 cipher not initialised");
        return e;
    }

    // ---- Mode and padding ---------------------------------------------------

    @Override
    protected void engineSetMode(String name) throws NoSuchAlgorithmException {
        switch (name.toUpperCase(Locale.ROOT)) {
            case "ECB": mode = Mode.ECB; configure(true, padding()); break;
            case "GOFB": mode = Mode.GOFB; configure(false, false); break;
            case "CFB": case "CFB64": mode = Mode.CFB; configure(false, false); break;
            default: throw new NoSuchAlgorithmException("GOST28147 has no mode " + name + " (ECB, GOFB, CFB)");
        }
    }

    @Override
    protected void engineSetPadding(String name) throws NoSuchPaddingException {
        switch (name.toUpperCase(Locale.ROOT)) {
            case "NOPADDING": configure(blockMode(), false); break;
            case "PKCS5PADDING": case "PKCS7PADDING":
                if (mode != Mode.ECB) throw new NoSuchPaddingException("GOST28147 " + mode + " takes no padding");
                configure(true, true);
                break;
            default: throw new NoSuchPaddingException("GOST28147 has no padding " + name + " (NoPadding, PKCS5Padding)");
        }
    }

    @Override
    protected int engineGetKeySize(Key key) throws InvalidKeyException {
        byte[] bytes = Gost28147Args.rawKey(key);
        Arrays.fill(bytes, (byte) 0);
        return Gost28147Args.KEY_BYTES * 8;
    }

    @Override
    protected byte[] engineGetIV() {
        byte[] iv = synchro;
        return iv == null ? null : iv.clone();
    }

    @Override
    protected AlgorithmParameters engineGetParameters() {
        SubstitutionParams s = set;
        if (s == null) return null;
        if (mode == Mode.ECB && s.is("Default")) return null;
        return GOST28147Parameters.of(s.withSynchro(synchro));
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
        enterCall();
        try {
            initEntered(opmode, key, setParams, iv, withParams);
        } finally {
            exitCall();
        }
    }

    private void initEntered(int opmode, Key key, GOST28147ParameterSpec setParams, byte[] iv, boolean withParams)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        boolean enc;
        switch (opmode) {
            case Cipher.ENCRYPT_MODE: case Cipher.WRAP_MODE: enc = true; break;
            case Cipher.DECRYPT_MODE: case Cipher.UNWRAP_MODE: enc = false; break;
            default: throw new IllegalArgumentException("unknown cipher mode " + opmode);
        }
        abandon();
        if (mode == Mode.ECB) {
            if (iv != null) throw new InvalidAlgorithmParameterException("ECB takes no synchro");
        } else if (iv == null) {
            if (!enc) {
                String message = "decryption in " + mode + " needs a synchro";
                if (withParams) throw new InvalidAlgorithmParameterException(message);
                throw new InvalidKeyException(message);
            }
            iv = new byte[Gost28147Args.BLOCK];
            SultraC.sultra_Random_Secure(0, iv);
        } else {
            iv = Gost28147Args.synchro(iv, "synchro").clone();
        }
        byte[] raw = Gost28147Args.rawKey(key);
        try {
            SubstitutionParams next = SubstitutionParams.of(setParams, "Default");
            ModeEngine e = engine;
            if (e == null || engineMode != mode) {
                if (e != null) {
                    e.close();  // refused while another thread is inside it
                    engine = null;
                }
                e = newEngine(mode);
                engine = e;
                engineMode = mode;
            }
            switch (mode) {
                case ECB: ((EcbEngine) e).init(next, raw, enc); break;
                case GOFB: ((GammaEngine) e).init(next, raw, iv); break;
                default: ((FeedbackEngine) e).init(next, raw, iv, enc); break;
            }
            set = next;
        } finally {
            Arrays.fill(raw, (byte) 0);
        }
        synchro = mode == Mode.ECB ? null : iv;
        begin(enc);
    }

    private static ModeEngine newEngine(Mode mode) {
        switch (mode) {
            case ECB: return new EcbEngine();
            case GOFB: return new GammaEngine();
            default: return new FeedbackEngine();
        }
    }

    // ---- Key wrapping ------------------------------------------------------------

    @Override
    protected byte[] engineWrap(Key key) throws IllegalBlockSizeException, InvalidKeyException {
        byte[] encoded = key == null ? null : key.getEncoded();
        if (encoded == null) throw new InvalidKeyException("key to wrap has no encoding");
        enterCall();
        try {
            return doFinalBytes(encoded, 0, encoded.length);
        } catch (BadPaddingException e) {
            throw new InvalidKeyException(e.getMessage(), e);
        } finally {
            exitCall();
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
        enterCall();
        try {
            plain = doFinalBytes(wrappedKey, 0, wrappedKey.length);
        } catch (IllegalBlockSizeException | BadPaddingException e) {
            throw new InvalidKeyException("unwrapping failed: " + e.getMessage(), e);
        } finally {
            exitCall();
        }
        try {
            return new SecretKeySpec(plain, wrappedKeyAlgorithm);
        } finally {
            Arrays.fill(plain, (byte) 0);
        }
    }
}
