package com.nuvaro.security.gost.provider;

import java.io.IOException;
import java.io.InvalidObjectException;
import java.io.ObjectStreamException;
import java.io.Serializable;
import java.math.BigInteger;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.PrivateKey;
import java.security.PublicKey;
import java.security.interfaces.ECPrivateKey;
import java.security.interfaces.ECPublicKey;
import java.security.spec.ECParameterSpec;
import java.security.spec.ECPoint;
import java.security.spec.InvalidKeySpecException;
import java.util.Arrays;
import java.util.Locale;
import java.util.Set;

/**
 * The encodings of GOST R 34.10-2001 keys and the conversion of other
 * providers' keys.
 *
 * <pre>
 * AlgorithmIdentifier: SEQUENCE { 1.2.643.2.2.19,
 *     SEQUENCE { curve identifier, digest identifier 1.2.643.2.2.30.1 [, cipher identifier] } }
 * SubjectPublicKeyInfo: SEQUENCE { AlgorithmIdentifier, BIT STRING { OCTET STRING (x ‖ y, each little-endian) } }
 * PrivateKeyInfo: SEQUENCE { INTEGER 0, AlgorithmIdentifier, OCTET STRING { private key } }
 * </pre>
 *
 * The private key inside is read in three forms: an OCTET STRING of 32
 * little-endian bytes (as BouncyCastle writes it), the 32 little-endian
 * bytes directly (as OpenSSL's GOST engine writes it) and an INTEGER; it is
 * written in the first, which both read. Every array the provider makes
 * that holds private key bytes is wiped before returning.
 */
final class GOST3410Keys {

    private GOST3410Keys() {}

    static final String ALGORITHM = "ECGOST3410";
    static final String KEY_OID = "1.2.643.2.2.19";
    static final String KEY_DH_OID = "1.2.643.2.2.98";

    /** The algorithm names under which other providers' keys are taken as GOST R 34.10-2001 keys. */
    private static final Set<String> NAMES = Set.of("ECGOST3410", "ECGOST-3410", "GOST-3410-2001", "GOST3410-2001",
            "GOST R 34.10-2001", KEY_OID, KEY_DH_OID);

    static boolean isGostAlgorithm(String algorithm) {
        return algorithm != null && NAMES.contains(algorithm.toUpperCase(Locale.ROOT));
    }

    // ---- Writing ------------------------------------------------------------------

    static byte[] algorithmIdentifier(GOST3410Curve curve) {
        return Der.sequence(Der.element(Der.OBJECT_IDENTIFIER, Der.oid(KEY_OID)),
                Der.sequence(Der.element(Der.OBJECT_IDENTIFIER, Der.oid(curve.oid)),
                        Der.element(Der.OBJECT_IDENTIFIER, Der.oid(GOST3410Curve.DIGEST_OID))));
    }

    /** x and y 32 bytes big-endian each. */
    static byte[] encodePublic(GOST3410Curve curve, byte[] x, byte[] y) {
        byte[] point = new byte[64];
        for (int i = 0; i < 32; i++) {
            point[i] = x[31 - i];
            point[32 + i] = y[31 - i];
        }
        byte[] octets = Der.element(Der.OCTET_STRING, point);
        byte[] bits = new byte[octets.length + 1];   // no unused bits
        System.arraycopy(octets, 0, bits, 1, octets.length);
        return Der.sequence(algorithmIdentifier(curve), Der.element(Der.BIT_STRING, bits));
    }

