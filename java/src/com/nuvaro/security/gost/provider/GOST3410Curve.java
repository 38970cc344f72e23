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
    final BigInteger p, q, a, b, x, y;
    final int cofactor;
    /** The size of the field and of every number of the curve, in bytes. */
    final int fieldBytes;
    private final byte[] qBytes;
    private final byte[][] numbers;   // p, q, a, b, x, y, each fieldBytes big-endian
    private volatile CurveParams params;

    /** A named curve from its constants, which are trusted and not checked. */
    private GOST3410Curve(String name, String oid, String p, String q, String a, String b, String x, String y) {
        this(name, oid, new Numbers(new BigInteger(p, 16), new BigInteger(a, 16), new BigInteger(b, 16),
                new BigInteger(x, 16), new BigInteger(y, 16), new BigInteger(q, 16), 1), p.length() / 2, null);
    }

    private GOST3410Curve(String name, String oid, Numbers n, int fieldBytes, CurveParams params) {
        this.name = name;
        this.oid = oid;
        this.p = n.p;
        this.q = n.q;
        this.a = n.a;
        this.b = n.b;
        this.x = n.x;
        this.y = n.y;
        this.cofactor = n.cofactor;
        this.fieldBytes = fieldBytes;
        EllipticCurve curve = new EllipticCurve(new ECFieldFp(p), a, b);
        ECPoint g = new ECPoint(x, y);
        this.ecParams = name != null ? new GOST3410NamedCurveSpec(name, oid, curve, g, q)
                : new ECParameterSpec(curve, g, q, cofactor);
        this.numbers = bytes(n, fieldBytes);
        this.qBytes = numbers[1];
        this.params = params;
    }

    /**
     * The numbers of a curve: field size p, coefficients a and b, base point
     * (x, y), its order q and the cofactor. Made from the constants or, for
     * a caller's curve, by {@link #numbersOf}: numbers of our own, so that
     * what is checked is what is used.
     */
    record Numbers(BigInteger p, BigInteger a, BigInteger b, BigInteger x, BigInteger y, BigInteger q, int cofactor) {}

    /**
     * The numbers of a caller's curve parameters, each getter called exactly
     * once and each number copied into a {@code BigInteger} of our own: an
     * {@code ECParameterSpec} (or its curve, field, point or numbers) of a
     * subclass may answer differently on each call, and everything later,
     * the checks, the comparison with the named curves and the native tables,
     * reads this copy only.
     */
    static Numbers numbersOf(ECParameterSpec curveParams) throws InvalidAlgorithmParameterException {
        EllipticCurve curve = curveParams.getCurve();
        ECPoint g = curveParams.getGenerator();
        BigInteger order = curveParams.getOrder();
        int h = curveParams.getCofactor();
        if (curve == null || g == null || order == null) {
            throw new InvalidAlgorithmParameterException("the curve parameters lack a curve, a base point or an order");
        }
        ECField field = curve.getField();
        BigInteger a = own(curve.getA());
        BigInteger b = own(curve.getB());
        if (!(field instanceof ECFieldFp fp)) {
            throw new InvalidAlgorithmParameterException("GOST R 34.10 needs a prime field");
        }
        BigInteger p = own(fp.getP());
        if (g == ECPoint.POINT_INFINITY) {
            throw new InvalidAlgorithmParameterException("the base point is the point at infinity");
        }
        BigInteger x = own(g.getAffineX());
        BigInteger y = own(g.getAffineY());
        if (p == null || a == null || b == null || x == null || y == null) {
            throw new InvalidAlgorithmParameterException("the curve parameters lack a number");
        }
        return new Numbers(p, a, b, x, y, own(order), h);
    }

    /** p, q, a, b, x and y, each {@code fieldBytes} big-endian, as the natives take them. */
    private static byte[][] bytes(Numbers n, int fieldBytes) {
        return new byte[][] {bigEndian(n.p, fieldBytes), bigEndian(n.q, fieldBytes), bigEndian(n.a, fieldBytes),
                bigEndian(n.b, fieldBytes), bigEndian(n.x, fieldBytes), bigEndian(n.y, fieldBytes)};
    }

    /** A {@code BigInteger} of our own with the value {@code v} gives once, or null. */
    private static BigInteger own(BigInteger v) {
        return v == null ? null : new BigInteger(v.toByteArray());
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

    /** The embedding degrees below which a curve is refused (the MOV condition: p^t != 1 mod q). */
    private static final int MOV_DEGREES = 31;

    /**
     * A custom curve for an algorithm with fields of {@code algorithm.fieldBytes()},
     * with tables of its own, once its numbers pass {@link #check}.
     */
    static GOST3410Curve custom(Numbers n, GostParameterSet.Algorithm algorithm)
            throws InvalidAlgorithmParameterException {
        check(n, algorithm);
        CurveParams params = CurveParams.custom(bytes(n, algorithm.fieldBytes()));
        if (params == null) throw new InvalidAlgorithmParameterException("the natives refuse these curve parameters");
        return new GOST3410Curve(null, null, n, algorithm.fieldBytes(), params);
    }

    /**
     * Refuses a curve that is not a sound GOST R 34.10 curve of the
     * algorithm's size, cheapest check first:
     * <ul>
     * <li>p and q of the algorithm's size, both prime;
     * <li>a, b, x and y in [0, p), the base point (x, y) on the curve (so not
     *     the point at infinity);
     * <li>4a&sup3; + 27b&sup2; != 0 mod p (no cusp or node), a != 0 and b != 0
     *     (j-invariant neither 0 nor 1728);
     * <li>h&middot;q in the Hasse interval, |p + 1 - h&middot;q| &lt;= 2&radic;p, for
     *     h = round((p + 1) / q), the only multiple of q that can lie there
     *     when q &gt; 4&radic;p; the cofactor given must be that h;
     * <li>h&middot;q != p (no anomalous curve) and p^t != 1 mod q for t = 1 to
     *     {@value #MOV_DEGREES} (embedding degree above 31): with the
     *     j-invariant, the conditions GOST R 34.10-2001 sets on its curves;
     * <li>q&middot;G = O, computed here (so q is G's order, q being prime).
     * </ul>
     * These are public numbers: they are computed with {@code BigInteger}.
     */
    static void check(Numbers n, GostParameterSet.Algorithm algorithm) throws InvalidAlgorithmParameterException {
        BigInteger p = n.p;
        BigInteger q = n.q;
        int bits = 8 * algorithm.fieldBytes();
        if (p.bitLength() != bits || q.bitLength() != bits || p.signum() < 0 || q.signum() < 0) {
            throw new InvalidAlgorithmParameterException(algorithm.description() + " needs a " + bits + "-bit field and order");
        }
        if (!p.isProbablePrime(64) || !q.isProbablePrime(64)) {
            throw new InvalidAlgorithmParameterException("the field size and the order must be prime");
        }
        if (!inField(p, n.a) || !inField(p, n.b)) {
            throw new InvalidAlgorithmParameterException("the curve coefficients must lie in [0, p)");
        }
        if (!onCurve(p, n.a, n.b, n.x, n.y)) {
            throw new InvalidAlgorithmParameterException("the base point is not on the curve");
        }
        BigInteger discriminant = BigInteger.valueOf(4).multiply(n.a.modPow(BigInteger.valueOf(3), p))
                .add(BigInteger.valueOf(27).multiply(n.b.multiply(n.b))).mod(p);
        if (discriminant.signum() == 0) {
            throw new InvalidAlgorithmParameterException("the curve is singular (4a^3 + 27b^2 = 0 mod p)");
        }
        if (n.a.signum() == 0 || n.b.signum() == 0) {
            throw new InvalidAlgorithmParameterException("the curve's j-invariant is " + (n.a.signum() == 0 ? "0" : "1728")
                    + " (a or b is 0)");
        }
        BigInteger pPlusOne = p.add(BigInteger.ONE);
        BigInteger h = pPlusOne.add(q.shiftRight(1)).divide(q);
        BigInteger trace = pPlusOne.subtract(h.multiply(q));
        if (h.signum() == 0 || trace.multiply(trace).compareTo(p.shiftLeft(2)) > 0) {
            throw new InvalidAlgorithmParameterException("no multiple of the order lies in the Hasse interval around p + 1");
        }
        if (!h.equals(BigInteger.valueOf(n.cofactor))) {
            throw new InvalidAlgorithmParameterException("the cofactor must be " + h + " for this field and order, not "
                    + n.cofactor);
        }
        if (h.multiply(q).equals(p)) {
            throw new InvalidAlgorithmParameterException("the curve is anomalous (h q = p)");
        }
        BigInteger power = BigInteger.ONE;
        BigInteger pModQ = p.mod(q);
        for (int t = 1; t <= MOV_DEGREES; t++) {
            power = power.multiply(pModQ).mod(q);
            if (power.equals(BigInteger.ONE)) {
                throw new InvalidAlgorithmParameterException("the curve has embedding degree " + t + " (p^" + t
                        + " = 1 mod q)");
            }
        }
        if (!Jacobian.timesIsInfinity(p, n.a, n.x, n.y, q)) {
            throw new InvalidAlgorithmParameterException("the order is not the base point's (q G != O)");
        }
    }

    private static boolean inField(BigInteger p, BigInteger v) {
        return v.signum() >= 0 && v.compareTo(p) < 0;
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

    /** Same field, coefficients, base point, order and cofactor (names aside). */
    boolean sameNumbers(Numbers n) {
        return n.p.equals(p) && n.a.equals(a) && n.b.equals(b) && n.x.equals(x) && n.y.equals(y) && n.q.equals(q)
                && n.cofactor == cofactor;
    }

    boolean sameNumbers(GOST3410Curve other) {
        return other == this || other.p.equals(p) && other.a.equals(a) && other.b.equals(b) && other.x.equals(x)
                && other.y.equals(y) && other.q.equals(q) && other.cofactor == cofactor;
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
     * compared byte by byte without a branch on the value, so that no number
     * object holds a private value and the time does not depend on it.
     */
    boolean validPrivate(byte[] d) {
        if (d.length != fieldBytes) return false;
        int any = 0;
        int borrow = 0;
        for (int i = fieldBytes - 1; i >= 0; i--) {
            int v = d[i] & 0xFF;
            any |= v;
            borrow = ((v - (qBytes[i] & 0xFF) - borrow) >>> 31) & 1;
        }
        int nonZero = ((any - 1) >>> 31) ^ 1;   // 1 when any bit was set
        return (borrow & nonZero) == 1;         // d - q borrowed: d < q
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

    /**
     * Point arithmetic on y^2 = x^3 + ax + b over F_p in Jacobian coordinates
     * (X : Y : Z) for x = X/Z^2, y = Y/Z^3, Z = 0 for the point at infinity,
     * used only to check a custom curve's public numbers.
     */
    private static final class Jacobian {
        private final BigInteger p, a;
        private BigInteger px, py, pz;

        private Jacobian(BigInteger p, BigInteger a) {
            this.p = p;
            this.a = a;
        }

        /** Whether k (x, y) is the point at infinity, by double-and-add from the top bit of k. */
        static boolean timesIsInfinity(BigInteger p, BigInteger a, BigInteger x, BigInteger y, BigInteger k) {
            Jacobian r = new Jacobian(p, a);
            r.px = BigInteger.ONE;
            r.py = BigInteger.ONE;
            r.pz = BigInteger.ZERO;
            for (int i = k.bitLength() - 1; i >= 0; i--) {
                r.twice();
                if (k.testBit(i)) r.add(x, y);
            }
            return r.pz.signum() == 0;
        }

        private void twice() {
            if (pz.signum() == 0) return;
            if (py.signum() == 0) {
                pz = BigInteger.ZERO;
                return;
            }
            BigInteger yy = py.multiply(py).mod(p);
            BigInteger s = px.multiply(yy).shiftLeft(2).mod(p);
            BigInteger zz = pz.multiply(pz).mod(p);
            BigInteger m = px.multiply(px).multiply(BigInteger.valueOf(3)).add(a.multiply(zz).multiply(zz)).mod(p);
            BigInteger nx = m.multiply(m).subtract(s.shiftLeft(1)).mod(p);
            BigInteger ny = m.multiply(s.subtract(nx)).subtract(yy.multiply(yy).shiftLeft(3)).mod(p);
            pz = py.multiply(pz).shiftLeft(1).mod(p);
            px = nx;
            py = ny;
        }

        /** Adds the affine point (x, y). */
        private void add(BigInteger x, BigInteger y) {
            if (pz.signum() == 0) {
                px = x;
                py = y;
                pz = BigInteger.ONE;
                return;
            }
            BigInteger zz = pz.multiply(pz).mod(p);
            BigInteger u = x.multiply(zz).mod(p);
            BigInteger s = y.multiply(zz).multiply(pz).mod(p);
            BigInteger hh = u.subtract(px).mod(p);
            BigInteger r = s.subtract(py).mod(p);
            if (hh.signum() == 0) {
                if (r.signum() == 0) {
                    twice();
                } else {
                    pz = BigInteger.ZERO;
                }
                return;
            }
            BigInteger h2 = hh.multiply(hh).mod(p);
            BigInteger h3 = h2.multiply(hh).mod(p);
            BigInteger v = px.multiply(h2).mod(p);
            BigInteger nx = r.multiply(r).subtract(h3).subtract(v.shiftLeft(1)).mod(p);
            BigInteger ny = r.multiply(v.subtract(nx)).subtract(py.multiply(h3)).mod(p);
            pz = pz.multiply(hh).mod(p);
            px = nx;
            py = ny;
        }
    }
}
