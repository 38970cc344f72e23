package com.nuvaro.security.gost.provider;

import static org.junit.jupiter.api.Assertions.*;

import java.math.BigInteger;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.KeyFactory;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.Provider;
import java.security.PublicKey;
import java.security.Signature;
import java.security.interfaces.ECPublicKey;
import java.security.spec.ECFieldFp;
import java.security.spec.ECParameterSpec;
import java.security.spec.ECPoint;
import java.security.spec.ECPrivateKeySpec;
import java.security.spec.ECPublicKeySpec;
import java.security.spec.EllipticCurve;
import java.security.spec.InvalidKeySpecException;
import java.util.concurrent.atomic.AtomicInteger;
import org.bouncycastle.jce.provider.BouncyCastleProvider;
import org.junit.jupiter.api.Test;

/**
 * Custom curves given as numbers: degenerate ones refused by every entry
 * point (key-pair generator, key factory from EC numbers, another provider's key),
 * sound ones taken, the caller's curve parameters read exactly once.
 */
class GOST3410CustomCurveTest {

    static final Provider SULTRA = new SultraProvider();
    static final Provider BC = new BouncyCastleProvider();

    static final GOST3410Curve A = GOST3410Curve.CRYPTOPRO_A;
    static final BigInteger P = A.p;

    static ECParameterSpec curve(BigInteger p, BigInteger a, BigInteger b, BigInteger x, BigInteger y, BigInteger q, int h) {
        return new ECParameterSpec(new EllipticCurve(new ECFieldFp(p), a, b), new ECPoint(x, y), q, h);
    }

    /** Another provider's public key: only the interface, as the key factory's translateKey sees it. */
    static ECPublicKey foreignKey(ECPoint w, ECParameterSpec params) {
        return new ECPublicKey() {
            private static final long serialVersionUID = 1L;

            @Override
            public ECPoint getW() {
                return w;
            }

            @Override
            public ECParameterSpec getParams() {
                return params;
            }

            @Override
            public String getAlgorithm() {
                return "ECGOST3410";
            }

            @Override
            public String getFormat() {
                return null;
            }

            @Override
            public byte[] getEncoded() {
                return null;
            }
        };
    }

    @Test
    void degenerateCurvesAreRefusedEverywhere() throws Exception {
        BigInteger two = BigInteger.TWO;
        BigInteger gx = A.ecParams.getGenerator().getAffineX();
        BigInteger gy = A.ecParams.getGenerator().getAffineY();
        // y^2 = x^3 + a x + b with b = -(27 + 3a): (3, 0) lies on it and has order 2.
        BigInteger three = BigInteger.valueOf(3);
        BigInteger bOrder2 = three.pow(3).add(A.a.multiply(three)).negate().mod(P);
        Object[][] cases = {
            // The cusp y^2 = x^3: (x, y) -> x / y maps the points onto (F_p, +), so d = x_Q / y_Q mod p.
            {"cusp", curve(P, BigInteger.ZERO, BigInteger.ZERO, BigInteger.ONE, BigInteger.ONE, P, 1), "singular"},
            // The node y^2 = (x - 1)^2 (x + 2) = x^3 - 3x + 2: the points map into F_p^* (or a subgroup of F_p^2^*).
            {"node", curve(P, P.subtract(BigInteger.valueOf(3)), two, two, two, A.q, 1), "singular"},
            {"base point of order 2", curve(P, A.a, bOrder2, three, BigInteger.ZERO, A.q, 1), "q G != O"},
            {"an order that is not G's", curve(P, A.a, A.b, gx, gy, A.q.nextProbablePrime(), 1), "q G != O"},
            {"order outside the Hasse interval",
                curve(P, A.a, A.b, gx, gy, BigInteger.ONE.shiftLeft(255).setBit(254).nextProbablePrime(), 1), "Hasse"},
            // y^2 = x^3 + 7 over CryptoPro-A's field, with a point of it and a prime order from the Hasse interval:
            // refused for its j-invariant before the order is looked at.
            {"j-invariant 0", curve(P, BigInteger.ZERO, BigInteger.valueOf(7), two, BigInteger.valueOf(15).modPow(
                    P.add(BigInteger.ONE).shiftRight(2), P), A.q, 1), "j-invariant is 0"},
            {"wrong cofactor", curve(P, A.a, A.b, gx, gy, A.q, 2), "cofactor must be 1"},
            {"base point at infinity", new ECParameterSpec(A.ecParams.getCurve(), ECPoint.POINT_INFINITY, A.q, 1), "infinity"},
        };
        KeyPairGenerator g = KeyPairGenerator.getInstance("ECGOST3410", SULTRA);
        KeyFactory kf = KeyFactory.getInstance("ECGOST3410", SULTRA);
        for (Object[] c : cases) {
            String name = (String) c[0];
            ECParameterSpec curve = (ECParameterSpec) c[1];
            String reason = (String) c[2];
            InvalidAlgorithmParameterException e = assertThrows(InvalidAlgorithmParameterException.class,
                    () -> g.initialize(curve), name);
            assertTrue(e.getMessage().contains(reason), name + ": " + e.getMessage());
            ECPoint w = curve.getGenerator() == ECPoint.POINT_INFINITY ? A.ecParams.getGenerator() : curve.getGenerator();
            assertThrows(InvalidKeySpecException.class, () -> kf.generatePublic(new ECPublicKeySpec(w, curve)), name);
            assertThrows(InvalidKeySpecException.class,
                    () -> kf.generatePrivate(new ECPrivateKeySpec(BigInteger.valueOf(12345), curve)), name);
            assertThrows(InvalidKeyException.class, () -> kf.translateKey(foreignKey(w, curve)), name);
        }
        // The generator keeps its last good parameters: CryptoPro-A.
        assertEquals(A.ecParams, ((ECPublicKey) g.generateKeyPair().getPublic()).getParams());
    }

