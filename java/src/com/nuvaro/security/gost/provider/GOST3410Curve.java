package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.lang.ref.Reference;
import java.math.BigInteger;
import java.security.InvalidAlgorithmParameterException;
import java.security.ProviderException;
import java.security.spec.ECField;
import java.security.spec.ECFieldFp;
import java.security.spec.ECParameterSpec;
import java.security.spec.ECPoint;
import java.security.spec.EllipticCurve;
import java.util.Locale;

/**
 * A GOST R 34.10-2001 curve as the keys use it: its numbers, its
 * {@link ECParameterSpec} and the native {@code GOST_R3410_Params} context
 * the key contexts are bound to.
 *
 * <p>The named sets are built once per process, the first time a key needs
 * them, and never freed: key contexts on any thread bind to them and signing
 * and verifying only read them. The example curve (TestParamSet) is the
 * natives' built-in default, handle 0. A custom curve owns its context,
 * released when the curve (and so every key on it) is unreachable.
 */
final class GOST3410Curve {

    static {
        NativeLoader.load();
    }

    /** The identifier of the digest parameters the keys are encoded with (GOST R 34.11-94 with D-A). */
    static final String DIGEST_OID = "1.2.643.2.2.30.1";

    final String name;   // null for a custom curve
    final String oid;    // null for a custom curve
    final ECParameterSpec ecParams;
    final BigInteger p, q, a, b;
    private final byte[] qBytes;
    private final byte[][] numbers;   // p, q, a, b, x, y, each 32 bytes big-endian
    private final boolean builtIn;
    private volatile long handle;
    private final NativeContext owned;

    private GOST3410Curve(String name, String oid, String p, String q, String a, String b, String x, String y,
                          boolean builtIn) {
        this.name = name;
        this.oid = oid;
        this.p = new BigInteger(p, 16);
        this.q = new BigInteger(q, 16);
        this.a = new BigInteger(a, 16);
        this.b = new BigInteger(b, 16);
        this.ecParams = new GOST3410NamedCurveSpec(name, oid,
                new EllipticCurve(new ECFieldFp(this.p), this.a, this.b),
                new ECPoint(new BigInteger(x, 16), new BigInteger(y, 16)), this.q);
        this.numbers = numbers(ecParams);
        this.qBytes = numbers[1];
        this.builtIn = builtIn;
        this.owned = null;
    }

    private GOST3410Curve(ECParameterSpec curveParams, NativeContext owned) {
        this.name = null;
        this.oid = null;
        this.ecParams = curveParams;
        this.p = ((ECFieldFp) curveParams.getCurve().getField()).getP();
        this.q = curveParams.getOrder();
        this.a = curveParams.getCurve().getA();
        this.b = curveParams.getCurve().getB();
        this.numbers = numbers(curveParams);
        this.qBytes = numbers[1];
        this.builtIn = false;
        this.owned = owned;
    }

