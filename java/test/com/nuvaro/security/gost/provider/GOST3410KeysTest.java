package com.nuvaro.security.gost.provider;

import static org.junit.jupiter.api.Assertions.*;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.NotSerializableException;
import java.io.ObjectInputStream;
import java.io.ObjectOutputStream;
import java.math.BigInteger;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.InvalidParameterException;
import java.security.Key;
import java.security.KeyFactory;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.PrivateKey;
import java.security.Provider;
import java.security.PublicKey;
import java.security.Signature;
import java.security.SignatureException;
import java.security.interfaces.ECPrivateKey;
import java.security.interfaces.ECPublicKey;
import java.security.spec.ECFieldFp;
import java.security.spec.ECGenParameterSpec;
import java.security.spec.ECParameterSpec;
import java.security.spec.ECPoint;
import java.security.spec.ECPrivateKeySpec;
import java.security.spec.ECPublicKeySpec;
import java.security.spec.EllipticCurve;
import java.security.spec.InvalidKeySpecException;
import java.security.spec.KeySpec;
import java.security.spec.PKCS8EncodedKeySpec;
import java.security.spec.RSAKeyGenParameterSpec;
import java.security.spec.X509EncodedKeySpec;
import java.util.ArrayList;
import java.util.HexFormat;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import javax.security.auth.Destroyable;
import org.junit.jupiter.api.Test;

/** Curves by name and identifier, the key encodings, their errors, destruction and sharing. */
class GOST3410KeysTest {

    static final Provider SULTRA = new SultraProvider();
    static final HexFormat HEX = HexFormat.of();

    static KeyFactory factory() throws Exception {
        return KeyFactory.getInstance("ECGOST3410", SULTRA);
    }

    static KeyPair pair(String curve) throws Exception {
        KeyPairGenerator g = KeyPairGenerator.getInstance("ECGOST3410", SULTRA);
        if (curve != null) g.initialize(new ECGenParameterSpec(curve));
        return g.generateKeyPair();
    }

    /** The curve identifier an X.509 or PKCS#8 encoding carries. */
    static String curveOid(Key key) throws Exception {
        Der.Reader info = new Der.Reader(key.getEncoded()).enter(Der.SEQUENCE);
        if (info.peekTag() == Der.INTEGER) info.read(Der.INTEGER);
        Der.Reader algorithm = info.enter(Der.SEQUENCE);
        assertEquals("1.2.643.2.2.19", Der.oidString(algorithm.read(Der.OBJECT_IDENTIFIER)));
        Der.Reader params = algorithm.enter(Der.SEQUENCE);
        String curve = Der.oidString(params.read(Der.OBJECT_IDENTIFIER));
        assertEquals("1.2.643.2.2.30.1", Der.oidString(params.read(Der.OBJECT_IDENTIFIER)));
        return curve;
    }

    static byte[] sign(PrivateKey key, byte[] message) throws Exception {
        Signature s = Signature.getInstance("GOST3411withECGOST3410", SULTRA);
        s.initSign(key);
        s.update(message);
        return s.sign();
    }

    static boolean verify(PublicKey key, byte[] message, byte[] sig) throws Exception {
        Signature s = Signature.getInstance("GOST3411withECGOST3410", SULTRA);
        s.initVerify(key);
        s.update(message);
        return s.verify(sig);
    }

