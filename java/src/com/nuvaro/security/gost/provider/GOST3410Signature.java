package com.nuvaro.security.gost.provider;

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
 * {@code Signature} GOST R 34.10 with the byte conventions of BouncyCastle's
 * {@code GOST3411withECGOST3410} and OpenSSL's GOST engine: the digest (as
 * the algorithm's digest returns it, least significant byte first) is read
 * as a little-endian number, so the natives get it reversed; the signature
 * is s then r, each of the field's size (32 bytes for 2001), big-endian (the
 * natives' order is r then s). Sizes, the digest and the keys' algorithm come
 * from the {@link GostParameterSet} table.
 *
 * <p>Two services: {@link WithGOST3411} hashes the message with GOST3411
 * (D-A, zero starting value); {@link Raw} takes the digest itself
 * as its data. A signature not of exactly twice the field size is a
 * {@link SignatureException}; one that is well formed but wrong (r or s
 * zero or not below q included) verifies {@code false}.
 *
 * <p>Signing uses the private key's own native context under its lock, so
 * many {@code Signature} objects may share one key; nonces come from the
 * natives' generator and a {@code SecureRandom} given to {@code initSign}
 * is not used. Keys of other providers are imported at init. Verification
 * uses a native context of this object's own.
 *
 * <p>Like every JCA object, one {@code Signature} is meant for one thread at
 * a time. Used from two at once it does not break: a call that overlaps
 * another on the same native context fails with
 * {@link IllegalStateException}. A new {@code initVerify} or {@code initSign}
 * releases the previous verifying context at once, unless another thread is
 * still verifying with it; then that thread finishes and the context is
 * released once unreachable.
 */
public abstract class GOST3410Signature extends SignatureSpi {

    static {
        NativeLoader.load();
    }

    /** What this object is initialised for: signing with a key, or verifying with its own context. */
    private sealed interface Mode permits Signing, Verifying {}

    private record Signing(GOST3410PrivateKey key) implements Mode {}

    private record Verifying(GOST3410PublicKey key, KeyPairContext verifier) implements Mode {}

    final GostParameterSet.Algorithm algorithm;
    private volatile Mode mode;

    GOST3410Signature(GostParameterSet.Algorithm algorithm) {
        this.algorithm = algorithm;
    }

    /** The digest of the data so far, as the algorithm's digest gives it; the data are reset. */
    abstract byte[] digest() throws SignatureException;

    abstract void reset();

    @Override
    protected void engineInitSign(PrivateKey privateKey) throws InvalidKeyException {
        GOST3410PrivateKey key = GOST3410Keys.toPrivate(privateKey);
        requireAlgorithm(key.parameterSet());
        retire(mode, new Signing(key));
        reset();
    }

    @Override
    protected void engineInitSign(PrivateKey privateKey, SecureRandom random) throws InvalidKeyException {
        engineInitSign(privateKey);
    }

    @Override
    protected void engineInitVerify(PublicKey publicKey) throws InvalidKeyException {
        GOST3410PublicKey key = GOST3410Keys.toPublic(publicKey);
        GostParameterSet set = key.parameterSet();
        requireAlgorithm(set);
        KeyPairContext verifier = KeyPairContext.create(set.curve.params(), set.fieldBytes());
        try {
            verifier.setPublic(key.x(), key.y());
        } catch (RuntimeException e) {
            verifier.close();
            throw e;
        }
        retire(mode, new Verifying(key, verifier));
        reset();
    }

    private void requireAlgorithm(GostParameterSet set) throws InvalidKeyException {
        if (set.algorithm != algorithm) {
            throw new InvalidKeyException("a " + set.algorithm.description() + " key for a "
                    + algorithm.description() + " signature");
        }
    }

    /**
     * Installs the new mode and releases the old verifying context, unless
     * another thread is inside it: then it is left to the release queue,
     * which frees it once that thread is done and it is unreachable.
     */
    private void retire(Mode old, Mode next) {
        mode = next;
        if (old instanceof Verifying v) {
            try {
                v.verifier().close();
            } catch (IllegalStateException busy) {
                // Still in use by a racing verify; released when unreachable.
            }
        }
    }

