package com.nuvaro.security.gost.provider;

import java.io.InvalidObjectException;
import java.io.NotSerializableException;
import java.io.ObjectInputStream;
import java.io.ObjectStreamException;
import java.security.interfaces.ECPublicKey;
import java.security.spec.ECParameterSpec;
import java.security.spec.ECPoint;

/**
 * A GOST R 34.10 public key: a point on a named or custom curve of one
 * parameter set. Its encoding is the X.509 {@code SubjectPublicKeyInfo} with
 * the set's key, curve and digest identifiers; a key on a custom curve has none
 * ({@code getEncoded()} and {@code getFormat()} return null).
 *
 * <p>Immutable. Equal to another of the provider's public keys with the same
 * point on a curve with the same numbers under the same algorithm.
 * Serialized as its encoding.
 */
final class GOST3410PublicKey implements ECPublicKey {

    private static final long serialVersionUID = 1L;

    private final transient GostParameterSet set;
    private final transient GOST3410Curve curve;
    private final transient ECPoint w;
    private final transient byte[] x;
    private final transient byte[] y;

    /** A point already checked to lie on the set's curve. */
    GOST3410PublicKey(GostParameterSet set, ECPoint w) {
        this.set = set;
        this.curve = set.curve;
        this.w = w;
        this.x = curve.bigEndian(w.getAffineX());
        this.y = curve.bigEndian(w.getAffineY());
    }

    GostParameterSet parameterSet() {
        return set;
    }

    GOST3410Curve curve() {
        return curve;
    }

    /** The x coordinate, big-endian of the field's size (a copy). */
    byte[] x() {
        return x.clone();
    }

    /** The y coordinate, big-endian of the field's size (a copy). */
    byte[] y() {
        return y.clone();
    }

    @Override
    public ECPoint getW() {
        return w;
    }

    @Override
    public ECParameterSpec getParams() {
        return curve.ecParams;
    }

    @Override
    public String getAlgorithm() {
        return set.algorithm.keyAlgorithm();
    }

    @Override
    public String getFormat() {
        return curve.isNamed() ? "X.509" : null;
    }

    @Override
    public byte[] getEncoded() {
        return curve.isNamed() ? GOST3410Keys.encodePublic(set, x, y) : null;
    }

    @Override
    public boolean equals(Object other) {
        return other == this || other instanceof GOST3410PublicKey that
                && that.w.equals(w) && that.set.sameAs(set);
    }

    @Override
    public int hashCode() {
        return w.hashCode() * 31 + curve.numbersHash();
    }

    @Override
    public String toString() {
        return set.algorithm.description() + " public key on " + curve.describe() + "\n  x: "
                + java.util.HexFormat.of().formatHex(x) + "\n  y: " + java.util.HexFormat.of().formatHex(y);
    }

    private Object writeReplace() throws ObjectStreamException {
        byte[] encoded = getEncoded();
        if (encoded == null) throw new NotSerializableException("a key on a custom curve has no encoding");
        return new GOST3410Keys.Serialized(false, encoded);
    }

    private void readObject(ObjectInputStream in) throws InvalidObjectException {
        throw new InvalidObjectException("keys are read from their encoded form only");
    }
}
