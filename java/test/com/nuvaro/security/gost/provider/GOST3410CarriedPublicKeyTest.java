package com.nuvaro.security.gost.provider;

import static org.junit.jupiter.api.Assertions.*;

import java.io.ByteArrayOutputStream;
import java.io.NotSerializableException;
import java.io.ObjectOutputStream;
import java.security.InvalidKeyException;
import java.security.KeyFactory;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.PrivateKey;
import java.security.Provider;
import java.security.Signature;
import java.security.interfaces.ECPrivateKey;
import java.security.spec.ECGenParameterSpec;
import java.security.spec.ECPrivateKeySpec;
import java.security.spec.InvalidKeySpecException;
import java.security.spec.KeySpec;
import java.security.spec.PKCS8EncodedKeySpec;
import java.util.HexFormat;
import java.util.Map;
import org.bouncycastle.asn1.ASN1Set;
import org.bouncycastle.asn1.DERSet;
import org.bouncycastle.asn1.pkcs.Attribute;
import org.bouncycastle.asn1.pkcs.PKCSObjectIdentifiers;
import org.bouncycastle.asn1.pkcs.PrivateKeyInfo;
import org.bouncycastle.asn1.x509.SubjectPublicKeyInfo;
import org.bouncycastle.asn1.DERUTF8String;
import org.bouncycastle.jce.provider.BouncyCastleProvider;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

/**
 * The public key a private key carries: {@link GOSTPrivateKey}, PKCS#8
 * version 2 written and read (against BouncyCastle's encoder), a carried
 * key that is not the private key's refused; and every use of a destroyed key.
 */
class GOST3410CarriedPublicKeyTest {

    static final Provider SULTRA = new SultraProvider();
    static final Provider BC = new BouncyCastleProvider();
    static final HexFormat HEX = HexFormat.of();

    static KeyPair pair(String curve) throws Exception {
        KeyPairGenerator g = KeyPairGenerator.getInstance("ECGOST3410", SULTRA);
        g.initialize(new ECGenParameterSpec(curve));
        return g.generateKeyPair();
    }

    /** BouncyCastle's OneAsymmetricKey of a version 1 encoding, a public key's bits and optional attributes. */
    static byte[] bcVersion2(byte[] v1, byte[] publicKeyInfo, ASN1Set attributes) throws Exception {
        PrivateKeyInfo info = PrivateKeyInfo.getInstance(v1);
        byte[] bits = SubjectPublicKeyInfo.getInstance(publicKeyInfo).getPublicKeyData().getBytes();
        return new PrivateKeyInfo(info.getPrivateKeyAlgorithm(), info.parsePrivateKey(), attributes, bits).getEncoded("DER");
    }

    /** A version 0 encoding turned into {@code version} with {@code publicKey [1]} fields of these contents (hex). */
    static byte[] withPublicBits(byte[] v1, int version, String... bits) {
        StringBuilder body = new StringBuilder(HEX.formatHex(v1, 2, v1.length).replaceFirst("^020100",
                String.format("0201%02x", version)));
        for (String b : bits) body.append("81").append(String.format("%02x", b.length() / 2)).append(b);
        return HEX.parseHex("3081" + String.format("%02x", body.length() / 2) + body);
    }

