package com.nuvaro.security.gost.provider;

import java.math.BigInteger;
import java.security.InvalidAlgorithmParameterException;
import java.security.spec.ECField;
import java.security.spec.ECFieldFp;
import java.security.spec.ECParameterSpec;
import java.security.spec.ECPoint;
import java.security.spec.EllipticCurve;

/**
 * A GOST R 34.10 curve as the keys use it: its numbers, its
 * {@link ECParameterSpec} and its native tables ({@link CurveParams}).
 *
 * <p>The named curves are listed here once; {@link GostParameterSet} pairs
 * them with the signature algorithms. A named curve's tables are built the
 * first time a key needs them and kept for the process; a custom curve owns
 * its tables, released once the curve and every key on it are unreachable.
 */
final class GOST3410Curve {

    final String name;   // null for a custom curve
    final String oid;    // null for a custom curve
    final ECParameterSpec ecParams;
    final BigInteger p, q, a, b;
    /** The size of the field and of every number of the curve, in bytes. */
    final int fieldBytes;
    private final byte[] qBytes;
    private final byte[][] numbers;   // p, q, a, b, x, y, each fieldBytes big-endian
    private volatile CurveParams params;

    private GOST3410Curve(String name, String oid, String p, String q, String a, String b, String x, String y) {
        this.name = name;
        this.oid = oid;
        this.p = new BigInteger(p, 16);
        this.q = new BigInteger(q, 16);
        this.a = new BigInteger(a, 16);
        this.b = new BigInteger(b, 16);
        this.fieldBytes = p.length() / 2;
        this.ecParams = new GOST3410NamedCurveSpec(name, oid,
                new EllipticCurve(new ECFieldFp(this.p), this.a, this.b),
                new ECPoint(new BigInteger(x, 16), new BigInteger(y, 16)), this.q);
        this.numbers = numbers(ecParams, fieldBytes);
        this.qBytes = numbers[1];
    }

    private GOST3410Curve(ECParameterSpec curveParams, int fieldBytes, byte[][] numbers, CurveParams params) {
        this.name = null;
        this.oid = null;
        this.ecParams = curveParams;
        this.p = ((ECFieldFp) curveParams.getCurve().getField()).getP();
        this.q = curveParams.getOrder();
        this.a = curveParams.getCurve().getA();
        this.b = curveParams.getCurve().getB();
        this.fieldBytes = fieldBytes;
        this.numbers = numbers;
        this.qBytes = numbers[1];
        this.params = params;
    }

    // CryptoPro-A and XchA, CryptoPro-C and XchB share their numbers.
    private static final String A_P = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFD97";
    private static final String A_Q = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF6C611070995AD10045841B09B761B893";
    private static final String A_A = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFD94";
    private static final String A_B = "00000000000000000000000000000000000000000000000000000000000000A6";
    private static final String A_X = "0000000000000000000000000000000000000000000000000000000000000001";
    private static final String A_Y = "8D91E471E0989CDA27DF505A453F2B7635294F2DDF23E3B122ACC99C9E9F1E14";
    private static final String C_P = "9B9F605F5A858107AB1EC85E6B41C8AACF846E86789051D37998F7B9022D759B";
    private static final String C_Q = "9B9F605F5A858107AB1EC85E6B41C8AA582CA3511EDDFB74F02F3A6598980BB9";
    private static final String C_A = "9B9F605F5A858107AB1EC85E6B41C8AACF846E86789051D37998F7B9022D7598";
    private static final String C_B = "000000000000000000000000000000000000000000000000000000000000805A";
    private static final String C_X = "0000000000000000000000000000000000000000000000000000000000000000";
    private static final String C_Y = "41ECE55743711A8C3CBF3783CD08C0EE4D4DC440D4641A8F366E550DFDB3BB67";

    static final GOST3410Curve TEST = new GOST3410Curve("GostR3410-2001-TestParamSet", "1.2.643.2.2.35.0",
            "8000000000000000000000000000000000000000000000000000000000000431",
            "8000000000000000000000000000000150FE8A1892976154C59CFC193ACCF5B3",
            "0000000000000000000000000000000000000000000000000000000000000007",
            "5FBFF498AA938CE739B8E022FBAFEF40563F6E6A3472FC2A514C0CE9DAE23B7E",
            "0000000000000000000000000000000000000000000000000000000000000002",
            "08E2A8A0E65147D4BD6316030E16D19C85C97F0A9CA267122B96ABBCEA7E8FC8");
    static final GOST3410Curve CRYPTOPRO_A = new GOST3410Curve("GostR3410-2001-CryptoPro-A", "1.2.643.2.2.35.1",
            A_P, A_Q, A_A, A_B, A_X, A_Y);
    static final GOST3410Curve CRYPTOPRO_B = new GOST3410Curve("GostR3410-2001-CryptoPro-B", "1.2.643.2.2.35.2",
            "8000000000000000000000000000000000000000000000000000000000000C99",
            "800000000000000000000000000000015F700CFFF1A624E5E497161BCC8A198F",
            "8000000000000000000000000000000000000000000000000000000000000C96",
            "3E1AF419A269A5F866A7D3C25C3DF80AE979259373FF2B182F49D4CE7E1BBC8B",
            "0000000000000000000000000000000000000000000000000000000000000001",
            "3FA8124359F96680B83D1C3EB2C070E5C545C9858D03ECFB744BF8D717717EFC");
    static final GOST3410Curve CRYPTOPRO_C = new GOST3410Curve("GostR3410-2001-CryptoPro-C", "1.2.643.2.2.35.3",
            C_P, C_Q, C_A, C_B, C_X, C_Y);
    static final GOST3410Curve XCH_A = new GOST3410Curve("GostR3410-2001-CryptoPro-XchA", "1.2.643.2.2.36.0",
            A_P, A_Q, A_A, A_B, A_X, A_Y);
    static final GOST3410Curve XCH_B = new GOST3410Curve("GostR3410-2001-CryptoPro-XchB", "1.2.643.2.2.36.1",
            C_P, C_Q, C_A, C_B, C_X, C_Y);

