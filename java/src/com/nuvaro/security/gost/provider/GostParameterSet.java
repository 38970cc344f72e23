package com.nuvaro.security.gost.provider;

import java.nio.ByteBuffer;
import java.security.InvalidAlgorithmParameterException;
import java.security.spec.ECParameterSpec;
import java.util.List;
import java.util.Locale;
import java.util.Set;
import java.util.function.Supplier;

/**
 * The signature parameter sets the provider knows, in one table: each row
 * is a signature algorithm (its key identifier, digest, digest identifier and
 * sizes) on one curve (its name and identifier). Keys, their encodings,
 * {@code Signature}, the key factory and the key-pair generator read sizes
 * and identifiers from here only.
 *
 * <p>A curve may appear under several algorithms (a GOST R 34.10-2012
 * 256-bit key on CryptoPro-A uses the 2001 curve with another key and
 * digest identifier); the curve and its native tables are shared, the rows
 * differ. A key on a custom curve has a row of its own that is not in the
 * table and has no encoding.
 */
final class GostParameterSet {

    /** A digest as the signatures drive it. */
    interface Hash {
        void update(byte[] input, int offset, int length);

        void update(ByteBuffer input);

        /** Writes the digest at {@code out[offset]} and starts again. */
        void digest(byte[] out, int offset);

        void reset();
    }

    /**
     * What every key of one signature algorithm shares: the JCA key
     * algorithm name and the names other providers' keys may carry, the key
     * identifier written (and others read), the digest and its parameters'
     * identifier, and the size of the field (and so of a digest value, of a
     * private key and of each coordinate; a signature is twice that).
     */
    record Algorithm(String keyAlgorithm, String description, String keyOid, Set<String> otherKeyOids,
                     Set<String> foreignNames, String digestOid, String digestDescription, Supplier<Hash> digest,
                     int fieldBytes) {

        int signatureBytes() {
            return 2 * fieldBytes;
        }

        int digestBytes() {
            return fieldBytes;
        }

        boolean readsKeyOid(String oid) {
            return keyOid.equals(oid) || otherKeyOids.contains(oid);
        }

        /** Whether another provider's key with this algorithm name is one of this algorithm. */
        boolean takesName(String name) {
            return name != null && foreignNames.contains(name.toUpperCase(Locale.ROOT));
        }
    }

    /** GOST R 34.10-2001 with GOST R 34.11-94 (CryptoPro D-A parameters, zero starting value). */
    static final Algorithm GOST_R3410_2001 = new Algorithm("ECGOST3410", "GOST R 34.10-2001",
            "1.2.643.2.2.19", Set.of("1.2.643.2.2.98"),
            Set.of("ECGOST3410", "ECGOST-3410", "GOST-3410-2001", "GOST3410-2001", "GOST R 34.10-2001",
                    "1.2.643.2.2.19", "1.2.643.2.2.98"),
            "1.2.643.2.2.30.1", "GOST R 34.11-94 with D-A", Gost3411Hash::new, 32);

    /**
     * The named rows: algorithm, curve, and the digest parameters identifier
     * that encodings write (the algorithm's, or null where the set's
     * encodings omit it). A search by curve numbers finds the first row with
     * them, so CryptoPro-A comes before XchA and CryptoPro-C before XchB.
     */
    static final List<GostParameterSet> TABLE = List.of(
            new GostParameterSet(GOST_R3410_2001, GOST3410Curve.TEST, GOST_R3410_2001.digestOid),
            new GostParameterSet(GOST_R3410_2001, GOST3410Curve.CRYPTOPRO_A, GOST_R3410_2001.digestOid),
            new GostParameterSet(GOST_R3410_2001, GOST3410Curve.CRYPTOPRO_B, GOST_R3410_2001.digestOid),
            new GostParameterSet(GOST_R3410_2001, GOST3410Curve.CRYPTOPRO_C, GOST_R3410_2001.digestOid),
            new GostParameterSet(GOST_R3410_2001, GOST3410Curve.XCH_A, GOST_R3410_2001.digestOid),
            new GostParameterSet(GOST_R3410_2001, GOST3410Curve.XCH_B, GOST_R3410_2001.digestOid));

    /** The set a 2001 key pair generator uses when given none or a key size. */
    static final GostParameterSet DEFAULT_2001 = TABLE.get(1);

    final Algorithm algorithm;
    final GOST3410Curve curve;
    /** The digest parameters identifier written in this set's encodings; null: omitted. */
    private final String writtenDigestOid;

