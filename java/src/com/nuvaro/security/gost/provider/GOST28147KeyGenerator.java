package com.nuvaro.security.gost.provider;

import java.io.IOException;
import java.io.NotSerializableException;
import java.io.ObjectInputStream;
import java.io.ObjectOutputStream;
import java.io.ObjectStreamException;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidParameterException;
import java.security.MessageDigest;
import java.security.SecureRandom;
import java.security.spec.AlgorithmParameterSpec;
import java.util.Arrays;
import javax.crypto.KeyGeneratorSpi;
import javax.crypto.SecretKey;

/**
 * {@code KeyGenerator} GOST28147: 32-byte keys from the natives' strengthened
 * generator (the default random state).
 *
 * <p>A {@code SecureRandom} passed to {@code init} is not used: every key
 * comes from the library's generator, whatever the caller supplies, so a
 * weak or seeded-for-testing {@code SecureRandom} cannot make keys
 * predictable. The only key size is 256 bits; no algorithm parameters are taken.
 *
 * <p>The keys keep their bytes as two shares in native memory and form them
 * only in the array each {@code getEncoded()} returns. They are
 * {@link javax.security.auth.Destroyable}: {@code destroy()} wipes and
 * releases the shares. They cannot be serialised, since that would write
 * the key in the clear: wrap it, or serialise a {@code SecretKeySpec} of its
 * encoding if that is really wanted.
 */
public final class GOST28147KeyGenerator extends KeyGeneratorSpi {

    static {
        NativeLoader.load();
    }

    static final int KEY_BYTES = Gost28147Args.KEY_BYTES;

    public GOST28147KeyGenerator() {}

    @Override
    protected void engineInit(SecureRandom random) {
        // Nothing to set: keys always come from the native generator.
    }

    @Override
    protected void engineInit(AlgorithmParameterSpec params, SecureRandom random)
            throws InvalidAlgorithmParameterException {
        throw new InvalidAlgorithmParameterException(
                "GOST28147 key generation takes no parameters (got " + (params == null ? "null" : params.getClass().getName()) + ")");
    }

    @Override
    protected void engineInit(int keySize, SecureRandom random) {
        if (keySize != 8 * KEY_BYTES) {
            throw new InvalidParameterException("GOST28147 keys are 256 bits, not " + keySize);
        }
    }

    @Override
    protected SecretKey engineGenerateKey() {
        return new GeneratedKey(SecretShares.generate(KEY_BYTES));
    }

    /**
     * A raw 32-byte GOST28147 key held as native shares, that can be
     * destroyed. Equal to any {@code SecretKey} with the same algorithm and
     * bytes, such as a {@code SecretKeySpec}, and hashed as
     * {@code SecretKeySpec} hashes those bytes, so that equal keys of either
     * class hash alike; the bytes are formed for that and wiped at once.
     */
    static final class GeneratedKey implements SecretKey {
        private static final long serialVersionUID = 2L;

        private final transient SecretShares shares;

        GeneratedKey(SecretShares shares) {
            this.shares = shares;
        }

        @Override
        public String getAlgorithm() {
            return "GOST28147";
        }

        @Override
        public String getFormat() {
            return "RAW";
        }

        /**
         * The key bytes in a fresh array (wipe it when done), or null once
         * destroyed: JCA consumers then refuse the key, and
         * {@code SecretKeySpec.equals} sees no match instead of an exception.
         */
        @Override
        public byte[] getEncoded() {
            return shares.get();
        }

        @Override
        public void destroy() {
            shares.close();
        }

        @Override
        public boolean isDestroyed() {
            return shares.isClosed();
        }

        @Override
        public boolean equals(Object other) {
            if (this == other) {
                return true;
            }
            if (!(other instanceof SecretKey that) || !"GOST28147".equalsIgnoreCase(that.getAlgorithm())) {
                return false;
            }
            byte[] ours = null;
            byte[] theirs = null;
            try {
                ours = getEncoded();
                if (ours == null) return false;
                theirs = that.getEncoded();
                return theirs != null && MessageDigest.isEqual(ours, theirs);
            } finally {
                if (ours != null) Arrays.fill(ours, (byte) 0);
                if (theirs != null) Arrays.fill(theirs, (byte) 0);
            }
        }

        @Override
        public int hashCode() {
            // SecretKeySpec's rule; a destroyed key, equal to nothing but itself, hashes by its name.
            byte[] key = getEncoded();
            int h = 0;
            if (key != null) {
                for (int i = 1; i < key.length; i++) h += key[i] * i;
                Arrays.fill(key, (byte) 0);
            }
            return h ^ "gost28147".hashCode();
        }

        @Override
        public String toString() {
            return "GOST28147 secret key" + (isDestroyed() ? " (destroyed)" : "");
        }

        /** Refused: serialising would write the key in the clear. */
        private Object writeReplace() throws ObjectStreamException {
            throw new NotSerializableException("a generated GOST28147 key is not serialisable (its bytes stay in native memory)");
        }

        private void writeObject(ObjectOutputStream out) throws IOException {
            throw new NotSerializableException("a generated GOST28147 key is not serialisable (its bytes stay in native memory)");
        }

        private void readObject(ObjectInputStream in) throws IOException {
            throw new NotSerializableException("a generated GOST28147 key is not serialisable");
        }
    }
}
