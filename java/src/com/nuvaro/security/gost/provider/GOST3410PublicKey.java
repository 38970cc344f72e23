package com.nuvaro.security.gost.provider;

import java.io.InvalidObjectException;
import java.io.NotSerializableException;
import java.io.ObjectInputStream;
import java.io.ObjectStreamException;
import java.security.interfaces.ECPublicKey;
import java.security.spec.ECParameterSpec;
import java.security.spec.ECPoint;

/**
 * A GOST R 34.10-2001 public key: a point on a named or custom curve. Its
 * encoding is the X.509 {@code SubjectPublicKeyInfo} with the curve's and
 * the digest's parameter identifiers; a key on a custom curve has none
 * ({@code getEncoded()} and {@code getFormat()} return null).
 *
 * <p>Immutable. Equal to another of the provider's public keys with the same
 * point on a curve with the same numbers. Serialized as its encoding.
 */
final class GOST3410PublicKey implements ECPublicKey {

    private static final long serialVersionUID = 1L;

    private final transient GOST3410Curve curve;
    private final transient ECPoint w;
    private final transient byte[] x;
    private final transient byte[] y;

    /** A point already checked to lie on the curve. */
    GOST3410PublicKey(GOST3410Curve curve, ECPoint w) {
        this.curve = curve;
        this.w = w;
        this.x = GOST3410Curve.be32(w.getAffineX());
        this.y = GOST3410Curve.be32(w.getAffineY());
    }

    GOST3410Curve curve() {
        return curve;
    }

    /** The x coordinate, 32 bytes big-endian (a copy). */
    byte[] x() {
        return x.clone();
    }

    /** The y coordinate, 32 bytes big-endian (a copy). */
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
        return GOST3410Keys.ALGORITHM;
    }

    @Override
    public String getFormat() {
        return curve.isNamed() ? "X.509" : null;
    }

    @Override
    public byte[] getEncoded() {
        return curve.isNamed() ? GOST3410Keys.encodePublic(curve, x, y) : null;
    }

    @Override
    public boolean equals(Object other) {
        return other == this || other instanceof GOST3410PublicKey that
                && that.w.equals(w) && that.curve.sameNumbers(curve);
    }

    @Override
    public int hashCode() {
        return w.hashCode() * 31 + curve.numbersHash();
    }

    @Override
    public String toString() {
        return "GOST R 34.10-2001 public key on " + curve.describe() + "\n  x: "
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