    /**
     * A custom curve for an algorithm with fields of {@code algorithm.fieldBytes()},
     * with tables of its own, after checks the natives do not make (prime
     * field and order of the algorithm's size, coefficients reduced, the base
     * point on the curve).
     */
    static GOST3410Curve custom(ECParameterSpec curveParams, GostParameterSet.Algorithm algorithm)
            throws InvalidAlgorithmParameterException {
        String what = algorithm.description();
        ECField field = curveParams.getCurve().getField();
        if (!(field instanceof ECFieldFp fp)) {
            throw new InvalidAlgorithmParameterException(what + " needs a prime field");
        }
        BigInteger p = fp.getP();
        BigInteger q = curveParams.getOrder();
        BigInteger a = curveParams.getCurve().getA();
        BigInteger b = curveParams.getCurve().getB();
        ECPoint g = curveParams.getGenerator();
        int bits = 8 * algorithm.fieldBytes();
        if (p.bitLength() != bits || q.bitLength() != bits) {
            throw new InvalidAlgorithmParameterException(what + " needs a " + bits + "-bit field and order");
        }
        if (!p.isProbablePrime(64) || !q.isProbablePrime(64)) {
            throw new InvalidAlgorithmParameterException("the field size and the order must be prime");
        }
        if (a.signum() < 0 || a.compareTo(p) >= 0 || b.signum() < 0 || b.compareTo(p) >= 0) {
            throw new InvalidAlgorithmParameterException("the curve coefficients must lie in [0, p)");
        }
        if (g == null || g == ECPoint.POINT_INFINITY || !onCurve(p, a, b, g.getAffineX(), g.getAffineY())) {
            throw new InvalidAlgorithmParameterException("the base point is not on the curve");
        }
        byte[][] n = numbers(curveParams, algorithm.fieldBytes());
        CurveParams params = CurveParams.custom(n);
        if (params == null) throw new InvalidAlgorithmParameterException("the natives refuse these curve parameters");
        return new GOST3410Curve(curveParams, algorithm.fieldBytes(), n, params);
    }

    /** The curve's native tables, built on first use for a named curve. */
    CurveParams params() {
        CurveParams c = params;
        if (c == null) params = c = CurveParams.named(numbers);
        return c;
    }

    boolean isNamed() {
        return name != null;
    }

    /** A description for messages and {@code toString}. */
    String describe() {
        return name != null ? name : "a custom curve";
    }

    /** Same field, coefficients, base point and order (names aside). */
    boolean sameNumbers(ECParameterSpec other) {
        if (other == null || !(other.getCurve().getField() instanceof ECFieldFp fp)) return false;
        return fp.getP().equals(p) && other.getCurve().getA().equals(a) && other.getCurve().getB().equals(b)
                && other.getOrder().equals(q) && other.getCofactor() == ecParams.getCofactor()
                && other.getGenerator().equals(ecParams.getGenerator());
    }

    boolean sameNumbers(GOST3410Curve other) {
        return other == this || sameNumbers(other.ecParams);
    }

    int numbersHash() {
        return p.hashCode() * 31 + q.hashCode();
    }

    /** Whether a point with these coordinates lies on the curve (coordinates in [0, p)). */
    boolean contains(BigInteger x, BigInteger y) {
        return onCurve(p, a, b, x, y);
    }

    private static boolean onCurve(BigInteger p, BigInteger a, BigInteger b, BigInteger x, BigInteger y) {
        if (x.signum() < 0 || x.compareTo(p) >= 0 || y.signum() < 0 || y.compareTo(p) >= 0) return false;
        BigInteger right = x.multiply(x).add(a).multiply(x).add(b).mod(p);
        return y.multiply(y).mod(p).equals(right);
    }

    /**
     * Whether {@code fieldBytes} big-endian bytes hold a value in [1, q),
     * compared byte by byte so that no number object holds a private value.
     */
    boolean validPrivate(byte[] d) {
        if (d.length != fieldBytes) return false;
        int zero = 0;
        for (byte v : d) zero |= v;
        if (zero == 0) return false;
        for (int i = 0; i < fieldBytes; i++) {
            int x = d[i] & 0xFF;
            int y = qBytes[i] & 0xFF;
            if (x != y) return x < y;
        }
        return false;
    }

    static byte[] be32(BigInteger v) {
        return bigEndian(v, 32);
    }

    /** The low {@code n} bytes of a non-negative number, big-endian. */
    static byte[] bigEndian(BigInteger v, int n) {
        byte[] raw = v.toByteArray();
        byte[] out = new byte[n];
        int k = Math.min(raw.length, n);
        System.arraycopy(raw, raw.length - k, out, n - k, k);
        return out;
    }

    /** This curve's numbers' size, big-endian. */
    byte[] bigEndian(BigInteger v) {
        return bigEndian(v, fieldBytes);
    }

    private static byte[][] numbers(ECParameterSpec curveParams, int n) {
        EllipticCurve c = curveParams.getCurve();
        ECPoint g = curveParams.getGenerator();
        return new byte[][] {bigEndian(((ECFieldFp) c.getField()).getP(), n), bigEndian(curveParams.getOrder(), n),
                bigEndian(c.getA(), n), bigEndian(c.getB(), n), bigEndian(g.getAffineX(), n), bigEndian(g.getAffineY(), n)};
    }
}
