package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.lang.ref.Reference;
import java.nio.ByteBuffer;
import java.security.InvalidKeyException;
import java.security.InvalidParameterException;
import java.security.PrivateKey;
import java.security.PublicKey;
import java.security.SecureRandom;
import java.security.SignatureException;
import java.security.SignatureSpi;
import java.util.Arrays;

/**
 * {@code Signature} GOST R 34.10-2001 with the byte conventions of
 * BouncyCastle's {@code GOST3411withECGOST3410} and OpenSSL's GOST engine:
 * the 32-byte GOST3411 digest (as {@link GOST3411Digest} returns it, least
 * significant byte first) is read as a little-endian number, so the natives
 * get it reversed; the signature is s then r, 32 bytes each, big-endian
 * (the natives' order is r then s).
 *
 * <p>Two services: {@link WithGOST3411} hashes the message with GOST3411
 * (D-A, zero starting value); {@link Raw} takes the 32-byte digest itself
 * as its data. A signature that is not exactly 64 bytes is a
 * {@link SignatureException}; one that is well formed but wrong (r or s
 * zero or not below q included) verifies {@code false}.
 *
 * <p>Signing uses the private key's own native context under its lock, so
 * many {@code Signature} objects may share one key; nonces come from the
 * natives' generator and a {@code SecureRandom} given to {@code initSign}
 * is not used. Keys of other providers are imported at init. Verification
 * uses a context of this object's own.
 */
public abstract class GOST3410Signature extends SignatureSpi {

    static {
        NativeLoader.load();
    }

    static final int SIGNATURE_BYTES = 64;

    private GOST3410PrivateKey signingKey;
    private GOST3410PublicKey verifyingKey;
    private NativeContext verifier;

    GOST3410Signature() {}

    /** The 32-byte digest of the data so far, as GOST3411 gives it; the data are reset. */
    abstract byte[] digest() throws SignatureException;

    abstract void reset();

    @Override
    protected void engineInitSign(PrivateKey privateKey) throws InvalidKeyException {
        GOST3410PrivateKey key = GOST3410Keys.toPrivate(privateKey);
        if (key.isDestroyed()) throw new InvalidKeyException("the GOST R 34.10-2001 private key has been destroyed");
        releaseVerifier();
        signingKey = key;
        verifyingKey = null;
        reset();
    }

    @Override
    protected void engineInitSign(PrivateKey privateKey, SecureRandom random) throws InvalidKeyException {
        engineInitSign(privateKey);
    }

    @Override
    protected void engineInitVerify(PublicKey publicKey) throws InvalidKeyException {
        GOST3410PublicKey key = GOST3410Keys.toPublic(publicKey);
        GOST3410Curve curve = key.curve();
        NativeContext ctx = new NativeContext(SultraC.sultra_GOST_R3410(), SultraC::sultra_GOST_R3410_clear);
        try {
            NativeContext.check(SultraC.sultra_GOST_R3410_init(ctx.handle(), curve.handle(), 0), "GOST R 34.10-2001 init");
            NativeContext.check(SultraC.sultra_GOST_R3410_set_public_key(ctx.handle(), key.x(), key.y()),
                    "GOST R 34.10-2001 public key import");
        } catch (RuntimeException e) {
            ctx.close();
            throw e;
        } finally {
            Reference.reachabilityFence(curve);
        }
        releaseVerifier();
        verifier = ctx;
        verifyingKey = key;
        signingKey = null;
        reset();
    }

    private void releaseVerifier() {
        if (verifier != null) {
            verifier.close();
            verifier = null;
        }
    }

    @Override
    protected byte[] engineSign() throws SignatureException {
        if (signingKey == null) throw new SignatureException("not initialised for signing");
        byte[] e = value(digest());
        byte[] rs = signingKey.sign(e);
        return swap(rs);
    }