    /**
     * PKCS#8 of a 32-byte big-endian value, assembled in the one array
     * returned so that no intermediate buffer holds the key.
     */
    static byte[] encodePrivate(GOST3410Curve curve, byte[] d) {
        byte[] version = {Der.INTEGER, 1, 0};
        byte[] algorithm = algorithmIdentifier(curve);
        byte[] keyHeader = {Der.OCTET_STRING, 34, Der.OCTET_STRING, 32};
        int body = version.length + algorithm.length + keyHeader.length + 32;
        if (body >= 0x80) throw new IllegalStateException("unexpected PKCS#8 length " + body);
        byte[] out = new byte[2 + body];
        int at = 0;
        out[at++] = Der.SEQUENCE;
        out[at++] = (byte) body;
        System.arraycopy(version, 0, out, at, version.length);
        at += version.length;
        System.arraycopy(algorithm, 0, out, at, algorithm.length);
        at += algorithm.length;
        System.arraycopy(keyHeader, 0, out, at, keyHeader.length);
        at += keyHeader.length;
        for (int i = 0; i < 32; i++) out[at + i] = d[31 - i];
        return out;
    }

    // ---- Reading ------------------------------------------------------------------

    /** Reads an AlgorithmIdentifier and returns its curve. */
    private static GOST3410Curve readAlgorithm(Der.Reader outer) throws IOException, InvalidKeySpecException {
        Der.Reader algorithm = outer.enter(Der.SEQUENCE);
        String keyOid = Der.oidString(algorithm.read(Der.OBJECT_IDENTIFIER));
        if (!keyOid.equals(KEY_OID) && !keyOid.equals(KEY_DH_OID)) {
            throw new InvalidKeySpecException("not a GOST R 34.10-2001 key: algorithm " + keyOid);
        }
        if (algorithm.peekTag() != Der.SEQUENCE) {
            throw new InvalidKeySpecException("GOST R 34.10-2001 key without curve and digest parameter identifiers");
        }
        Der.Reader params = algorithm.enter(Der.SEQUENCE);
        String curveOid = Der.oidString(params.read(Der.OBJECT_IDENTIFIER));
        GOST3410Curve curve = GOST3410Curve.named(curveOid);
        if (curve == null) throw new InvalidKeySpecException("unknown GOST R 34.10-2001 curve " + curveOid);
        if (!params.atEnd()) {
            String digestOid = Der.oidString(params.read(Der.OBJECT_IDENTIFIER));
            if (!digestOid.equals(GOST3410Curve.DIGEST_OID)) {
                throw new InvalidKeySpecException("unsupported digest parameters " + digestOid
                        + " (only " + GOST3410Curve.DIGEST_OID + ", GOST R 34.11-94 with D-A)");
            }
        }
        if (!params.atEnd()) params.read(Der.OBJECT_IDENTIFIER);   // an encryption set: not used in signing
        if (!params.atEnd() || !algorithm.atEnd()) throw new IOException("DER: trailing data in the key parameters");
        return curve;
    }

    static GOST3410PublicKey decodePublic(byte[] encoded) throws InvalidKeySpecException {
        if (encoded == null) throw new InvalidKeySpecException("no encoding");
        try {
            Der.Reader top = new Der.Reader(encoded);
            Der.Reader info = top.enter(Der.SEQUENCE);
            if (!top.atEnd()) throw new IOException("DER: trailing data after the key");
            GOST3410Curve curve = readAlgorithm(info);
            byte[] bits = info.read(Der.BIT_STRING);
            if (!info.atEnd()) throw new IOException("DER: trailing data in the key");
            if (bits.length == 0 || bits[0] != 0) throw new IOException("DER: public key bit string with unused bits");
            Der.Reader point = new Der.Reader(Arrays.copyOfRange(bits, 1, bits.length));
            byte[] xy = new byte[64];
            point.readExactly(Der.OCTET_STRING, xy);
            if (!point.atEnd()) throw new IOException("DER: trailing data after the point");
            byte[] x = new byte[32];
            byte[] y = new byte[32];
            for (int i = 0; i < 32; i++) {
                x[i] = xy[31 - i];
                y[i] = xy[63 - i];
            }
            return publicKey(curve, new BigInteger(1, x), new BigInteger(1, y));
        } catch (IOException e) {
            throw new InvalidKeySpecException("malformed GOST R 34.10-2001 public key: " + e.getMessage(), e);
        }
    }

