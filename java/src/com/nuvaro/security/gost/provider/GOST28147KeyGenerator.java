package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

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
 * The keys are {@link javax.security.auth.Destroyable}: {@code destroy()} wipes their bytes.
 */
public final class GOST28147KeyGenerator extends KeyGeneratorSpi {

    static {
        NativeLoader.load();
    }

    static final int KEY_BYTES = 32;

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
        byte[] key = new byte[KEY_BYTES];
        try {
            SultraC.sultra_Random_Secure(0, key);
            return new GeneratedKey(key);
        } finally {
            Arrays.fill(key, (byte) 0);
        }
    }

    /**
     * A raw 32-byte GOST28147 key that can be destroyed. Equal to any
     * {@code SecretKey} with the same algorithm and bytes, such as a
     * {@code SecretKeySpec}.
     */
    static final class GeneratedKey implements SecretKey {
        private static final long serialVersionUID = 1L;

        private final byte[] key;
        private volatile boolean destroyed;

        GeneratedKey(byte[] key) {
            this.key = key.clone();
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
         * A copy of the key bytes (wipe it when done), or null once destroyed:
         * JCA consumers then refuse the key, and {@code SecretKeySpec.equals}
         * sees no match instead of an exception.
         */
        @Override
        public byte[] getEncoded() {
            return destroyed ? null : key.clone();
        }

        @Override
        public void destroy() {
            destroyed = true;
            Arrays.fill(key, (byte) 0);
        }

        @Override
        public boolean isDestroyed() {
            return destroyed;
        }

        @Override
        public boolean equals(Object other) {
            if (this == other) {
                return true;
            }
            if (!(other instanceof SecretKey that) || destroyed
                    || !"GOST28147".equalsIgnoreCase(that.getAlgorithm())) {
                return false;
            }
            byte[] theirs = that.getEncoded();
            try {
                return MessageDigest.isEqual(key, theirs);
            } finally {
                if (theirs != null) {
                    Arrays.fill(theirs, (byte) 0);
                }
            }
        }

        @Override
        public int hashCode() {
            // SecretKeySpec's rule, so equal keys of either class hash alike.
            int h = 0;
            for (int i = 1; i < key.length; i++) {
                h += key[i] * i;
            }
            return h ^ "gost28147".hashCode();
        }
    }
}
