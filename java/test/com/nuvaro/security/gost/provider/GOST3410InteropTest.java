package com.nuvaro.security.gost.provider;

import static org.junit.jupiter.api.Assertions.*;

import java.math.BigInteger;
import java.security.KeyFactory;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.PrivateKey;
import java.security.Provider;
import java.security.PublicKey;
import java.security.Signature;
import java.security.interfaces.ECPrivateKey;
import java.security.interfaces.ECPublicKey;
import java.security.spec.ECGenParameterSpec;
import java.security.spec.ECParameterSpec;
import java.security.spec.ECPoint;
import java.security.spec.ECPrivateKeySpec;
import java.security.spec.ECPublicKeySpec;
import java.security.spec.PKCS8EncodedKeySpec;
import java.security.spec.X509EncodedKeySpec;
import java.util.HexFormat;
import java.util.Random;
import org.bouncycastle.jce.provider.BouncyCastleProvider;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** Keys and signatures exchanged with BouncyCastle's provider, both ways. */
class GOST3410InteropTest {

    static final Provider SULTRA = new SultraProvider();
    static final Provider BC = new BouncyCastleProvider();
    static final String SIG = "GOST3411withECGOST3410";
    static final HexFormat HEX = HexFormat.of();

    static byte[] sign(Provider p, PrivateKey key, byte[] message) throws Exception {
        Signature s = Signature.getInstance(SIG, p);
        s.initSign(key);
        s.update(message);
        return s.sign();
    }

    static boolean verify(Provider p, PublicKey key, byte[] message, byte[] signature) throws Exception {
        Signature s = Signature.getInstance(SIG, p);
        s.initVerify(key);
        s.update(message);
        return s.verify(signature);
    }

    @ParameterizedTest
    @ValueSource(strings = {"GostR3410-2001-CryptoPro-A", "GostR3410-2001-CryptoPro-B", "GostR3410-2001-CryptoPro-C",
            "GostR3410-2001-CryptoPro-XchA", "GostR3410-2001-CryptoPro-XchB"})
    void keysAndSignaturesTravelBothWaysOnEveryNamedCurve(String curve) throws Exception {
        KeyFactory ourFactory = KeyFactory.getInstance("ECGOST3410", SULTRA);
        KeyFactory bcFactory = KeyFactory.getInstance("ECGOST3410", BC);
        KeyPairGenerator ourGenerator = KeyPairGenerator.getInstance("ECGOST3410", SULTRA);
        ourGenerator.initialize(new ECGenParameterSpec(curve));
        KeyPairGenerator bcGenerator = KeyPairGenerator.getInstance("ECGOST3410", BC);
        bcGenerator.initialize(new ECGenParameterSpec(curve));
        long seed = curve.hashCode();
        Random rnd = new Random(seed);

        for (int round = 0; round < 3; round++) {
            KeyPair ours = ourGenerator.generateKeyPair();
            KeyPair theirs = bcGenerator.generateKeyPair();
            // Both encodings, read by the other side; ours writes exactly what BouncyCastle writes.
            PublicKey oursInBc = bcFactory.generatePublic(new X509EncodedKeySpec(ours.getPublic().getEncoded()));
            PrivateKey oursPrivateInBc = bcFactory.generatePrivate(new PKCS8EncodedKeySpec(ours.getPrivate().getEncoded()));
            PublicKey theirsInOurs = ourFactory.generatePublic(new X509EncodedKeySpec(theirs.getPublic().getEncoded()));
            PrivateKey theirsPrivateInOurs = ourFactory.generatePrivate(new PKCS8EncodedKeySpec(theirs.getPrivate().getEncoded()));
            assertArrayEquals(theirs.getPublic().getEncoded(), theirsInOurs.getEncoded(), curve);
            assertArrayEquals(theirs.getPrivate().getEncoded(), theirsPrivateInOurs.getEncoded(), curve);
            assertArrayEquals(ours.getPublic().getEncoded(), oursInBc.getEncoded(), curve);
            assertEquals(((ECPrivateKey) oursPrivateInBc).getS(), ((ECPrivateKey) ours.getPrivate()).getS());
            assertEquals(((ECPublicKey) theirs.getPublic()).getW(), ((ECPublicKey) theirsInOurs).getW());
            // The private key imported from BouncyCastle derives BouncyCastle's public point.
            assertEquals(theirsInOurs, ((GOST3410PrivateKey) theirsPrivateInOurs).publicKey());
            assertEquals(curve, ((GOST3410NamedCurveSpec) ((ECPublicKey) theirsInOurs).getParams()).getName());

            for (int m = 0; m < 4; m++) {
                byte[] message = new byte[1 + rnd.nextInt(m == 3 ? 5000 : 100)];
                rnd.nextBytes(message);
                String where = curve + ", seed " + seed + ", round " + round + ", message " + m;
                byte[] byUs = sign(SULTRA, ours.getPrivate(), message);
                assertEquals(64, byUs.length);
                assertTrue(verify(BC, oursInBc, message, byUs), where);
                assertTrue(verify(SULTRA, ours.getPublic(), message, byUs), where);
                assertTrue(verify(BC, theirs.getPublic(), message, sign(SULTRA, theirsPrivateInOurs, message)), where);
                byte[] byThem = sign(BC, theirs.getPrivate(), message);
                assertTrue(verify(SULTRA, theirsInOurs, message, byThem), where);
                assertTrue(verify(SULTRA, ours.getPublic(), message, sign(BC, oursPrivateInBc, message)), where);
                // Any other message fails on both sides.
                message[0] ^= 1;
                assertFalse(verify(SULTRA, theirsInOurs, message, byThem), where);
                assertFalse(verify(BC, oursInBc, message, byUs), where);
            }
        }
    }

