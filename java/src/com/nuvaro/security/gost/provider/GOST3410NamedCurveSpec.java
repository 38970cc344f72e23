package com.nuvaro.security.gost.provider;

import java.math.BigInteger;
import java.security.spec.ECParameterSpec;
import java.security.spec.ECPoint;
import java.security.spec.EllipticCurve;

/**
 * The parameters of a named GOST R 34.10-2001 curve, as the provider's keys
 * return them from {@code getParams()}: an {@link ECParameterSpec} that also
 * carries the set's name and object identifier.
 *
 * <p>Any {@code ECParameterSpec} with the same numbers names the same curve
 * when given to the provider; the name only tells which identifier an
 * encoding carries (CryptoPro-A and XchA, CryptoPro-C and XchB are the same
 * curves under two identifiers).
 */
public final class GOST3410NamedCurveSpec extends ECParameterSpec {

    private final String name;
    private final String oid;

    GOST3410NamedCurveSpec(String name, String oid, EllipticCurve curve, ECPoint generator, BigInteger order) {
        super(curve, generator, order, 1);
        this.name = name;
        this.oid = oid;
    }

    /** The set's name, e.g. {@code GostR3410-2001-CryptoPro-A}. */
    public String getName() {
        return name;
    }

    /** The set's object identifier in dotted form, e.g. {@code 1.2.643.2.2.35.1}. */
    public String getObjectIdentifier() {
        return oid;
    }

    @Override
    public String toString() {
        return name + " (" + oid + ")";
    }
}