    @Test
    void curvesByNameIdentifierSizeAndNumbers() throws Exception {
        String[][] named = {
            {"GostR3410-2001-TestParamSet", "1.2.643.2.2.35.0"}, {"GostR3410-2001-CryptoPro-A", "1.2.643.2.2.35.1"},
            {"GostR3410-2001-CryptoPro-B", "1.2.643.2.2.35.2"}, {"GostR3410-2001-CryptoPro-C", "1.2.643.2.2.35.3"},
            {"GostR3410-2001-CryptoPro-XchA", "1.2.643.2.2.36.0"}, {"GostR3410-2001-CryptoPro-XchB", "1.2.643.2.2.36.1"},
        };
        for (String[] c : named) {
            for (String spelling : new String[] {c[0], c[1], c[0].toLowerCase()}) {
                KeyPair kp = pair(spelling);
                assertEquals(c[1], curveOid(kp.getPublic()), spelling);
                assertEquals(c[1], curveOid(kp.getPrivate()), spelling);
                GOST3410NamedCurveSpec curveParams = (GOST3410NamedCurveSpec) ((ECPublicKey) kp.getPublic()).getParams();
                assertEquals(c[0], curveParams.getName());
                assertTrue(verify(kp.getPublic(), c[1].getBytes(), sign(kp.getPrivate(), c[1].getBytes())), spelling);
            }
        }
        // Default and 256 bits: CryptoPro-A. Explicit numbers of a named set: the first identifier with them.
        assertEquals("1.2.643.2.2.35.1", curveOid(pair(null).getPublic()));
        KeyPairGenerator g = KeyPairGenerator.getInstance("ECGOST3410", SULTRA);
        g.initialize(256);
        assertEquals("1.2.643.2.2.35.1", curveOid(g.generateKeyPair().getPublic()));
        String[][] byNumbers = {{"GostR3410-2001-CryptoPro-XchA", "1.2.643.2.2.35.1"},
            {"GostR3410-2001-CryptoPro-XchB", "1.2.643.2.2.35.3"}, {"GostR3410-2001-TestParamSet", "1.2.643.2.2.35.0"}};
        for (String[] c : byNumbers) {
            ECParameterSpec curveParams = ((ECPublicKey) pair(c[0]).getPublic()).getParams();
            g.initialize(new ECParameterSpec(curveParams.getCurve(), curveParams.getGenerator(), curveParams.getOrder(), 1));
            assertEquals(c[1], curveOid(g.generateKeyPair().getPublic()), c[0]);
        }

        assertThrows(InvalidParameterException.class, () -> g.initialize(512));
        for (String unknown : new String[] {"GostR3410-2001-CryptoPro-D", "1.2.643.2.2.35.9", "secp256r1", ""}) {
            InvalidAlgorithmParameterException e = assertThrows(InvalidAlgorithmParameterException.class,
                    () -> g.initialize(new ECGenParameterSpec(unknown)), unknown);
            assertTrue(e.getMessage().contains(unknown), e.getMessage());
        }
        assertThrows(InvalidAlgorithmParameterException.class, () -> g.initialize((ECParameterSpec) null));
        assertThrows(InvalidAlgorithmParameterException.class, () -> g.initialize(new RSAKeyGenParameterSpec(2048, BigInteger.TWO)));
        // Custom curves the natives cannot take are refused here, not in the natives.
        ECParameterSpec a = ((ECPublicKey) pair(null).getPublic()).getParams();
        BigInteger p = ((ECFieldFp) a.getCurve().getField()).getP();
        ECParameterSpec[] bad = {
            new ECParameterSpec(new EllipticCurve(new ECFieldFp(p.add(BigInteger.TWO)), a.getCurve().getA(), a.getCurve().getB()),
                    a.getGenerator(), a.getOrder(), 1),                                  // p not prime
            new ECParameterSpec(a.getCurve(), new ECPoint(BigInteger.ONE, BigInteger.TEN), a.getOrder(), 1),  // G off the curve
            new ECParameterSpec(a.getCurve(), a.getGenerator(), a.getOrder().shiftRight(1), 1),             // 255-bit order
        };
        for (ECParameterSpec curveParams : bad) {
            assertThrows(InvalidAlgorithmParameterException.class, () -> g.initialize(curveParams));
            assertThrows(InvalidKeySpecException.class,
                    () -> factory().generatePublic(new ECPublicKeySpec(a.getGenerator(), curveParams)));
        }
    }

