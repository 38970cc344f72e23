package com.nuvaro.security.gost.provider;

import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.Key;
import java.util.Arrays;
import javax.crypto.SecretKey;

/** The arguments the GOST 28147-89 services share: reading a key and checking a synchro. */
final class Gost28147Args {
    private Gost28147Args() {}

    static final int BLOCK = 8;
    static final int KEY_BYTES = 32;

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

    /** The synchro (or a MAC's initial value) if it has 8 bytes; null stays null. */
    static byte[] synchro(byte[] iv, String what) throws InvalidAlgorithmParameterException {
        if (iv != null && iv.length != BLOCK) {
            throw new InvalidAlgorithmParameterException(what + " must be 8 bytes, got " + iv.length);
        }
        return iv;
    }
}