    @Test
    void theNamedCurvesPassTheChecksAndASoundCustomCurveIsTaken() throws Exception {
        for (GostParameterSet row : GostParameterSet.TABLE) {
            GOST3410Curve c = row.curve;
            GOST3410Curve.check(new GOST3410Curve.Numbers(c.p, c.a, c.b, c.x, c.y, c.q, c.cofactor), row.algorithm);
        }
        // CryptoPro-B's curve with the base point 5 G: custom, sound, and the keys work with BouncyCastle's.
        org.bouncycastle.math.ec.ECCurve.Fp bcCurve = new org.bouncycastle.math.ec.ECCurve.Fp(GOST3410Curve.CRYPTOPRO_B.p,
                GOST3410Curve.CRYPTOPRO_B.a, GOST3410Curve.CRYPTOPRO_B.b, GOST3410Curve.CRYPTOPRO_B.q, BigInteger.ONE);
        org.bouncycastle.math.ec.ECPoint g5 = bcCurve.createPoint(GOST3410Curve.CRYPTOPRO_B.x, GOST3410Curve.CRYPTOPRO_B.y)
                .multiply(BigInteger.valueOf(5)).normalize();
        ECParameterSpec custom = new ECParameterSpec(GOST3410Curve.CRYPTOPRO_B.ecParams.getCurve(),
                new ECPoint(g5.getAffineXCoord().toBigInteger(), g5.getAffineYCoord().toBigInteger()),
                GOST3410Curve.CRYPTOPRO_B.q, 1);
        KeyPairGenerator g = KeyPairGenerator.getInstance("ECGOST3410", SULTRA);
        g.initialize(custom);
        KeyPair kp = g.generateKeyPair();
        assertTrue(bcVerifies(kp, custom));
    }

    /** Signs with our private key and verifies with BouncyCastle's key on {@code curve} of our public point. */
    static boolean bcVerifies(KeyPair kp, ECParameterSpec curve) throws Exception {
        byte[] message = "custom curve".getBytes();
        Signature s = Signature.getInstance("GOST3411withECGOST3410", SULTRA);
        s.initSign(kp.getPrivate());
        s.update(message);
        byte[] sig = s.sign();
        PublicKey bcKey = KeyFactory.getInstance("ECGOST3410", BC)
                .generatePublic(new ECPublicKeySpec(((ECPublicKey) kp.getPublic()).getW(), curve));
        Signature v = Signature.getInstance("GOST3411withECGOST3410", BC);
        v.initVerify(bcKey);
        v.update(message);
        return v.verify(sig);
    }

    /**
     * Parameters that show one curve on the first call of each getter and
     * the cusp y^2 = x^3 on every later call, counting the calls.
     */
    static final class Shifty extends ECParameterSpec {
        final AtomicInteger curveCalls = new AtomicInteger();
        final AtomicInteger generatorCalls = new AtomicInteger();
        final AtomicInteger orderCalls = new AtomicInteger();
        final AtomicInteger cofactorCalls = new AtomicInteger();
        private final ECParameterSpec later = curve(P, BigInteger.ZERO, BigInteger.ZERO, BigInteger.ONE, BigInteger.ONE, P, 1);

        Shifty(ECParameterSpec first) {
            super(first.getCurve(), first.getGenerator(), first.getOrder(), first.getCofactor());
        }

        @Override
        public EllipticCurve getCurve() {
            return curveCalls.getAndIncrement() == 0 ? super.getCurve() : later.getCurve();
        }

        @Override
        public ECPoint getGenerator() {
            return generatorCalls.getAndIncrement() == 0 ? super.getGenerator() : later.getGenerator();
        }

        @Override
        public BigInteger getOrder() {
            return orderCalls.getAndIncrement() == 0 ? super.getOrder() : later.getOrder();
        }

        @Override
        public int getCofactor() {
            return cofactorCalls.getAndIncrement() == 0 ? super.getCofactor() : later.getCofactor();
        }
    }

    @Test
    void aSpecIsReadOnceAndTheNumbersCheckedAreTheNumbersUsed() throws Exception {
        ECParameterSpec sound = GOST3410InteropTest.customCurve();
        Shifty shifty = new Shifty(sound);
        KeyPairGenerator g = KeyPairGenerator.getInstance("ECGOST3410", SULTRA);
        g.initialize(shifty);
        for (AtomicInteger calls : new AtomicInteger[] {shifty.curveCalls, shifty.generatorCalls, shifty.orderCalls,
                shifty.cofactorCalls}) {
            assertEquals(1, calls.get(), "each getter is called once");
        }
        KeyPair kp = g.generateKeyPair();
        ECParameterSpec kept = ((ECPublicKey) kp.getPublic()).getParams();
        assertNotSame(shifty, kept);
        assertEquals(sound.getCurve(), kept.getCurve());
        assertEquals(sound.getGenerator(), kept.getGenerator());
        assertEquals(sound.getOrder(), kept.getOrder());
        assertTrue(bcVerifies(kp, sound), "the key is on the curve that was checked");

        // The key factory reads the curve parameters once too.
        Shifty again = new Shifty(sound);
        PublicKey pub = KeyFactory.getInstance("ECGOST3410", SULTRA)
                .generatePublic(new ECPublicKeySpec(((ECPublicKey) kp.getPublic()).getW(), again));
        assertEquals(1, again.generatorCalls.get());
        assertEquals(kp.getPublic(), pub);
    }
}
