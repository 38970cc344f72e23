package com.nuvaro.security.gost.provider;

import java.io.InvalidObjectException;
import java.io.NotSerializableException;
import java.io.ObjectInputStream;
import java.io.ObjectStreamException;
import java.math.BigInteger;
import java.security.interfaces.ECPublicKey;
import java.security.spec.ECParameterSpec;
import java.security.spec.ECPoint;
import java.util.Arrays;

/**
 * A GOST R 34.10 private key. The value lives only in a native key-pair
 * context ({@link KeyPairContext}), as two shares refreshed on every use; it
 * is formed in the Java heap only by {@link #getS()} and the encodings, when
 * the caller asks.
 *
 * <p>Any number of threads may sign with one key: every use of the context
 * holds the key's lock. {@link #destroy()} wipes and releases the context;
 * every later use of the value, a {@code Signature} initialised earlier
 * included, raises {@link IllegalStateException}.
 *
 * <p>The public point is derived at generation or import and kept beside
 * the context: equality compares it and the parameter set (the point
 * determines the private value), and the hash code comes from it, so neither
 * touches the private value. Serialized as its PKCS#8 encoding.
 */
final class GOST3410PrivateKey implements GOSTPrivateKey {

    private static final long serialVersionUID = 1L;

    private final transient GostParameterSet set;
    private final transient KeyPairContext context;
    private final transient GOST3410PublicKey publicKey;
    private final transient Object lock = new Object();
    private transient volatile boolean destroyed;

    private GOST3410PrivateKey(GostParameterSet set, KeyPairContext context, GOST3410PublicKey publicKey) {
        this.set = set;
        this.context = context;
        this.publicKey = publicKey;
    }

    /** A new key pair's private key, drawn by the natives' strengthened generator. */
    static GOST3410PrivateKey generate(GostParameterSet set) {
        KeyPairContext ctx = KeyPairContext.create(set.curve.params(), set.fieldBytes());
        try {
            ctx.generatePrivate();
            return withPublic(set, ctx);
        } catch (RuntimeException e) {
            ctx.close();
            throw e;
        }
    }

    /**
     * A key from its value, big-endian of the field's size, already checked
     * to lie in [1, q). The caller wipes {@code d}.
     */
    static GOST3410PrivateKey of(GostParameterSet set, byte[] d) {
        KeyPairContext ctx = KeyPairContext.create(set.curve.params(), set.fieldBytes());
        try {
            ctx.setPrivate(d);
            return withPublic(set, ctx);
        } catch (RuntimeException e) {
            ctx.close();
            throw e;
        }
    }

    private static GOST3410PrivateKey withPublic(GostParameterSet set, KeyPairContext ctx) {
        ctx.derivePublic();
        byte[][] xy = ctx.getPublic();
        ECPoint w = new ECPoint(new BigInteger(1, xy[0]), new BigInteger(1, xy[1]));
        return new GOST3410PrivateKey(set, ctx, new GOST3410PublicKey(set, w));
    }

    GostParameterSet parameterSet() {
        return set;
    }

    GOST3410Curve curve() {
        return set.curve;
    }

    /** The public key of the pair, whether or not this key is destroyed. */
    GOST3410PublicKey publicKey() {
        return publicKey;
    }

    /** Signs a digest value given big-endian: r then s, big-endian. */
    byte[] sign(byte[] e) {
        synchronized (lock) {
            requireLive();
            return context.sign(e);
        }
    }

    /** The value, big-endian, in a new array the caller wipes. */
    byte[] value() {
        synchronized (lock) {
            requireLive();
            return context.getPrivate();
        }
    }

    void requireLive() {
        if (destroyed) throw new IllegalStateException("the " + set.algorithm.description() + " private key has been destroyed");
    }

    /** The private value; the returned number cannot be wiped, so ask only when it must leave the context. */
    @Override
    public BigInteger getS() {
        byte[] d = value();
        try {
            return new BigInteger(1, d);
        } finally {
            Arrays.fill(d, (byte) 0);
        }
    }

    @Override
    public ECPublicKey getPublicKey() {
        requireLive();
        return publicKey;
    }

    @Override
    public ECParameterSpec getParams() {
        return set.curve.ecParams;
    }

    @Override
    public String getAlgorithm() {
        return set.algorithm.keyAlgorithm();
    }

    @Override
    public String getFormat() {
        return set.isNamed() ? "PKCS#8" : null;
    }

    /** PKCS#8 version 1, the value as an OCTET STRING in the OCTET STRING, little-endian; null on a custom curve. */
    @Override
    public byte[] getEncoded() {
        return encoded(false);
    }

    @Override
    public byte[] getEncodedWithPublicKey() {
        return encoded(true);
    }

    private byte[] encoded(boolean withPublic) {
        if (!set.isNamed()) {
            requireLive();
            return null;
        }
        byte[] d = value();
        try {
            return GOST3410Keys.encodePrivate(set, d, withPublic ? publicKey : null);
        } finally {
            Arrays.fill(d, (byte) 0);
        }
    }

    @Override
    public void destroy() {
        synchronized (lock) {
            destroyed = true;
            context.close();
        }
    }

    @Override
    public boolean isDestroyed() {
        return destroyed;
    }

    @Override
    public boolean equals(Object other) {
        if (other == this) return true;
        return other instanceof GOST3410PrivateKey that && !destroyed && !that.destroyed
                && that.publicKey.equals(publicKey);
    }

    @Override
    public int hashCode() {
        return publicKey.hashCode() ^ 0x3410;
    }

    @Override
    public String toString() {
        return set.algorithm.description() + " private key on " + set.curve.describe() + (destroyed ? " (destroyed)" : "");
    }

    private Object writeReplace() throws ObjectStreamException {
        if (destroyed) throw new NotSerializableException("the key has been destroyed");
        byte[] encoded = getEncoded();
        if (encoded == null) throw new NotSerializableException("a key on a custom curve has no encoding");
        return new GOST3410Keys.Serialized(true, encoded);
    }

    private void readObject(ObjectInputStream in) throws InvalidObjectException {
        throw new InvalidObjectException("keys are read from their encoded form only");
    }
}
