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
import javax.security.auth.Destroyable;

/**
 * The encodings of GOST R 34.10 keys and the conversion of other providers'
 * keys. Identifiers and sizes come from the key's {@link GostParameterSet}
 * row; {@code n} below is its field size in bytes (32 for 2001).
 *
 * <pre>
 * AlgorithmIdentifier: SEQUENCE { key identifier (1.2.643.2.2.19),
 *     SEQUENCE { curve identifier, digest identifier (1.2.643.2.2.30.1) [, cipher identifier] } }
 * SubjectPublicKeyInfo: SEQUENCE { AlgorithmIdentifier, BIT STRING { OCTET STRING (x ‖ y, n bytes each, little-endian) } }
 * PrivateKeyInfo: SEQUENCE { INTEGER 0, AlgorithmIdentifier, OCTET STRING { private key } [, [0] attributes] }
 * OneAsymmetricKey: SEQUENCE { INTEGER 1, AlgorithmIdentifier, OCTET STRING { private key } [, [0] attributes]
 *     [, publicKey [1] IMPLICIT BIT STRING { OCTET STRING (x ‖ y) }] }
 * </pre>
 *
 * The private key inside is read in three forms: an OCTET STRING of n
 * little-endian bytes (as BouncyCastle writes it; shorter ones are read too),
 * the n little-endian bytes directly (as OpenSSL's GOST engine writes it) and
 * an INTEGER; it is written in the first, which both read. n bytes that are
 * also one DER element are read as {@link #readPrivate} says. A public key carried in a version 2
 * encoding must be the one the private value gives. Every array the provider
 * makes that holds private key bytes is wiped before returning.
 */
final class GOST3410Keys {

    private GOST3410Keys() {}

    /** The context-specific tags of OneAsymmetricKey's optional fields. */
    private static final int ATTRIBUTES = 0xA0;
    private static final int PUBLIC_KEY = 0x81;

    // ---- Writing ------------------------------------------------------------------

    static byte[] algorithmIdentifier(GostParameterSet set) {
        byte[] curve = Der.element(Der.OBJECT_IDENTIFIER, Der.oid(set.curveOid()));
        String digest = set.writtenDigestOid();
        byte[] params = digest == null ? Der.sequence(curve)
                : Der.sequence(curve, Der.element(Der.OBJECT_IDENTIFIER, Der.oid(digest)));
        return Der.sequence(Der.element(Der.OBJECT_IDENTIFIER, Der.oid(set.keyOid())), params);
    }

    /** The public key's BIT STRING contents: no unused bits, then OCTET STRING (x ‖ y, little-endian). */
    private static byte[] publicKeyBits(GostParameterSet set, byte[] x, byte[] y) {
        int n = set.fieldBytes();
        byte[] point = new byte[2 * n];
        for (int i = 0; i < n; i++) {
            point[i] = x[n - 1 - i];
            point[n + i] = y[n - 1 - i];
        }
        byte[] octets = Der.element(Der.OCTET_STRING, point);
        byte[] bits = new byte[octets.length + 1];
        System.arraycopy(octets, 0, bits, 1, octets.length);
        return bits;
    }

    /** x and y big-endian, n bytes each. */
    static byte[] encodePublic(GostParameterSet set, byte[] x, byte[] y) {
        return Der.sequence(algorithmIdentifier(set), Der.element(Der.BIT_STRING, publicKeyBits(set, x, y)));
    }

    /**
     * PKCS#8 of a big-endian value: version 0 without a public key, version
     * 1 (RFC 5958) with {@code publicKey [1]} when one is given. Assembled in
     * the one array returned, so that no intermediate buffer holds the key.
     */
    static byte[] encodePrivate(GostParameterSet set, byte[] d, GOST3410PublicKey publicKey) {
        int n = set.fieldBytes();
        byte[] version = {Der.INTEGER, 1, (byte) (publicKey == null ? 0 : 1)};
        byte[] algorithm = algorithmIdentifier(set);
        byte[] keyHeader = {Der.OCTET_STRING, (byte) (n + 2), Der.OCTET_STRING, (byte) n};
        byte[] pub = publicKey == null ? new byte[0]
                : Der.element(PUBLIC_KEY, publicKeyBits(set, publicKey.x(), publicKey.y()));
        int body = version.length + algorithm.length + keyHeader.length + n + pub.length;
        byte[] header = lengthHeader(Der.SEQUENCE, body);
        byte[] out = new byte[header.length + body];
        int at = 0;
        System.arraycopy(header, 0, out, at, header.length);
        at += header.length;
        System.arraycopy(version, 0, out, at, version.length);
        at += version.length;
        System.arraycopy(algorithm, 0, out, at, algorithm.length);
        at += algorithm.length;
        System.arraycopy(keyHeader, 0, out, at, keyHeader.length);
        at += keyHeader.length;
        for (int i = 0; i < n; i++) out[at + i] = d[n - 1 - i];
        at += n;
        System.arraycopy(pub, 0, out, at, pub.length);
        return out;
    }