    @Test
    void version2IsWrittenAsBouncyCastleWritesItAndReadBackCheckingThePublicKey() throws Exception {
        KeyFactory ours = KeyFactory.getInstance("ECGOST3410", SULTRA);
        KeyFactory bc = KeyFactory.getInstance("ECGOST3410", BC);
        KeyPair other = pair("GostR3410-2001-CryptoPro-A");
        for (String curve : new String[] {"GostR3410-2001-CryptoPro-A", "GostR3410-2001-CryptoPro-XchB"}) {
            KeyPair kp = pair(curve);
            GOSTPrivateKey key = (GOSTPrivateKey) kp.getPrivate();
            assertSame(kp.getPublic(), key.getPublicKey());
            byte[] v1 = key.getEncoded();
            byte[] v2 = key.getEncodedWithPublicKey();
            assertEquals(0, PrivateKeyInfo.getInstance(v1).getVersion().intValueExact(), "getEncoded stays version 1");
            assertArrayEquals(bcVersion2(v1, kp.getPublic().getEncoded(), null), v2, curve);
            String point = HEX.formatHex(v2, v2.length - 64, v2.length);
            assertArrayEquals(withPublicBits(v1, 1, "000440" + point), v2);

            // Read back, with attributes before the public key too; BouncyCastle reads it as well.
            ASN1Set attributes = new DERSet(new Attribute(PKCSObjectIdentifiers.pkcs_9_at_friendlyName,
                    new DERSet(new DERUTF8String("k"))));
            for (byte[] encoding : new byte[][] {v2, bcVersion2(v1, kp.getPublic().getEncoded(), attributes)}) {
                PrivateKey back = ours.generatePrivate(new PKCS8EncodedKeySpec(encoding));
                assertEquals(kp.getPrivate(), back, curve);
                assertArrayEquals(v1, back.getEncoded());
                assertEquals(key.getS(), ((ECPrivateKey) bc.generatePrivate(new PKCS8EncodedKeySpec(encoding))).getS());
            }

            // Another key's public half, a point off the curve, malformed bit strings, a public key in version 0.
            String offCurve = point.substring(0, 62) + String.format("%02x", (v2[v2.length - 33] & 0xff) ^ 1) + point.substring(64);
            Map<String, byte[]> refused = Map.of(
                    "another key's public key", bcVersion2(v1, other.getPublic().getEncoded(), null),
                    "a point off the curve", withPublicBits(v1, 1, "000440" + offCurve),
                    "unused bits", withPublicBits(v1, 1, "010440" + point),
                    "a 63-byte point", withPublicBits(v1, 1, "00043f" + point.substring(2)),
                    "the point without its OCTET STRING", withPublicBits(v1, 1, "00" + point),
                    "version 0 with a public key", withPublicBits(v1, 0, "000440" + point),
                    "the public key twice", withPublicBits(v1, 1, "000440" + point, "000440" + point));
            for (Map.Entry<String, byte[]> c : refused.entrySet()) {
                InvalidKeySpecException e = assertThrows(InvalidKeySpecException.class,
                        () -> ours.generatePrivate(new PKCS8EncodedKeySpec(c.getValue())), c.getKey());
                assertFalse(e.getMessage().contains(key.getS().toString(16).substring(0, 16)), e.getMessage());
            }
        }
    }

    @Test
    void everyUseOfADestroyedKeyThrows() throws Exception {
        KeyPair kp = pair("GostR3410-2001-CryptoPro-B");
        PrivateKey key = kp.getPrivate();
        GOSTPrivateKey carried = (GOSTPrivateKey) key;
        KeyFactory kf = KeyFactory.getInstance("ECGOST3410", SULTRA);
        Signature early = Signature.getInstance("GOST3411withECGOST3410", SULTRA);
        early.initSign(key);
        Signature earlyRaw = Signature.getInstance("NONEwithECGOST3410", SULTRA);
        earlyRaw.initSign(key);
        key.destroy();

        Object[][] uses = {
            {"translateKey", InvalidKeyException.class, (Executable) () -> kf.translateKey(key)},
            {"getKeySpec PKCS8", InvalidKeySpecException.class, (Executable) () -> kf.getKeySpec(key, PKCS8EncodedKeySpec.class)},
            {"getKeySpec EC", InvalidKeySpecException.class, (Executable) () -> kf.getKeySpec(key, ECPrivateKeySpec.class)},
            {"getKeySpec KeySpec", InvalidKeySpecException.class, (Executable) () -> kf.getKeySpec(key, KeySpec.class)},
            {"getEncoded", IllegalStateException.class, (Executable) key::getEncoded},
            {"getEncodedWithPublicKey", IllegalStateException.class, (Executable) carried::getEncodedWithPublicKey},
            {"getS", IllegalStateException.class, (Executable) carried::getS},
            {"getPublicKey", IllegalStateException.class, (Executable) carried::getPublicKey},
            {"initSign", InvalidKeyException.class,
                (Executable) () -> Signature.getInstance("GOST3411withECGOST3410", SULTRA).initSign(key)},
            {"initSign NONE", InvalidKeyException.class,
                (Executable) () -> Signature.getInstance("NONEwithECGOST3410", SULTRA).initSign(key)},
            {"sign, initialised earlier", IllegalStateException.class, (Executable) early::sign},
            {"sign NONE, initialised earlier", IllegalStateException.class, (Executable) () -> {
                earlyRaw.update(new byte[32]);
                earlyRaw.sign();
            }},
            {"serialization", NotSerializableException.class,
                (Executable) () -> new ObjectOutputStream(new ByteArrayOutputStream()).writeObject(key)},
        };
        for (Object[] use : uses) {
            @SuppressWarnings("unchecked")
            Class<? extends Throwable> expected = (Class<? extends Throwable>) use[1];
            Throwable t = assertThrows(expected, (Executable) use[2], (String) use[0]);
            assertTrue(t.getMessage().contains("destroyed"), use[0] + ": " + t.getMessage());
        }
        // What describes the key still answers; the public half is untouched.
        assertEquals("ECGOST3410", key.getAlgorithm());
        assertNotNull(((ECPrivateKey) key).getParams());
        assertTrue(key.toString().endsWith("(destroyed)"));
        assertTrue(kp.getPublic().getEncoded().length > 0);
    }
}