    // Listed so that a search by value finds CryptoPro-A before XchA and CryptoPro-C before XchB.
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
            "08E2A8A0E65147D4BD6316030E16D19C85C97F0A9CA267122B96ABBCEA7E8FC8", true);
    static final GOST3410Curve CRYPTOPRO_A = new GOST3410Curve("GostR3410-2001-CryptoPro-A", "1.2.643.2.2.35.1",
            A_P, A_Q, A_A, A_B, A_X, A_Y, false);
    static final GOST3410Curve CRYPTOPRO_B = new GOST3410Curve("GostR3410-2001-CryptoPro-B", "1.2.643.2.2.35.2",
            "8000000000000000000000000000000000000000000000000000000000000C99",
            "800000000000000000000000000000015F700CFFF1A624E5E497161BCC8A198F",
            "8000000000000000000000000000000000000000000000000000000000000C96",
            "3E1AF419A269A5F866A7D3C25C3DF80AE979259373FF2B182F49D4CE7E1BBC8B",
            "0000000000000000000000000000000000000000000000000000000000000001",
            "3FA8124359F96680B83D1C3EB2C070E5C545C9858D03ECFB744BF8D717717EFC", false);
    static final GOST3410Curve CRYPTOPRO_C = new GOST3410Curve("GostR3410-2001-CryptoPro-C", "1.2.643.2.2.35.3",
            C_P, C_Q, C_A, C_B, C_X, C_Y, false);
    static final GOST3410Curve XCH_A = new GOST3410Curve("GostR3410-2001-CryptoPro-XchA", "1.2.643.2.2.36.0",
            A_P, A_Q, A_A, A_B, A_X, A_Y, false);
    static final GOST3410Curve XCH_B = new GOST3410Curve("GostR3410-2001-CryptoPro-XchB", "1.2.643.2.2.36.1",
            C_P, C_Q, C_A, C_B, C_X, C_Y, false);

    static final GOST3410Curve[] NAMED = {TEST, CRYPTOPRO_A, CRYPTOPRO_B, CRYPTOPRO_C, XCH_A, XCH_B};

    /** A named set by name (any case) or dotted identifier, or null. */
    static GOST3410Curve named(String nameOrOid) {
        if (nameOrOid == null) return null;
        for (GOST3410Curve c : NAMED) {
            if (c.name.equalsIgnoreCase(nameOrOid) || c.oid.equals(nameOrOid)) return c;
        }
        return null;
    }

    /** A named set by name or identifier; an unknown one is an {@link InvalidAlgorithmParameterException}. */
    static GOST3410Curve require(String nameOrOid) throws InvalidAlgorithmParameterException {
        GOST3410Curve c = named(nameOrOid);
        if (c == null) {
            throw new InvalidAlgorithmParameterException("unknown GOST R 34.10-2001 curve: " + nameOrOid
                    + " (known: GostR3410-2001-CryptoPro-A, -B, -C, -XchA, -XchB, GostR3410-2001-TestParamSet"
                    + " or their identifiers)");
        }
        return c;
    }

    /**
     * The curve of an {@code ECParameterSpec}: the named set it names when
     * its numbers are those of one (ours carries the set it names), otherwise
     * a custom curve with a context of its own, after checks the natives do
     * not make (prime 256-bit field and order, coefficients reduced, the base
     * point on the curve).
     */
    static GOST3410Curve of(ECParameterSpec curveParams) throws InvalidAlgorithmParameterException {
        if (curveParams == null) throw new InvalidAlgorithmParameterException("curve parameters are null");
        if (curveParams instanceof GOST3410NamedCurveSpec named) {
            GOST3410Curve c = named(named.getObjectIdentifier());
            if (c != null && c.sameNumbers(curveParams)) return c;
        }
        for (GOST3410Curve c : NAMED) {
            if (c.sameNumbers(curveParams)) return c;
        }
        ECField field = curveParams.getCurve().getField();
        if (!(field instanceof ECFieldFp fp)) {
            throw new InvalidAlgorithmParameterException("GOST R 34.10-2001 needs a prime field");
        }
        BigInteger p = fp.getP();
        BigInteger q = curveParams.getOrder();
        BigInteger a = curveParams.getCurve().getA();
        BigInteger b = curveParams.getCurve().getB();
        ECPoint g = curveParams.getGenerator();
        if (p.bitLength() != 256 || q.bitLength() != 256) {
            throw new InvalidAlgorithmParameterException("GOST R 34.10-2001 needs a 256-bit field and order");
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
        byte[][] n = numbers(curveParams);
        NativeContext ctx = new NativeContext(SultraC.sultra_GOST_R3410_Params(), SultraC::sultra_GOST_R3410_params_clear);
        int status;
        try {
            status = SultraC.sultra_GOST_R3410_params_set(ctx.handle(), n[0], n[1], n[2], n[3], n[4], n[5]);
        } finally {
            Reference.reachabilityFence(ctx);
        }
        if (status != SultraC.STATUS_OK) {
            ctx.close();
            throw new InvalidAlgorithmParameterException("the natives refuse these curve parameters: status "
                    + status + " (" + NativeContext.statusName(status) + ")");
        }
        return new GOST3410Curve(curveParams, ctx);
    }

    /**
     * The handle of the native parameters context, built on first use for a
     * named set; 0 for the example curve. The caller keeps this curve
     * reachable while a native uses the handle, and never clears or frees it.
     */
    long handle() {
        if (builtIn) return 0;
        if (owned != null) return owned.handle();
        long h = handle;
        if (h != 0) return h;
        synchronized (this) {
            h = handle;
            if (h == 0) {
                h = SultraC.sultra_GOST_R3410_Params();
                int status = SultraC.sultra_GOST_R3410_params_set(h, numbers[0], numbers[1], numbers[2],
                        numbers[3], numbers[4], numbers[5]);
                if (status != SultraC.STATUS_OK) {
                    SultraC.mem_free(h);
                    throw new ProviderException("building curve " + name + " failed: status " + status);
                }
                handle = h;
            }
        }
        return h;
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
     * Whether 32 big-endian bytes hold a value in [1, q), compared byte by
     * byte so that no number object holds a private value.
     */
    boolean validPrivate(byte[] d) {
        int zero = 0;
        for (byte v : d) zero |= v;
        if (zero == 0) return false;
        for (int i = 0; i < 32; i++) {
            int x = d[i] & 0xFF;
            int y = qBytes[i] & 0xFF;
            if (x != y) return x < y;
        }
        return false;
    }

    static byte[] be32(BigInteger v) {
        byte[] raw = v.toByteArray();
        byte[] out = new byte[32];
        int n = Math.min(raw.length, 32);
        System.arraycopy(raw, raw.length - n, out, 32 - n, n);
        return out;
    }

    private static byte[][] numbers(ECParameterSpec curveParams) {
        EllipticCurve c = curveParams.getCurve();
        return new byte[][] {be32(((ECFieldFp) c.getField()).getP()), be32(curveParams.getOrder()), be32(c.getA()),
                be32(c.getB()), be32(curveParams.getGenerator().getAffineX()), be32(curveParams.getGenerator().getAffineY())};
    }
}