    /** A tag and a DER length, for contents of {@code length} bytes. */
    private static byte[] lengthHeader(int tag, int length) {
        if (length < 0x80) return new byte[] {(byte) tag, (byte) length};
        if (length < 0x100) return new byte[] {(byte) tag, (byte) 0x81, (byte) length};
        return new byte[] {(byte) tag, (byte) 0x82, (byte) (length >>> 8), (byte) length};
    }

    // ---- Reading ------------------------------------------------------------------

    /** Reads an AlgorithmIdentifier and returns its parameter set. */
    private static GostParameterSet readAlgorithm(Der.Reader outer) throws IOException, InvalidKeySpecException {
        Der.Reader algorithm = outer.enter(Der.SEQUENCE);
        String keyOid = algorithm.readOid();
        if (!GostParameterSet.knowsKeyOid(keyOid)) {
            throw new InvalidKeySpecException("not a GOST R 34.10 key: algorithm " + Der.quote(keyOid));
        }
        if (algorithm.peekTag() != Der.SEQUENCE) {
            throw new InvalidKeySpecException("GOST R 34.10 key without curve and digest parameter identifiers");
        }
        Der.Reader params = algorithm.enter(Der.SEQUENCE);
        String curveOid = params.readOid();
        GostParameterSet set = GostParameterSet.find(keyOid, curveOid);
        if (set == null) {
            throw new InvalidKeySpecException("unknown GOST R 34.10 curve " + Der.quote(curveOid) + " for key " + keyOid);
        }
        if (!params.atEnd()) {
            String digestOid = params.readOid();
            if (!digestOid.equals(set.digestOid())) {
                throw new InvalidKeySpecException("unsupported digest parameters " + Der.quote(digestOid)
                        + " (only " + set.digestOid() + ", " + set.algorithm.digestDescription() + ")");
            }
        }
        if (!params.atEnd()) params.readOid();   // an encryption set: not used in signing
        if (!params.atEnd() || !algorithm.atEnd()) throw new IOException("DER: trailing data in the key parameters");
        return set;
    }

    /** A BIT STRING's contents holding OCTET STRING (x ‖ y): x and y, big-endian. */
    private static byte[][] readPoint(GostParameterSet set, byte[] bits) throws IOException {
        int n = set.fieldBytes();
        if (bits.length == 0 || bits[0] != 0) throw new IOException("DER: public key bit string with unused bits");
        Der.Reader point = new Der.Reader(Arrays.copyOfRange(bits, 1, bits.length));
        byte[] xy = new byte[2 * n];
        point.readExactly(Der.OCTET_STRING, xy);
        if (!point.atEnd()) throw new IOException("DER: trailing data after the point");
        byte[] x = new byte[n];
        byte[] y = new byte[n];
        for (int i = 0; i < n; i++) {
            x[i] = xy[n - 1 - i];
            y[i] = xy[2 * n - 1 - i];
        }
        return new byte[][] {x, y};
    }

    static GOST3410PublicKey decodePublic(byte[] encoded) throws InvalidKeySpecException {
        if (encoded == null) throw new InvalidKeySpecException("no encoding");
        try {
            Der.Reader top = new Der.Reader(encoded);
            Der.Reader info = top.enter(Der.SEQUENCE);
            if (!top.atEnd()) throw new IOException("DER: trailing data after the key");
            GostParameterSet set = readAlgorithm(info);
            byte[] bits = info.read(Der.BIT_STRING);
            if (!info.atEnd()) throw new IOException("DER: trailing data in the key");
            byte[][] xy = readPoint(set, bits);
            return publicKey(set, new BigInteger(1, xy[0]), new BigInteger(1, xy[1]));
        } catch (IOException e) {
            throw new InvalidKeySpecException("malformed GOST R 34.10 public key: " + e.getMessage(), e);
        }
    }