    /** A valid encoding with one piece replaced (hex of the DER, found and replaced once). */
    static byte[] mutate(byte[] encoding, String from, String to) {
        String hex = HEX.formatHex(encoding);
        assertTrue(hex.contains(from), from);
        return HEX.parseHex(hex.replaceFirst(from, to));
    }

    /** SubjectPublicKeyInfo from the AlgorithmIdentifier's hex and the point's bytes (hex), lengths filled in. */
    static byte[] spki(String algorithm, String point) {
        String octets = "04" + String.format("%02x", point.length() / 2) + point;
        String bits = "03" + String.format("%02x", octets.length() / 2 + 1) + "00" + octets;
        String body = algorithm + bits;
        return HEX.parseHex("30" + String.format("%02x", body.length() / 2) + body);
    }

    @Test
    void malformedPublicKeysAreInvalidKeySpecs() throws Exception {
        ECPublicKey pub = (ECPublicKey) pair(null).getPublic();
        byte[] good = pub.getEncoded();
        String alg = "301c06062a8503020213301206072a85030202230106072a850302021e01";
        String x = HEX.formatHex(littleEndian(pub.getW().getAffineX()));
        String y = HEX.formatHex(littleEndian(pub.getW().getAffineY()));
        assertArrayEquals(good, spki(alg, x + y));
        String p = HEX.formatHex(littleEndian(((ECFieldFp) pub.getParams().getCurve().getField()).getP()));
        byte[][] cases = {
            mutate(good, "06062a8503020213", "06062a8503020214"),                 // another algorithm
            mutate(good, "2a850302022301", "2a850302022309"),                 // unknown curve
            mutate(good, "2a850302021e01", "2a850302021e00"),                     // other digest parameters
            mutate(good, "034300", "034301"),                                     // unused bits
            java.util.Arrays.copyOf(good, good.length + 1),                       // trailing data
            spki("300806062a8503020213", x + y),                                  // no curve parameters
            spki(alg, x + y.substring(2)), spki(alg, x + y + "00"),               // 63 and 65 bytes
            spki(alg, x + HEX.formatHex(littleEndian(pub.getW().getAffineY().add(BigInteger.ONE)))),  // off the curve
            spki(alg, p + y), spki(alg, "00".repeat(64)),                         // x = p; (0, 0)
        };
        KeyFactory kf = factory();
        for (byte[] c : cases) {
            assertThrows(InvalidKeySpecException.class, () -> kf.generatePublic(new X509EncodedKeySpec(c)), HEX.formatHex(c));
        }
        for (int n = 0; n < good.length; n++) {
            byte[] prefix = java.util.Arrays.copyOf(good, n);
            assertThrows(InvalidKeySpecException.class, () -> kf.generatePublic(new X509EncodedKeySpec(prefix)), "prefix " + n);
        }
        assertThrows(InvalidKeySpecException.class, () -> kf.generatePublic(new X509EncodedKeySpec(pair(null).getPrivate().getEncoded())));
        assertThrows(InvalidKeySpecException.class, () -> kf.generatePublic(new ECPublicKeySpec(
                new ECPoint(pub.getW().getAffineX(), pub.getW().getAffineY().add(BigInteger.ONE)), pub.getParams())));
        assertThrows(InvalidKeySpecException.class, () -> kf.generatePublic(new PKCS8EncodedKeySpec(good)));
        assertThrows(InvalidKeySpecException.class, () -> kf.generatePrivate(new X509EncodedKeySpec(good)));
    }

    static byte[] littleEndian(BigInteger v) {
        byte[] be = GOST3410Curve.be32(v);
        byte[] le = new byte[32];
        for (int i = 0; i < 32; i++) le[i] = be[31 - i];
        return le;
    }

    /** PKCS#8 around a private key element (hex), on CryptoPro-A. */
    static byte[] pkcs8(String privateKeyContents) {
        String alg = "301c06062a8503020213301206072a85030202230106072a850302021e01";
        String key = "04" + String.format("%02x", privateKeyContents.length() / 2) + privateKeyContents;
        String body = "020100" + alg + key;
        return HEX.parseHex("30" + String.format("%02x", body.length() / 2) + body);
    }