    /**
     * The empty message: the two GOST3411 digests differ (ours has the extra
     * compressions of the final stage), so neither side accepts the other's
     * signature, while each accepts its own.
     */
    @Test
    void theEmptyMessageIsWhereBouncyCastleCannotAgree() throws Exception {
        KeyPairGenerator g = KeyPairGenerator.getInstance("ECGOST3410", SULTRA);
        KeyPair ours = g.generateKeyPair();
        KeyFactory bcFactory = KeyFactory.getInstance("ECGOST3410", BC);
        PublicKey inBc = bcFactory.generatePublic(new X509EncodedKeySpec(ours.getPublic().getEncoded()));
        PrivateKey privateInBc = bcFactory.generatePrivate(new PKCS8EncodedKeySpec(ours.getPrivate().getEncoded()));
        byte[] empty = {};
        byte[] byUs = sign(SULTRA, ours.getPrivate(), empty);
        byte[] byThem = sign(BC, privateInBc, empty);
        assertTrue(verify(SULTRA, ours.getPublic(), empty, byUs));
        assertTrue(verify(BC, inBc, empty, byThem));
        assertFalse(verify(BC, inBc, empty, byUs));
        assertFalse(verify(SULTRA, ours.getPublic(), empty, byThem));
    }

    /**
     * The example of the signature standard on its test curve, through the
     * JCA: the digest value e given as the GOST3411 bytes (least significant
     * first) to NONEwithECGOST3410, the signature as s then r.
     */
    @Test
    void theStandardsExampleVerifiesThroughNoneWithItsBytesInTheExchangedOrder() throws Exception {
        byte[] d = HEX.parseHex("7a929ade789bb9be10ed359dd39a72c11b60961f49397eee1d19ce9891ec3b28");
        byte[] e = HEX.parseHex("2dfbc1b372d89a1188c09c52e0eec61fce52032ab1022e8e67ece6672b043ee5");
        String r = "41aa28d2f1ab148280cd9ed56feda41974053554a42767b83ad043fd39dc0493";
        String s = "01456c64ba4642a1653c235a98a60249bcd6d3f746b631df928014f6c5bf9c40";
        byte[] digest = new byte[32];
        for (int i = 0; i < 32; i++) digest[i] = e[31 - i];

        KeyFactory kf = KeyFactory.getInstance("ECGOST3410", SULTRA);
        ECParameterSpec test = GOST3410Curve.TEST.ecParams;
        PrivateKey priv = kf.generatePrivate(new ECPrivateKeySpec(new BigInteger(1, d), test));
        ECPublicKey pub = ((GOST3410PrivateKey) priv).publicKey();
        assertEquals(new BigInteger("7f2b49e270db6d90d8595bec458b50c58585ba1d4e9b788f6689dbd8e56fd80b", 16), pub.getW().getAffineX());
        assertEquals("1.2.643.2.2.35.0", ((GOST3410NamedCurveSpec) pub.getParams()).getObjectIdentifier());

        Signature none = Signature.getInstance("NONEwithECGOST3410", SULTRA);
        none.initVerify(pub);
        none.update(digest);
        assertTrue(none.verify(HEX.parseHex(s + r)));
        none.update(digest);
        assertFalse(none.verify(HEX.parseHex(r + s)), "r then s is not the exchanged layout");

        // Ours signs it so that BouncyCastle verifies, on explicit parameters (BouncyCastle has no TestParamSet name).
        none.initSign(priv);
        none.update(digest);
        byte[] sig = none.sign();
        KeyFactory bcFactory = KeyFactory.getInstance("ECGOST3410", BC);
        PublicKey bcPub = bcFactory.generatePublic(new ECPublicKeySpec(pub.getW(), test));
        PrivateKey bcPriv = bcFactory.generatePrivate(new ECPrivateKeySpec(new BigInteger(1, d), test));
        byte[] message = "a message on the example curve".getBytes();
        assertTrue(verify(BC, bcPub, message, sign(SULTRA, priv, message)));
        assertTrue(verify(SULTRA, pub, message, sign(BC, bcPriv, message)));
        assertEquals(64, sig.length);
        none.initVerify(pub);
        none.update(digest);
        assertTrue(none.verify(sig));
    }