    @Override
    protected byte[] engineSign() throws SignatureException {
        if (!(mode instanceof Signing signing)) throw new SignatureException("not initialised for signing");
        byte[] e = value(digest());
        return swap(signing.key().sign(e));
    }

    @Override
    protected boolean engineVerify(byte[] sigBytes) throws SignatureException {
        if (!(mode instanceof Verifying verifying)) throw new SignatureException("not initialised for verification");
        int length = algorithm.signatureBytes();
        if (sigBytes == null || sigBytes.length != length) {
            reset();
            throw new SignatureException("a " + algorithm.description() + " signature is " + length + " bytes, not "
                    + (sigBytes == null ? "null" : Integer.toString(sigBytes.length)));
        }
        byte[] e = value(digest());
        return verifying.verifier().verify(e, swap(sigBytes));
    }

    /** The digest as the natives read it: most significant byte first. */
    private static byte[] value(byte[] digest) {
        int n = digest.length;
        byte[] e = new byte[n];
        for (int i = 0; i < n; i++) e[i] = digest[n - 1 - i];
        return e;
    }

    /** r ‖ s to s ‖ r and back. */
    private static byte[] swap(byte[] in) {
        int half = in.length / 2;
        byte[] out = new byte[in.length];
        System.arraycopy(in, half, out, 0, half);
        System.arraycopy(in, 0, out, half, half);
        return out;
    }

    @Override
    @Deprecated
    protected void engineSetParameter(String param, Object value) {
        throw new InvalidParameterException(algorithm.description() + " signatures take no parameters");
    }

    @Override
    @Deprecated
    protected Object engineGetParameter(String param) {
        throw new InvalidParameterException(algorithm.description() + " signatures take no parameters");
    }

    /** {@code GOST3411withECGOST3410}: the message hashed with the algorithm's digest (GOST3411). */
    public static final class WithGOST3411 extends GOST3410Signature {
        private final GostParameterSet.Hash hash;
        private final byte[] one = new byte[1];

        public WithGOST3411() {
            super(GostParameterSet.GOST_R3410_2001);
            hash = algorithm.digest().get();
        }

        @Override
        protected void engineUpdate(byte b) {
            one[0] = b;
            hash.update(one, 0, 1);
        }

        @Override
        protected void engineUpdate(byte[] b, int off, int len) {
            hash.update(b, off, len);
        }

        @Override
        protected void engineUpdate(ByteBuffer input) {
            hash.update(input);
        }

        @Override
        byte[] digest() {
            byte[] d = new byte[algorithm.digestBytes()];
            hash.digest(d, 0);
            return d;
        }

        @Override
        void reset() {
            hash.reset();
        }
    }

    /** {@code NONEwithECGOST3410}: the data are the digest itself (32 bytes for 2001), nothing else. */
    public static final class Raw extends GOST3410Signature {
        private final byte[] data;
        private int length;

        public Raw() {
            super(GostParameterSet.GOST_R3410_2001);
            data = new byte[algorithm.digestBytes()];
        }

        @Override
        protected void engineUpdate(byte b) {
            if (length < data.length) data[length] = b;
            length = length < Integer.MAX_VALUE ? length + 1 : length;
        }

        @Override
        protected void engineUpdate(byte[] b, int off, int len) {
            if (len <= 0) return;
            int at = length;
            if (at < data.length) System.arraycopy(b, off, data, at, Math.min(len, data.length - at));
            length = (int) Math.min(Integer.MAX_VALUE, (long) at + len);
        }

        @Override
        byte[] digest() throws SignatureException {
            int n = length;
            byte[] out = Arrays.copyOf(data, data.length);
            reset();
            if (n != data.length) {
                throw new SignatureException("NONEwithECGOST3410 takes exactly the " + data.length
                        + "-byte digest, not " + n + " bytes");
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