    @Test
    void privateKeysInEveryFormAndTheirErrors() throws Exception {
        KeyFactory kf = factory();
        BigInteger q = GOST3410Curve.CRYPTOPRO_A.q;
        BigInteger d = new BigInteger("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", 16);
        String le = HEX.formatHex(littleEndian(d));
        String[] forms = {le, "0420" + le, "0220" + HEX.formatHex(GOST3410Curve.be32(d))};
        PrivateKey first = kf.generatePrivate(new PKCS8EncodedKeySpec(pkcs8(forms[0])));
        for (String form : forms) {
            PrivateKey k = kf.generatePrivate(new PKCS8EncodedKeySpec(pkcs8(form)));
            assertEquals(d, ((ECPrivateKey) k).getS(), form);
            assertEquals(first, k);
            assertEquals(first.hashCode(), k.hashCode());
            assertArrayEquals(pkcs8("0420" + le), k.getEncoded(), "written in the nested form");
        }
        assertEquals(BigInteger.ONE, ((ECPrivateKey) kf.generatePrivate(new PKCS8EncodedKeySpec(pkcs8("020101")))).getS());
        // A shorter OCTET STRING is the value's low bytes, as BouncyCastle reads it.
        assertEquals(d.shiftRight(8), ((ECPrivateKey) kf.generatePrivate(new PKCS8EncodedKeySpec(pkcs8("041f" + le.substring(2))))).getS());

        String[] bad = {
            HEX.formatHex(new byte[32]), "0420" + HEX.formatHex(littleEndian(q)), "0220" + HEX.formatHex(GOST3410Curve.be32(q.add(BigInteger.ONE))),
            "020100", "0201ff", "02020001", "0221" + "00" + HEX.formatHex(GOST3410Curve.be32(d)),   // zero, negative, not minimal, too long
            le.substring(2), le + "00", "0400", "0421" + le + "00", "0420" + le + "00", "0520" + le, "",
        };
        for (String form : bad) {
            InvalidKeySpecException e = assertThrows(InvalidKeySpecException.class,
                    () -> kf.generatePrivate(new PKCS8EncodedKeySpec(pkcs8(form))), form);
            assertFalse(e.getMessage().toLowerCase().contains(le.substring(8, 24)), e.getMessage());
        }
        byte[] good = pkcs8("0420" + le);
        for (int n = 0; n < good.length; n++) {
            byte[] prefix = java.util.Arrays.copyOf(good, n);
            assertThrows(InvalidKeySpecException.class, () -> kf.generatePrivate(new PKCS8EncodedKeySpec(prefix)), "prefix " + n);
        }
        assertThrows(InvalidKeySpecException.class, () -> kf.generatePrivate(new PKCS8EncodedKeySpec(mutate(good, "020100", "020102"))));
        for (BigInteger s : new BigInteger[] {BigInteger.ZERO, q, BigInteger.ONE.negate(), q.shiftLeft(1)}) {
            assertThrows(InvalidKeySpecException.class,
                    () -> kf.generatePrivate(new ECPrivateKeySpec(s, GOST3410Curve.CRYPTOPRO_A.ecParams)), s.toString(16));
        }
    }