    @Override
    protected boolean engineVerify(byte[] sigBytes) throws SignatureException {
        if (verifyingKey == null) throw new SignatureException("not initialised for verification");
        if (sigBytes == null || sigBytes.length != SIGNATURE_BYTES) {
            reset();
            throw new SignatureException("a GOST R 34.10-2001 signature is " + SIGNATURE_BYTES + " bytes, not "
                    + (sigBytes == null ? "null" : Integer.toString(sigBytes.length)));
        }
        byte[] e = value(digest());
        int status;
        try {
            status = SultraC.sultra_GOST_R3410_verify(verifier.handle(), e, swap(sigBytes));
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(verifyingKey);
        }
        switch (status) {
            case SultraC.STATUS_OK:
                return true;
            case SultraC.STATUS_SIGNATURE_MISMATCH, SultraC.STATUS_SIGNATURE_R_ZERO, SultraC.STATUS_SIGNATURE_S_ZERO,
                    SultraC.STATUS_SIGNATURE_R_RANGE, SultraC.STATUS_SIGNATURE_S_RANGE:
                return false;
            default:
                NativeContext.check(status, "GOST R 34.10-2001 verification");
                return false;
        }
    }

    /** The digest as the natives read it: most significant byte first. */
    private static byte[] value(byte[] digest) {
        byte[] e = new byte[32];
        for (int i = 0; i < 32; i++) e[i] = digest[31 - i];
        return e;
    }

    /** r ‖ s to s ‖ r and back. */
    private static byte[] swap(byte[] in) {
        byte[] out = new byte[SIGNATURE_BYTES];
        System.arraycopy(in, 32, out, 0, 32);
        System.arraycopy(in, 0, out, 32, 32);
        return out;
    }

    @Override
    @Deprecated
    protected void engineSetParameter(String param, Object value) {
        throw new InvalidParameterException("GOST R 34.10-2001 signatures take no parameters");
    }

    @Override
    @Deprecated
    protected Object engineGetParameter(String param) {
        throw new InvalidParameterException("GOST R 34.10-2001 signatures take no parameters");
    }

    /** {@code GOST3411withECGOST3410}: the message hashed with the provider's GOST3411. */
    public static final class WithGOST3411 extends GOST3410Signature {
        private final GOST3411Digest digest = new GOST3411Digest();

        public WithGOST3411() {}

        @Override
        protected void engineUpdate(byte b) {
            digest.engineUpdate(b);
        }

        @Override
        protected void engineUpdate(byte[] b, int off, int len) {
            digest.engineUpdate(b, off, len);
        }

        @Override
        protected void engineUpdate(ByteBuffer input) {
            digest.engineUpdate(input);
        }

        @Override
        byte[] digest() {
            return digest.engineDigest();
        }

        @Override
        void reset() {
            digest.engineReset();
        }
    }

    /** {@code NONEwithECGOST3410}: the data are the 32-byte GOST3411 digest, nothing else. */
    public static final class Raw extends GOST3410Signature {
        private final byte[] data = new byte[32];
        private int length;

        public Raw() {}

        @Override
        protected void engineUpdate(byte b) {
            if (length < data.length) data[length] = b;
            length = length < Integer.MAX_VALUE ? length + 1 : length;
        }

        @Override
        protected void engineUpdate(byte[] b, int off, int len) {
            if (len <= 0) return;
            if (length < data.length) System.arraycopy(b, off, data, length, Math.min(len, data.length - length));
            length = (int) Math.min(Integer.MAX_VALUE, (long) length + len);
        }

        @Override
        byte[] digest() throws SignatureException {
            int n = length;
            byte[] out = Arrays.copyOf(data, data.length);
            reset();
            if (n != data.length) {
                throw new SignatureException("NONEwithECGOST3410 takes exactly the 32-byte digest, not " + n + " bytes");
            }
            return out;
        }

        @Override
        void reset() {
            Arrays.fill(data, (byte) 0);
            length = 0;
        }
    }
}