    /** A public key from coordinates, refused unless the point lies on the curve. */
    static GOST3410PublicKey publicKey(GOST3410Curve curve, BigInteger x, BigInteger y) throws InvalidKeySpecException {
        if (x == null || y == null || !curve.contains(x, y)) {
            throw new InvalidKeySpecException("the public key point is not on " + curve.describe());
        }
        return new GOST3410PublicKey(curve, new ECPoint(x, y));
    }

    static GOST3410PrivateKey decodePrivate(byte[] encoded) throws InvalidKeySpecException {
        if (encoded == null) throw new InvalidKeySpecException("no encoding");
        byte[] d = new byte[32];
        byte[] contents = null;
        try {
            Der.Reader top = new Der.Reader(encoded);
            Der.Reader info = top.enter(Der.SEQUENCE);
            if (!top.atEnd()) throw new IOException("DER: trailing data after the key");
            byte[] version = info.read(Der.INTEGER);
            if (version.length != 1 || (version[0] != 0 && version[0] != 1)) {
                throw new IOException("DER: unknown PKCS#8 version");
            }
            GOST3410Curve curve = readAlgorithm(info);
            Der.Reader key = info.enter(Der.OCTET_STRING);
            // Attributes [0] and a public key [1] may follow; neither is needed.
            while (!info.atEnd()) {
                int tag = info.peekTag();
                if (tag != 0xA0 && tag != 0x81 && tag != 0xA1) throw new IOException("DER: trailing data in the key");
                info.read(tag);
            }
            int tag = key.peekTag();
            if (key.remaining() == 32) {
                contents = key.readRemaining();                // the value itself, little-endian
                for (int i = 0; i < 32; i++) d[i] = contents[31 - i];
            } else if (tag == Der.OCTET_STRING) {
                contents = new byte[32];                       // an OCTET STRING of it, little-endian
                key.readExactly(Der.OCTET_STRING, contents);
                for (int i = 0; i < 32; i++) d[i] = contents[31 - i];
            } else if (tag == Der.INTEGER) {
                contents = key.read(Der.INTEGER);              // an INTEGER, big-endian
                integerValue(contents, d);
            } else {
                throw new IOException("DER: the private key is neither 32 bytes, an OCTET STRING nor an INTEGER");
            }
            if (!key.atEnd()) throw new IOException("DER: trailing data after the private key");
            if (!curve.validPrivate(d)) {
                throw new InvalidKeySpecException("the private key value is not in [1, q) of " + curve.describe());
            }
            return GOST3410PrivateKey.of(curve, d);
        } catch (IOException e) {
            throw new InvalidKeySpecException("malformed GOST R 34.10-2001 private key: " + e.getMessage(), e);
        } finally {
            Arrays.fill(d, (byte) 0);
            if (contents != null) Arrays.fill(contents, (byte) 0);
        }
    }

    /** A positive minimal INTEGER's contents into 32 big-endian bytes. */
    private static void integerValue(byte[] contents, byte[] d) throws IOException {
        int n = contents.length;
        if (n == 0) throw new IOException("DER: empty INTEGER");
        if (contents[0] < 0) throw new IOException("DER: negative private key");
        if (n > 1 && contents[0] == 0 && contents[1] >= 0) throw new IOException("DER: INTEGER not minimal");
        int start = contents[0] == 0 && n > 1 ? 1 : 0;
        if (n - start > 32) throw new IOException("DER: private key longer than 32 bytes");
        System.arraycopy(contents, start, d, 32 - (n - start), n - start);
    }

    /**
     * A private key from a number (an {@code ECPrivateKeySpec} or another
     * provider's key), refused outside [1, q).
     */
    static GOST3410PrivateKey privateKey(GOST3410Curve curve, BigInteger s) throws InvalidKeySpecException {
        if (s == null || s.signum() <= 0 || s.compareTo(curve.q) >= 0) {
            throw new InvalidKeySpecException("the private key value is not in [1, q) of " + curve.describe());
        }
        byte[] raw = s.toByteArray();
        byte[] d = new byte[32];
        try {
            int n = Math.min(raw.length, 32);
            System.arraycopy(raw, raw.length - n, d, 32 - n, n);
            return GOST3410PrivateKey.of(curve, d);
        } finally {
            Arrays.fill(raw, (byte) 0);
            Arrays.fill(d, (byte) 0);
        }
    }