    @Test
    void keySpecsRoundTripAndForeignKeysAreRefused() throws Exception {
        KeyFactory kf = factory();
        KeyPair kp = pair("GostR3410-2001-CryptoPro-B");
        for (Class<? extends KeySpec> c : List.of(X509EncodedKeySpec.class, ECPublicKeySpec.class, KeySpec.class)) {
            assertEquals(kp.getPublic(), kf.generatePublic(kf.getKeySpec(kp.getPublic(), c)), c.getName());
        }
        for (Class<? extends KeySpec> c : List.of(PKCS8EncodedKeySpec.class, ECPrivateKeySpec.class, KeySpec.class)) {
            assertEquals(kp.getPrivate(), kf.generatePrivate(kf.getKeySpec(kp.getPrivate(), c)), c.getName());
        }
        assertThrows(InvalidKeySpecException.class, () -> kf.getKeySpec(kp.getPublic(), PKCS8EncodedKeySpec.class));
        assertThrows(InvalidKeySpecException.class, () -> kf.getKeySpec(kp.getPrivate(), ECPublicKeySpec.class));

        KeyPair rsa = KeyPairGenerator.getInstance("RSA").generateKeyPair();
        assertThrows(InvalidKeyException.class, () -> kf.translateKey(rsa.getPublic()));
        assertThrows(InvalidKeyException.class, () -> kf.translateKey(rsa.getPrivate()));
        assertThrows(InvalidKeyException.class, () -> Signature.getInstance("ECGOST3410", SULTRA).initSign(rsa.getPrivate()));
        assertThrows(InvalidKeyException.class, () -> Signature.getInstance("ECGOST3410", SULTRA).initVerify(rsa.getPublic()));
        assertThrows(InvalidKeySpecException.class, () -> kf.generatePublic(new X509EncodedKeySpec(rsa.getPublic().getEncoded())));
        assertThrows(InvalidKeySpecException.class, () -> kf.generatePrivate(new PKCS8EncodedKeySpec(rsa.getPrivate().getEncoded())));
    }

    @Test
    void signaturesOfTheWrongShapeAndWrongValues() throws Exception {
        KeyPair kp = pair(null);
        byte[] message = "message".getBytes();
        byte[] sig = sign(kp.getPrivate(), message);
        Signature v = Signature.getInstance("GOST-3410-2001", SULTRA);
        v.initVerify(kp.getPublic());
        for (int n : new int[] {0, 32, 63, 65, 128}) {
            v.update(message);
            byte[] wrong = java.util.Arrays.copyOf(sig, n);
            assertThrows(SignatureException.class, () -> v.verify(wrong), "length " + n);
        }
        // Right length, wrong values (s then r): each verifies false, and the object is usable afterwards.
        String q = HEX.formatHex(GOST3410Curve.be32(GOST3410Curve.CRYPTOPRO_A.q));
        String s = HEX.formatHex(sig, 0, 32);
        String r = HEX.formatHex(sig, 32, 64);
        String zero = "00".repeat(32);
        for (String wrong : new String[] {zero + r, s + zero, q + r, s + q, "ff".repeat(64), r + s}) {
            v.update(message);
            assertFalse(v.verify(HEX.parseHex(wrong)), wrong);
        }
        v.update(message);
        assertTrue(v.verify(sig));

        Signature none = Signature.getInstance("NONEwithECGOST3410", SULTRA);
        none.initSign(kp.getPrivate());
        for (int n : new int[] {0, 31, 33, 1000}) {
            none.update(new byte[n]);
            assertThrows(SignatureException.class, none::sign, "length " + n);
        }
        byte[] digest = java.security.MessageDigest.getInstance("GOST3411", SULTRA).digest(message);
        none.update(digest, 0, 16);
        none.update(digest, 16, 16);
        byte[] byNone = none.sign();
        assertTrue(verify(kp.getPublic(), message, byNone), "NONE over the GOST3411 digest equals GOST3411withECGOST3410");
        none.initVerify(kp.getPublic());
        none.update(digest);
        assertTrue(none.verify(sig));
        none.update(new byte[33]);
        assertThrows(SignatureException.class, () -> none.verify(sig));
    }