    /** BouncyCastle's key objects go straight into our Signature and KeyFactory. */
    @Test
    void bouncyCastleKeyObjectsAreTakenAsTheyAre() throws Exception {
        KeyPairGenerator bcGenerator = KeyPairGenerator.getInstance("ECGOST3410", BC);
        bcGenerator.initialize(new ECGenParameterSpec("GostR3410-2001-CryptoPro-XchA"));
        KeyPair theirs = bcGenerator.generateKeyPair();
        byte[] message = "signed with a BouncyCastle key object".getBytes();
        byte[] sig = sign(SULTRA, theirs.getPrivate(), message);
        assertTrue(verify(BC, theirs.getPublic(), message, sig));
        assertTrue(verify(SULTRA, theirs.getPublic(), message, sig));

        KeyFactory kf = KeyFactory.getInstance("ECGOST3410", SULTRA);
        PublicKey pub = (PublicKey) kf.translateKey(theirs.getPublic());
        PrivateKey priv = (PrivateKey) kf.translateKey(theirs.getPrivate());
        assertInstanceOf(GOST3410PublicKey.class, pub);
        assertEquals("GostR3410-2001-CryptoPro-XchA", ((GOST3410NamedCurveSpec) ((ECPublicKey) pub).getParams()).getName(),
                "the encoding's identifier is kept");
        assertEquals(pub, ((GOST3410PrivateKey) priv).publicKey());
        assertSame(pub, kf.translateKey(pub));
        // Curve parameters as BouncyCastle's own ECParameterSpec subclass also works.
        PublicKey fromSpec = kf.generatePublic(new ECPublicKeySpec(((ECPublicKey) theirs.getPublic()).getW(),
                ((ECPublicKey) theirs.getPublic()).getParams()));
        assertEquals(pub.getEncoded().length, fromSpec.getEncoded().length);
        assertEquals("GostR3410-2001-CryptoPro-A", ((GOST3410NamedCurveSpec) ((ECPublicKey) fromSpec).getParams()).getName(),
                "numbers alone name CryptoPro-A before XchA");
    }

    /** A curve that is no named set: 2G as base point of CryptoPro-A's curve. */
    static ECParameterSpec customCurve() {
        ECParameterSpec a = GOST3410Curve.CRYPTOPRO_A.ecParams;
        org.bouncycastle.math.ec.ECCurve.Fp curve = new org.bouncycastle.math.ec.ECCurve.Fp(
                GOST3410Curve.CRYPTOPRO_A.p, a.getCurve().getA(), a.getCurve().getB(), a.getOrder(), BigInteger.ONE);
        org.bouncycastle.math.ec.ECPoint g2 = curve.createPoint(a.getGenerator().getAffineX(),
                a.getGenerator().getAffineY()).twice().normalize();
        return new ECParameterSpec(a.getCurve(), new ECPoint(g2.getAffineXCoord().toBigInteger(),
                g2.getAffineYCoord().toBigInteger()), a.getOrder(), 1);
    }

    @Test
    void aCustomCurveSignsAndVerifiesWithBouncyCastleButHasNoEncoding() throws Exception {
        ECParameterSpec custom = customCurve();
        KeyPairGenerator g = KeyPairGenerator.getInstance("ECGOST3410", SULTRA);
        g.initialize(custom);
        KeyPair ours = g.generateKeyPair();
        assertNull(ours.getPublic().getEncoded());
        assertNull(ours.getPublic().getFormat());
        assertNull(ours.getPrivate().getEncoded());
        ECParameterSpec kept = ((ECPublicKey) ours.getPublic()).getParams();
        assertNotSame(custom, kept, "the provider keeps its own copy of the numbers");
        assertEquals(custom.getCurve(), kept.getCurve());
        assertEquals(custom.getGenerator(), kept.getGenerator());
        assertEquals(custom.getOrder(), kept.getOrder());
        assertEquals(custom.getCofactor(), kept.getCofactor());
        KeyFactory bcFactory = KeyFactory.getInstance("ECGOST3410", BC);
        PublicKey bcPub = bcFactory.generatePublic(new ECPublicKeySpec(((ECPublicKey) ours.getPublic()).getW(), custom));
        PrivateKey bcPriv = bcFactory.generatePrivate(new ECPrivateKeySpec(((ECPrivateKey) ours.getPrivate()).getS(), custom));
        byte[] message = "on a custom curve".getBytes();
        assertTrue(verify(BC, bcPub, message, sign(SULTRA, ours.getPrivate(), message)));
        assertTrue(verify(SULTRA, ours.getPublic(), message, sign(BC, bcPriv, message)));
        // A foreign key on the same custom curve is translated through its numbers.
        assertTrue(verify(SULTRA, bcPub, message, sign(SULTRA, bcPriv, message)));
    }
}
