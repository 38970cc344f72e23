package com.nuvaro.security.gost.provider;

import static org.junit.jupiter.api.Assertions.*;

import java.math.BigInteger;
import java.security.KeyFactory;
import java.security.Provider;
import java.security.interfaces.ECPrivateKey;
import java.security.interfaces.ECPublicKey;
import java.security.spec.ECPrivateKeySpec;
import java.security.spec.InvalidKeySpecException;
import java.security.spec.PKCS8EncodedKeySpec;
import java.util.HexFormat;
import org.bouncycastle.jce.provider.BouncyCastleProvider;
import org.junit.jupiter.api.Test;

/**
 * A privateKey whose 32 bytes are both a raw little-endian value and one
 * DER INTEGER or OCTET STRING of 30 bytes: read by the reading the carried
 * public key confirms, by the only reading in [1, q), or refused as
 * ambiguous; BouncyCastle, which always takes the DER reading, as the oracle
 * where that reading is ours.
 */
class GOST3410AmbiguousPrivateKeyTest {

    static final Provider SULTRA = new SultraProvider();
    static final Provider BC = new BouncyCastleProvider();
    static final HexFormat HEX = HexFormat.of();

    static GostParameterSet set(String curve) {
        return GostParameterSet.TABLE.stream().filter(r -> r.curveName().endsWith(curve)).findFirst().orElseThrow();
    }

    /** PKCS#8 of the privateKey contents, version 1 without a public key, version 2 with {@code publicKey [1]}. */
    static byte[] pkcs8(GostParameterSet set, byte[] contents, ECPublicKey publicKey) {
        byte[] version = Der.element(Der.INTEGER, new byte[] {(byte) (publicKey == null ? 0 : 1)});
        byte[] algorithm = GOST3410Keys.algorithmIdentifier(set);
        byte[] key = Der.element(Der.OCTET_STRING, contents);
        if (publicKey == null) return Der.sequence(version, algorithm, key);
        byte[] spki = publicKey.getEncoded();
        byte[] bits = java.util.Arrays.copyOfRange(spki, spki.length - 67, spki.length);   // 00, OCTET STRING (x, y)
        return Der.sequence(version, algorithm, key, Der.element(0x81, bits));
    }

    static ECPublicKey publicOf(GostParameterSet set, BigInteger d) throws Exception {
        KeyFactory kf = KeyFactory.getInstance("ECGOST3410", SULTRA);
        return ((GOSTPrivateKey) kf.generatePrivate(new ECPrivateKeySpec(d, set.curve.ecParams))).getPublicKey();
    }

    static BigInteger raw(byte[] contents) {
        byte[] be = new byte[contents.length];
        for (int i = 0; i < be.length; i++) be[i] = contents[contents.length - 1 - i];
        return new BigInteger(1, be);
    }

    /** An INTEGER of 30 content bytes: exactly 32 bytes in all. */
    static byte[] integer30(BigInteger v) {
        byte[] e = Der.element(Der.INTEGER, v.toByteArray());
        assertEquals(32, e.length);
        return e;
    }

    @Test
    void thirtyTwoBytesThatAreAlsoDerAreReadByTheConsistentReadingOrRefused() throws Exception {
        KeyFactory ours = KeyFactory.getInstance("ECGOST3410", SULTRA);
        KeyFactory bc = KeyFactory.getInstance("ECGOST3410", BC);
        BigInteger v = BigInteger.ONE.shiftLeft(235).add(BigInteger.valueOf(12345));
        byte[] integer = integer30(v);                                         // 02 1e 08 00 ... 30 39
        BigInteger highByte = BigInteger.ONE.shiftLeft(235).add(BigInteger.valueOf(0xFF));
        byte[] integerHigh = integer30(highByte);                              // raw value 0xff..: above q of B
        byte[] octets = HEX.parseHex("041e" + "5a".repeat(29) + "f0");         // raw value 0xf0..: above q of B
        BigInteger octetsValue = raw(java.util.Arrays.copyOfRange(octets, 2, 32));
        byte[] zeroOctets = HEX.parseHex("041e" + "00".repeat(30));            // the DER reading is 0
        BigInteger unrelated = BigInteger.valueOf(987654321);

        // curve, contents, value whose public key is carried (null: none), value read (null: refused), message.
        Object[][] cases = {
            {"A", integer, null, null, "ambiguous"},
            {"A", integer, v, v, null},
            {"A", integer, raw(integer), raw(integer), null},
            {"A", integer, unrelated, null, "not the private key's"},
            {"B", integerHigh, null, highByte, null},
            {"B", integerHigh, highByte, highByte, null},
            {"A", octets, null, null, "ambiguous"},
            {"B", octets, null, octetsValue, null},
            {"A", octets, raw(octets), raw(octets), null},
            {"A", zeroOctets, null, raw(zeroOctets), null},
        };
        for (Object[] c : cases) {
            GostParameterSet set = set((String) c[0]);
            byte[] contents = (byte[]) c[1];
            BigInteger carried = (BigInteger) c[2];
            BigInteger expected = (BigInteger) c[3];
            String label = c[0] + " " + HEX.formatHex(contents, 0, 4) + " carrying " + carried;
            byte[] encoding = pkcs8(set, contents, carried == null ? null : publicOf(set, carried));
            if (expected == null) {
                InvalidKeySpecException e = assertThrows(InvalidKeySpecException.class,
                        () -> ours.generatePrivate(new PKCS8EncodedKeySpec(encoding)), label);
                assertTrue(e.getMessage().contains((String) c[4]), label + ": " + e.getMessage());
                continue;
            }
            ECPrivateKey key = (ECPrivateKey) ours.generatePrivate(new PKCS8EncodedKeySpec(encoding));
            assertEquals(expected, key.getS(), label);
            if (!expected.equals(raw(contents))) {
                // The DER reading: BouncyCastle reads the same value.
                ECPrivateKey theirs = (ECPrivateKey) bc.generatePrivate(new PKCS8EncodedKeySpec(pkcs8(set, contents, null)));
                assertEquals(expected, theirs.getS(), label);
            }
        }
    }
}