    static GOST3410Curve curveOf(ECParameterSpec curveParams) throws InvalidKeySpecException {
        try {
            return GOST3410Curve.of(curveParams);
        } catch (InvalidAlgorithmParameterException e) {
            throw new InvalidKeySpecException(e.getMessage(), e);
        }
    }

    // ---- Other providers' keys ------------------------------------------------------

    /** Ours as it is; another provider's GOST R 34.10-2001 public key through its encoding or its numbers. */
    static GOST3410PublicKey toPublic(Key key) throws InvalidKeyException {
        if (key instanceof GOST3410PublicKey ours) return ours;
        if (!(key instanceof PublicKey) || !isGostAlgorithm(key.getAlgorithm())) {
            throw new InvalidKeyException("not a GOST R 34.10-2001 public key: "
                    + (key == null ? "null" : key.getAlgorithm() + " " + key.getClass().getName()));
        }
        try {
            if ("X.509".equalsIgnoreCase(key.getFormat())) {
                byte[] encoded = key.getEncoded();
                if (encoded != null) {
                    try {
                        return decodePublic(encoded);
                    } catch (InvalidKeySpecException e) {
                        if (!(key instanceof ECPublicKey)) throw e;   // an explicit curve: try the numbers
                    }
                }
            }
            if (key instanceof ECPublicKey ec) {
                return publicKey(curveOf(ec.getParams()), ec.getW().getAffineX(), ec.getW().getAffineY());
            }
            throw new InvalidKeyException("GOST R 34.10-2001 public key without a usable encoding: " + key.getClass().getName());
        } catch (InvalidKeySpecException e) {
            throw new InvalidKeyException(e.getMessage(), e);
        }
    }

    /** Ours as it is; another provider's private key imported into a new native context. */
    static GOST3410PrivateKey toPrivate(Key key) throws InvalidKeyException {
        if (key instanceof GOST3410PrivateKey ours) return ours;
        if (!(key instanceof PrivateKey) || !isGostAlgorithm(key.getAlgorithm())) {
            throw new InvalidKeyException("not a GOST R 34.10-2001 private key: "
                    + (key == null ? "null" : key.getAlgorithm() + " " + key.getClass().getName()));
        }
        try {
            if ("PKCS#8".equalsIgnoreCase(key.getFormat())) {
                byte[] encoded = key.getEncoded();
                if (encoded != null) {
                    try {
                        return decodePrivate(encoded);
                    } catch (InvalidKeySpecException e) {
                        if (!(key instanceof ECPrivateKey)) throw e;
                    } finally {
                        Arrays.fill(encoded, (byte) 0);
                    }
                }
            }
            if (key instanceof ECPrivateKey ec) {
                return privateKey(curveOf(ec.getParams()), ec.getS());
            }
            throw new InvalidKeyException("GOST R 34.10-2001 private key without a usable encoding: " + key.getClass().getName());
        } catch (InvalidKeySpecException e) {
            throw new InvalidKeyException(e.getMessage(), e);
        }
    }

    // ---- Serialization ----------------------------------------------------------------

    /** The serialized form of a key: its encoding, read back through the decoders above. */
    static final class Serialized implements Serializable {
        private static final long serialVersionUID = 1L;

        private final boolean isPrivate;
        private final byte[] encoded;

        Serialized(boolean isPrivate, byte[] encoded) {
            this.isPrivate = isPrivate;
            this.encoded = encoded;
        }

        private Object readResolve() throws ObjectStreamException {
            try {
                return isPrivate ? decodePrivate(encoded) : decodePublic(encoded);
            } catch (InvalidKeySpecException | RuntimeException e) {
                throw new InvalidObjectException("not a GOST R 34.10-2001 key encoding: " + e.getMessage());
            } finally {
                if (isPrivate && encoded != null) Arrays.fill(encoded, (byte) 0);
            }
        }
    }
}