    /**
     * A public key from coordinates, refused unless the point lies on the
     * curve. The coordinates are copied first, so that the numbers checked
     * are those kept, whatever class the caller's numbers are.
     */
    static GOST3410PublicKey publicKey(GostParameterSet set, BigInteger x, BigInteger y) throws InvalidKeySpecException {
        BigInteger ownX = x == null ? null : new BigInteger(x.toByteArray());
        BigInteger ownY = y == null ? null : new BigInteger(y.toByteArray());
        if (ownX == null || ownY == null || !set.curve.contains(ownX, ownY)) {
            throw new InvalidKeySpecException("the public key point is not on " + set.curve.describe());
        }
        return new GOST3410PublicKey(set, new ECPoint(ownX, ownY));
    }

    /** A public key from a point of the caller's, read once. */
    static GOST3410PublicKey publicKey(GostParameterSet set, ECPoint w) throws InvalidKeySpecException {
        if (w == null || w == ECPoint.POINT_INFINITY) {
            throw new InvalidKeySpecException("the public key point is not on " + set.curve.describe());
        }
        return publicKey(set, w.getAffineX(), w.getAffineY());
    }

    static GOST3410PrivateKey decodePrivate(byte[] encoded) throws InvalidKeySpecException {
        if (encoded == null) throw new InvalidKeySpecException("no encoding");
        byte[] contents = null;
        try {
            Der.Reader top = new Der.Reader(encoded);
            Der.Reader info = top.enter(Der.SEQUENCE);
            if (!top.atEnd()) throw new IOException("DER: trailing data after the key");
            byte[] version = info.read(Der.INTEGER);
            if (version.length != 1 || (version[0] != 0 && version[0] != 1)) {
                throw new IOException("DER: unknown PKCS#8 version");
            }
            GostParameterSet set = readAlgorithm(info);
            Der.Reader key = info.enter(Der.OCTET_STRING);
            if (info.peekTag() == ATTRIBUTES) info.read(ATTRIBUTES);   // attributes: none is needed
            byte[] publicBits = null;
            if (info.peekTag() == PUBLIC_KEY) {
                if (version[0] != 1) throw new IOException("DER: a public key in a version 0 PKCS#8 encoding");
                publicBits = info.read(PUBLIC_KEY);
            }
            if (!info.atEnd()) throw new IOException("DER: trailing data in the key");
            byte[][] embedded = publicBits == null ? null : readPoint(set, publicBits);
            contents = key.readRemaining();
            return readPrivate(set, contents, embedded);
        } catch (IOException e) {
            throw new InvalidKeySpecException("malformed GOST R 34.10 private key: " + e.getMessage(), e);
        } finally {
            if (contents != null) Arrays.fill(contents, (byte) 0);
        }
    }