    private GostParameterSet(Algorithm algorithm, GOST3410Curve curve, String writtenDigestOid) {
        this.algorithm = algorithm;
        this.curve = curve;
        this.writtenDigestOid = writtenDigestOid;
    }

    /** The row of an encoding's key and curve identifiers, or null. */
    static GostParameterSet find(String keyOid, String curveOid) {
        for (GostParameterSet row : TABLE) {
            if (row.algorithm.readsKeyOid(keyOid) && row.curve.oid.equals(curveOid)) return row;
        }
        return null;
    }

    /** Whether any row takes this key identifier. */
    static boolean knowsKeyOid(String keyOid) {
        for (GostParameterSet row : TABLE) {
            if (row.algorithm.readsKeyOid(keyOid)) return true;
        }
        return false;
    }

    /** The algorithm another provider's key belongs to by its name, or null. */
    static Algorithm algorithmNamed(String name) {
        for (GostParameterSet row : TABLE) {
            if (row.algorithm.takesName(name)) return row.algorithm;
        }
        return null;
    }

    /** A named row of {@code algorithm} by curve name (any case) or identifier. */
    static GostParameterSet require(Algorithm algorithm, String nameOrOid) throws InvalidAlgorithmParameterException {
        if (nameOrOid != null) {
            for (GostParameterSet row : TABLE) {
                if (row.algorithm == algorithm
                        && (row.curve.name.equalsIgnoreCase(nameOrOid) || row.curve.oid.equals(nameOrOid))) {
                    return row;
                }
            }
        }
        StringBuilder known = new StringBuilder();
        for (GostParameterSet row : TABLE) {
            if (row.algorithm == algorithm) known.append(known.length() == 0 ? "" : ", ").append(row.curve.name);
        }
        throw new InvalidAlgorithmParameterException("unknown " + algorithm.description + " curve: " + Der.quote(nameOrOid)
                + " (known: " + known + " or their identifiers)");
    }

    /**
     * The row of an {@code ECParameterSpec} under {@code algorithm}: the
     * named set whose parameters these are (ours carry the set), else the
     * first named set with the same numbers, else a custom curve's own row
     * after the checks of {@link GOST3410Curve#check}. The numbers are read
     * out of the caller's object once ({@link GOST3410Curve#numbersOf}) and
     * everything after reads that copy; named curves are not checked again.
     */
    static GostParameterSet of(Algorithm algorithm, ECParameterSpec curveParams) throws InvalidAlgorithmParameterException {
        if (curveParams == null) throw new InvalidAlgorithmParameterException("curve parameters are null");
        if (curveParams instanceof GOST3410NamedCurveSpec) {
            for (GostParameterSet row : TABLE) {
                if (row.algorithm == algorithm && row.curve.ecParams == curveParams) return row;
            }
        }
        GOST3410Curve.Numbers numbers = GOST3410Curve.numbersOf(curveParams);
        for (GostParameterSet row : TABLE) {
            if (row.algorithm == algorithm && row.curve.sameNumbers(numbers)) return row;
        }
        return new GostParameterSet(algorithm, GOST3410Curve.custom(numbers, algorithm), null);
    }

    String curveName() {
        return curve.name;
    }

    String curveOid() {
        return curve.oid;
    }

    String keyOid() {
        return algorithm.keyOid;
    }

    /** The digest parameters identifier encodings may carry (read: this one or none). */
    String digestOid() {
        return algorithm.digestOid;
    }

    /** The digest parameters identifier encodings write, or null when they omit it. */
    String writtenDigestOid() {
        return writtenDigestOid;
    }

    int fieldBytes() {
        return algorithm.fieldBytes;
    }

    int signatureBytes() {
        return algorithm.signatureBytes();
    }

    boolean isNamed() {
        return curve.isNamed();
    }

    /** Same algorithm and same curve numbers (names aside). */
    boolean sameAs(GostParameterSet other) {
        return other == this || other.algorithm == algorithm && other.curve.sameNumbers(curve);
    }

    /** GOST R 34.11-94 with D-A, as the 2001 signatures use it. */
    private static final class Gost3411Hash implements Hash {
        private final Gost3411Engine engine = new Gost3411Engine();

        @Override
        public void update(byte[] input, int offset, int length) {
            engine.update(input, offset, length);
        }

        @Override
        public void update(ByteBuffer input) {
            engine.update(input);
        }

        @Override
        public void digest(byte[] out, int offset) {
            engine.digest(out, offset);
        }

        @Override
        public void reset() {
            engine.reset();
        }
    }
}