    @Test
    void aDestroyedKeyRefusesEveryUseASignatureAlreadyInitialisedIncluded() throws Exception {
        KeyPair kp = pair(null);
        PrivateKey key = kp.getPrivate();
        Signature early = Signature.getInstance("GOST3411withECGOST3410", SULTRA);
        early.initSign(key);
        early.update(new byte[10]);
        String description = key.toString();
        int hash = key.hashCode();
        ((Destroyable) key).destroy();
        assertTrue(((Destroyable) key).isDestroyed());
        assertThrows(IllegalStateException.class, early::sign);
        assertThrows(IllegalStateException.class, ((ECPrivateKey) key)::getS);
        assertThrows(IllegalStateException.class, key::getEncoded);
        assertThrows(InvalidKeyException.class, () -> Signature.getInstance("ECGOST3410", SULTRA).initSign(key));
        assertThrows(NotSerializableException.class, () -> new ObjectOutputStream(new ByteArrayOutputStream()).writeObject(key));
        assertEquals(hash, key.hashCode());
        assertTrue(key.toString().startsWith(description));
        assertNotEquals(key, pair(null).getPrivate());
        ((Destroyable) key).destroy();   // twice is harmless
        // The public half is untouched.
        assertNotNull(kp.getPublic().getEncoded());
    }

    @Test
    void theObjectMethodsAndSerializationNeverShowThePrivateValue() throws Exception {
        KeyPair kp = pair("GostR3410-2001-CryptoPro-C");
        PrivateKey key = kp.getPrivate();
        String value = ((ECPrivateKey) key).getS().toString(16);
        String shown = key.toString() + key.hashCode() + kp.getPublic().toString();
        for (String piece : new String[] {value.substring(0, 12), HEX.formatHex(littleEndian(((ECPrivateKey) key).getS())).substring(0, 12)}) {
            assertFalse(shown.toLowerCase().contains(piece), shown);
        }
        assertTrue(key.toString().contains("CryptoPro-C"));

        for (Key k : new Key[] {kp.getPublic(), key}) {
            ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            try (ObjectOutputStream out = new ObjectOutputStream(bytes)) {
                out.writeObject(k);
            }
            Object back = new ObjectInputStream(new ByteArrayInputStream(bytes.toByteArray())).readObject();
            assertEquals(k, back);
            assertArrayEquals(k.getEncoded(), ((Key) back).getEncoded());
        }
        KeyPairGenerator g = KeyPairGenerator.getInstance("ECGOST3410", SULTRA);
        g.initialize(GOST3410InteropTest.customCurve());
        KeyPair custom = g.generateKeyPair();
        for (Key k : new Key[] {custom.getPublic(), custom.getPrivate()}) {
            assertThrows(NotSerializableException.class, () -> new ObjectOutputStream(new ByteArrayOutputStream()).writeObject(k));
        }
        assertNotEquals(custom.getPublic(), kp.getPublic());
        assertNotEquals(custom.getPrivate(), key);
    }

    @Test
    void oneKeyServesManySignaturesOnManyThreads() throws Exception {
        KeyPair kp = pair(null);
        ExecutorService pool = Executors.newFixedThreadPool(3);
        try {
            List<Future<Boolean>> results = new ArrayList<>();
            for (int t = 0; t < 6; t++) {
                int thread = t;
                results.add(pool.submit(() -> {
                    Signature signer = Signature.getInstance("GOST3411withECGOST3410", SULTRA);
                    Signature verifier = Signature.getInstance("GOST3411withECGOST3410", SULTRA);
                    signer.initSign(kp.getPrivate());
                    verifier.initVerify(kp.getPublic());
                    for (int i = 0; i < 40; i++) {
                        byte[] message = (thread + "/" + i).getBytes();
                        signer.update(message);
                        byte[] sig = signer.sign();
                        verifier.update(message);
                        if (!verifier.verify(sig)) return false;
                    }
                    return true;
                }));
            }
            for (Future<Boolean> f : results) assertTrue(f.get());
        } finally {
            pool.shutdown();
        }
        // The shares were refreshed many times over; the value is the same.
        PrivateKey again = factory().generatePrivate(new PKCS8EncodedKeySpec(kp.getPrivate().getEncoded()));
        assertEquals(kp.getPrivate(), again);
    }
}