    /**
     * The key in a privateKey OCTET STRING's contents. They are n bytes of
     * the value, little-endian (OpenSSL's GOST engine), or one DER element:
     * an OCTET STRING of at most n bytes, little-endian (BouncyCastle), or an
     * INTEGER. n bytes that are also exactly one such element have two
     * readings; the one taken is
     * <ul>
     * <li>with a public key carried in {@code [1]}: the DER reading if it
     *     gives that public key, else the raw one if it does, else none;
     * <li>without: the one in [1, q) when only one is, and none (an
     *     ambiguous key) when both are.
     * </ul>
     * A DER reading of n bytes is an INTEGER or OCTET STRING of n - 2 bytes,
     * which an encoder writing minimal INTEGERs makes for about one key in
     * 65,000; about as many raw values look like one.
     */
    private static GOST3410PrivateKey readPrivate(GostParameterSet set, byte[] contents, byte[][] embedded)
            throws IOException, InvalidKeySpecException {
        int n = set.fieldBytes();
        byte[] raw = null;
        byte[] der = null;
        try {
            if (contents.length == n) {
                raw = new byte[n];
                for (int i = 0; i < n; i++) raw[i] = contents[n - 1 - i];
            }
            der = derValue(contents, n, raw == null);
            if (raw == null || der == null) {
                GOST3410PrivateKey only = key(set, raw != null ? raw : der);
                if (embedded != null && !carries(only, embedded)) {
                    only.destroy();
                    throw new InvalidKeySpecException("the public key in the PKCS#8 encoding is not the private key's");
                }
                return only;
            }
            boolean rawValid = set.curve.validPrivate(raw);
            boolean derValid = set.curve.validPrivate(der);
            if (embedded != null) {
                for (byte[] d : new byte[][] {derValid ? der : null, rawValid ? raw : null}) {
                    if (d == null) continue;
                    GOST3410PrivateKey candidate = GOST3410PrivateKey.of(set, d);
                    if (carries(candidate, embedded)) return candidate;
                    candidate.destroy();
                }
                throw new InvalidKeySpecException("the public key in the PKCS#8 encoding is not the private key's");
            }
            if (rawValid && derValid) {
                throw new InvalidKeySpecException("ambiguous GOST R 34.10 private key: its " + n + " bytes are a value"
                        + " and also a DER " + (contents[0] == Der.INTEGER ? "INTEGER" : "OCTET STRING")
                        + " of another; write the value in an OCTET STRING or carry the public key (PKCS#8 version 2)");
            }
            return key(set, derValid ? der : raw);
        } finally {
            if (raw != null) Arrays.fill(raw, (byte) 0);
            if (der != null) Arrays.fill(der, (byte) 0);
        }
    }

    /** A key from a big-endian value, refused outside [1, q). */
    private static GOST3410PrivateKey key(GostParameterSet set, byte[] d) throws InvalidKeySpecException {
        if (!set.curve.validPrivate(d)) {
            throw new InvalidKeySpecException("the private key value is not in [1, q) of " + set.curve.describe());
        }
        return GOST3410PrivateKey.of(set, d);
    }

    /** Whether the key's public point is the one carried (x and y, big-endian). */
    private static boolean carries(GOST3410PrivateKey key, byte[][] embedded) {
        GOST3410PublicKey derived = key.publicKey();
        return Arrays.equals(embedded[0], derived.x()) && Arrays.equals(embedded[1], derived.y());
    }

    /**
     * The value, big-endian in n bytes, of contents that are exactly one
     * OCTET STRING (1 to n bytes, little-endian) or one INTEGER (positive,
     * minimal, at most n bytes); null when they are not and {@code required}
     * is false, else an IOException saying why.
     */
    private static byte[] derValue(byte[] contents, int n, boolean required) throws IOException {
        byte[] d = new byte[n];
        byte[] inner = null;
        try {
            Der.Reader reader = new Der.Reader(contents);
            int tag = reader.peekTag();
            if (tag == Der.OCTET_STRING) {
                inner = reader.read(Der.OCTET_STRING);
                if (inner.length == 0 || inner.length > n) {
                    throw new IOException("DER: a private key OCTET STRING of " + inner.length + " bytes (1 to " + n + ")");
                }
                for (int i = 0; i < inner.length; i++) d[n - 1 - i] = inner[i];
            } else if (tag == Der.INTEGER) {
                inner = reader.read(Der.INTEGER);
                integerValue(inner, d);
            } else {
                throw new IOException("DER: the private key is neither " + n + " bytes, an OCTET STRING nor an INTEGER");
            }
            if (!reader.atEnd()) throw new IOException("DER: trailing data after the private key");
            return d;
        } catch (IOException e) {
            Arrays.fill(d, (byte) 0);
            if (required) throw e;
            return null;
        } finally {
            if (inner != null) Arrays.fill(inner, (byte) 0);
        }
    }

    /** A positive minimal INTEGER's contents into {@code d.length} big-endian bytes. */
    private static void integerValue(byte[] contents, byte[] d) throws IOException {
        int n = contents.length;
        if (n == 0) throw new IOException("DER: empty INTEGER");
        if (contents[0] < 0) throw new IOException("DER: negative private key");
        if (n > 1 && contents[0] == 0 && contents[1] >= 0) throw new IOException("DER: INTEGER not minimal");
        int start = contents[0] == 0 && n > 1 ? 1 : 0;
        if (n - start > d.length) throw new IOException("DER: private key longer than " + d.length + " bytes");
        System.arraycopy(contents, start, d, d.length - (n - start), n - start);
    }

    /**
     * A private key from a number (an {@code ECPrivateKeySpec} or another
     * provider's key), refused outside [1, q).
     */
    static GOST3410PrivateKey privateKey(GostParameterSet set, BigInteger s) throws InvalidKeySpecException {
        GOST3410Curve curve = set.curve;
        String outside = "the private key value is not in [1, q) of " + curve.describe();
        if (s == null) throw new InvalidKeySpecException(outside);
        int n = set.fieldBytes();
        byte[] raw = s.toByteArray();   // read once; the checks below look at these bytes only
        byte[] d = new byte[n];
        try {
            int start = raw.length == n + 1 && raw[0] == 0 ? 1 : 0;   // the sign byte of a top bit set
            if (raw.length == 0 || raw[0] < 0 || raw.length - start > n) throw new InvalidKeySpecException(outside);
            System.arraycopy(raw, start, d, n - (raw.length - start), raw.length - start);
            if (!curve.validPrivate(d)) throw new InvalidKeySpecException(outside);
            return GOST3410PrivateKey.of(set, d);
        } finally {
            Arrays.fill(raw, (byte) 0);
            Arrays.fill(d, (byte) 0);
        }
    }

    /** The row of {@code algorithm} for these curve parameters (a custom one if no named set has them). */
    static GostParameterSet setOf(GostParameterSet.Algorithm algorithm, ECParameterSpec curveParams)
            throws InvalidKeySpecException {
        try {
            return GostParameterSet.of(algorithm, curveParams);
        } catch (InvalidAlgorithmParameterException e) {
            throw new InvalidKeySpecException(e.getMessage(), e);
        }
    }

    // ---- Other providers' keys ------------------------------------------------------

    /** Ours as it is; another provider's GOST R 34.10 public key through its encoding or its numbers. */
    static GOST3410PublicKey toPublic(Key key) throws InvalidKeyException {
        if (key instanceof GOST3410PublicKey ours) return ours;
        String name = key instanceof PublicKey ? key.getAlgorithm() : null;
        GostParameterSet.Algorithm algorithm = GostParameterSet.algorithmNamed(name);
        if (algorithm == null) {
            throw new InvalidKeyException("not a GOST R 34.10 public key: "
                    + (key == null ? "null" : Der.quote(key instanceof PublicKey ? name : key.getAlgorithm()) + " "
                    + key.getClass().getName()));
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
                return publicKey(setOf(algorithm, ec.getParams()), ec.getW());
            }
            throw new InvalidKeyException("GOST R 34.10 public key without a usable encoding: " + key.getClass().getName());
        } catch (InvalidKeySpecException e) {
            throw new InvalidKeyException(e.getMessage(), e);
        }
    }

    /**
     * Ours as it is, unless destroyed; another provider's private key
     * imported into a new native context.
     */
    static GOST3410PrivateKey toPrivate(Key key) throws InvalidKeyException {
        if (key instanceof GOST3410PrivateKey ours) {
            if (ours.isDestroyed()) throw new InvalidKeyException(ours + ": the key has been destroyed");
            return ours;
        }
        String name = key instanceof PrivateKey ? key.getAlgorithm() : null;
        GostParameterSet.Algorithm algorithm = GostParameterSet.algorithmNamed(name);
        if (algorithm == null) {
            throw new InvalidKeyException("not a GOST R 34.10 private key: "
                    + (key == null ? "null" : Der.quote(key instanceof PrivateKey ? name : key.getAlgorithm()) + " "
                    + key.getClass().getName()));
        }
        if (key instanceof Destroyable destroyable && destroyable.isDestroyed()) {
            throw new InvalidKeyException("the private key has been destroyed");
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
                return privateKey(setOf(algorithm, ec.getParams()), ec.getS());
            }
            throw new InvalidKeyException("GOST R 34.10 private key without a usable encoding: " + key.getClass().getName());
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
                throw new InvalidObjectException("not a GOST R 34.10 key encoding: " + e.getMessage());
            } finally {
                if (isPrivate && encoded != null) Arrays.fill(encoded, (byte) 0);
            }
        }
    }
}
