package com.nuvaro.security.gost.provider;

import static org.junit.jupiter.api.Assertions.*;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.security.AlgorithmParameters;
import java.security.KeyFactory;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.Provider;
import java.security.PublicKey;
import java.security.Security;
import java.security.Signature;
import java.security.cert.CertificateException;
import java.security.cert.CertificateFactory;
import java.security.cert.X509Certificate;
import java.security.spec.InvalidKeySpecException;
import java.security.spec.PKCS8EncodedKeySpec;
import java.security.spec.X509EncodedKeySpec;
import java.time.Duration;
import java.util.Arrays;
import java.util.HexFormat;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

/**
 * The DER readers on hostile input: identifiers bounded before any
 * arithmetic, lengths checked against what is there, messages that quote
 * a short prefix only, and a megabyte of each kind of hostile input (keys,
 * parameters, certificates through the JDK's factory) refused in bounded
 * time.
 */
class HostileDerTest {

    /**
     * Each hostile input is handled in about a millisecond here; the budget is
     * generous for a loaded two-core machine, and still far below what the
     * quadratic readers took on a megabyte (minutes).
     */
    private static final Duration BUDGET = Duration.ofSeconds(10);

    static final Provider SULTRA = new SultraProvider();
    static final HexFormat HEX = HexFormat.of();
    static final int MB = 1 << 20;
    /** The longest message a refusal may carry: a sentence, not the input. */
    static final int SHORT = 300;

    static byte[] oid(String dotted) {
        return Der.element(Der.OBJECT_IDENTIFIER, Der.oid(dotted));
    }

    @Test
    void identifiersAreBoundedMinimalAndComplete() throws Exception {
        String[][] good = {
            {"2a850302021e01", "1.2.643.2.2.30.1"},
            {"81" + "80".repeat(8) + "50", "2.9223372036854775808"},                // first arcs of 64 bits
            {"2a81" + "ff".repeat(8) + "7f", "1.2." + Long.toUnsignedString(-1L)},   // an arc of 64 bits
            {"2a" + "01".repeat(63), "1.2" + ".1".repeat(63)},                        // 64 bytes
            {"00", "0.0"}, {"4f", "1.39"}, {"50", "2.0"},
        };
        for (String[] c : good) assertEquals(c[1], Der.oidString(HEX.parseHex(c[0])), c[0]);
        String[][] bad = {
            {"2a82" + "80".repeat(8) + "00", "longer than 64 bits"},
            {"2a" + "01".repeat(64), "65 bytes"},
            {"2a8001", "not minimal"}, {"80", "not minimal"}, {"2a85", "truncated"}, {"2a850302ff", "truncated"},
            {"", "empty"},
        };
        for (String[] c : bad) {
            IOException e = assertThrows(IOException.class, () -> Der.oidString(HEX.parseHex(c[0])), c[0]);
            assertTrue(e.getMessage().contains(c[1]), c[0] + ": " + e.getMessage());
        }
        assertEquals("1.2.643.2.2.30.1", new Der.Reader(oid("1.2.643.2.2.30.1")).readOid());
        assertEquals("a".repeat(32) + "...", Der.quote("a".repeat(33)));
        assertEquals("a".repeat(32), Der.quote("a".repeat(32)));
    }

    @Test
    void lengthsAreCheckedAgainstWhatIsLeft() {
        String[][] bad = {
            {"3084ffffffff00", "runs past the end"}, {"30847fffffff", "runs past the end"},
            {"3085010000000000", "oversized"}, {"3080", "indefinite"}, {"308400000001" + "00", "not minimal"},
            {"30817f" + "00".repeat(127), "not minimal"}, {"3082007f", "not minimal"}, {"3083ffff", "truncated"},
            {"30", "length missing"}, {"3002" + "0401", "runs past the end"},
        };
        for (String[] c : bad) {
            IOException e = assertThrows(IOException.class, () -> {
                Der.Reader r = new Der.Reader(HEX.parseHex(c[0])).enter(Der.SEQUENCE);
                r.read(Der.OCTET_STRING);
            }, c[0]);
            assertTrue(e.getMessage().contains(c[1]), c[0] + ": " + e.getMessage());
        }
    }

    /** A key's SubjectPublicKeyInfo with its algorithm's identifiers replaced by these (DER). */
    static byte[] spki(byte[] keyOid, byte[] curveOid, byte[] point) {
        return Der.sequence(Der.sequence(keyOid, Der.sequence(curveOid, oid("1.2.643.2.2.30.1"))),
                Der.element(Der.BIT_STRING, point));
    }

    /** An identifier of about {@code size} bytes: the curve's arcs then one arc of {@code size} bytes. */
    static byte[] hugeArc(int size) {
        byte[] contents = new byte[size];
        byte[] prefix = Der.oid("1.2.643.2.2.35");
        System.arraycopy(prefix, 0, contents, 0, prefix.length);
        Arrays.fill(contents, prefix.length, size - 1, (byte) 0xFF);
        contents[size - 1] = 0x01;
        return Der.element(Der.OBJECT_IDENTIFIER, contents);
    }

    /** An identifier of {@code size} bytes of one-byte arcs. */
    static byte[] manyArcs(int size) {
        byte[] contents = new byte[size];
        Arrays.fill(contents, (byte) 0x01);
        contents[0] = 0x2A;
        return Der.element(Der.OBJECT_IDENTIFIER, contents);
    }

    /** {@code depth} SEQUENCEs, each the only element of the one around it, with a NULL inside. */
    static byte[] nested(int depth) {
        int header = 6;
        byte[] out = new byte[depth * header + 2];
        for (int i = 0; i < depth; i++) {
            int length = out.length - (i + 1) * header;
            int at = i * header;
            out[at] = 0x30;
            out[at + 1] = (byte) 0x84;
            for (int k = 0; k < 4; k++) out[at + 2 + k] = (byte) (length >>> (8 * (3 - k)));
        }
        out[out.length - 2] = 0x05;
        return out;
    }

    /** A SEQUENCE of {@code count} NULLs. */
    static byte[] longSequence(int count) {
        byte[] nulls = new byte[2 * count];
        for (int i = 0; i < count; i++) nulls[2 * i] = 0x05;
        return Der.element(Der.SEQUENCE, nulls);
    }

    /** A valid public key's SPKI and a PKCS#8 around a key algorithm identifier of our choosing. */
    static byte[] pkcs8(byte[] algorithm, byte[] privateKey) {
        return Der.sequence(Der.element(Der.INTEGER, new byte[] {0}), algorithm, Der.element(Der.OCTET_STRING, privateKey));
    }

    static void assertShort(Throwable e, String what) {
        for (Throwable t = e; t != null; t = t.getCause()) {
            String m = String.valueOf(t.getMessage());
            assertTrue(m.length() <= SHORT, what + ": a message of " + m.length() + " characters: "
                    + m.substring(0, Math.min(200, m.length())));
        }
    }

    /** Runs {@code refusal}, which must throw {@code type} with short messages, within a few seconds. */
    static void refusedQuickly(String what, Class<? extends Throwable> type, Executable refusal) {
        assertTimeoutPreemptively(BUDGET, () -> assertShort(assertThrows(type, refusal, what), what), what);
    }

    @Test
    void aMegabyteOfHostileKeysAndParametersIsRefusedQuickly() throws Exception {
        KeyFactory kf = KeyFactory.getInstance("ECGOST3410", SULTRA);
        byte[] keyOid = oid("1.2.643.2.2.19");
        byte[] curveOid = oid("1.2.643.2.2.35.1");
        byte[] point = HEX.parseHex("000440" + "00".repeat(64));
        byte[] algorithm = Der.sequence(keyOid, Der.sequence(curveOid, oid("1.2.643.2.2.30.1")));
        byte[] key = HEX.parseHex("0420" + "11".repeat(32));
        Object[][] publicCases = {
            {"huge arc in the curve identifier", spki(keyOid, hugeArc(MB), point)},
            {"huge arc in the key identifier", spki(hugeArc(MB), curveOid, point)},
            {"huge identifier of small arcs", spki(keyOid, manyArcs(MB), point)},
            {"a length claiming more than is there", Arrays.copyOf(HEX.parseHex("3084ffffff00"), MB)},
            {"an inner length claiming more than is there",
                Der.element(Der.SEQUENCE, Arrays.copyOf(HEX.parseHex("30847fffffff06"), MB))},
            {"deep nesting", nested(MB / 6)},
            {"a long sequence", Der.sequence(longSequence(MB / 2))},
            {"a megabyte point", spki(keyOid, curveOid, Der.element(Der.OCTET_STRING, new byte[MB]))},
        };
        for (Object[] c : publicCases) {
            refusedQuickly((String) c[0], InvalidKeySpecException.class,
                    () -> kf.generatePublic(new X509EncodedKeySpec((byte[]) c[1])));
        }
        Object[][] privateCases = {
            {"huge arc in the curve identifier", pkcs8(Der.sequence(keyOid, Der.sequence(hugeArc(MB))), key)},
            {"huge identifier of small arcs", pkcs8(Der.sequence(keyOid, Der.sequence(manyArcs(MB))), key)},
            {"a megabyte INTEGER", pkcs8(algorithm, Der.element(Der.INTEGER, new byte[MB]))},
            {"a megabyte of attributes before a bad key", Der.sequence(Der.element(Der.INTEGER, new byte[] {0}), algorithm,
                    Der.element(Der.OCTET_STRING, new byte[32]), Der.element(0xA0, new byte[MB]))},
            {"deep nesting", nested(MB / 6)},
        };
        for (Object[] c : privateCases) {
            refusedQuickly((String) c[0], InvalidKeySpecException.class,
                    () -> kf.generatePrivate(new PKCS8EncodedKeySpec((byte[]) c[1])));
        }
        // Attributes are skipped, in bounded time too.
        byte[] attributes = Der.sequence(Der.element(Der.INTEGER, new byte[] {0}), algorithm,
                Der.element(Der.OCTET_STRING, key), Der.element(0xA0, new byte[MB]));
        assertTimeoutPreemptively(BUDGET, () -> kf.generatePrivate(new PKCS8EncodedKeySpec(attributes)));
        byte[] iv = Der.element(Der.OCTET_STRING, new byte[8]);
        Object[][] parameterCases = {
            {"huge arc in the set identifier", Der.sequence(iv, hugeArc(MB))},
            {"huge identifier of small arcs", Der.sequence(iv, manyArcs(MB))},
            {"a megabyte synchro", Der.sequence(Der.element(Der.OCTET_STRING, new byte[MB]), oid("1.2.643.2.2.31.1"))},
            {"deep nesting", nested(MB / 6)},
        };
        for (Object[] c : parameterCases) {
            AlgorithmParameters params = AlgorithmParameters.getInstance("GOST28147", SULTRA);
            refusedQuickly((String) c[0], IOException.class, () -> params.init((byte[]) c[1]));
        }
    }

    @Test
    void namesTakenFromTheCallerAreQuotedShort() throws Exception {
        // As the JDK makes for a certificate's key of an unknown identifier: its algorithm is that identifier.
        String huge = "1.2." + "7".repeat(100_000);
        PublicKey foreign = new PublicKey() {
            private static final long serialVersionUID = 1L;

            @Override
            public String getAlgorithm() {
                return huge;
            }

            @Override
            public String getFormat() {
                return "X.509";
            }

            @Override
            public byte[] getEncoded() {
                return new byte[0];
            }
        };
        assertShort(assertThrows(java.security.InvalidKeyException.class,
                () -> Signature.getInstance("GOST3411withECGOST3410", SULTRA).initVerify(foreign)), "foreign key");
        assertShort(assertThrows(java.security.InvalidKeyException.class,
                () -> KeyFactory.getInstance("ECGOST3410", SULTRA).translateKey(foreign)), "foreign key");
        assertShort(assertThrows(java.security.InvalidAlgorithmParameterException.class,
                () -> KeyPairGenerator.getInstance("ECGOST3410", SULTRA).initialize(
                        new java.security.spec.ECGenParameterSpec(huge))), "curve name");
        assertShort(assertThrows(IOException.class,
                () -> AlgorithmParameters.getInstance("GOST28147", SULTRA).init(new byte[2], huge)), "format");
    }

    /** A name of one common name. */
    static byte[] name(String cn) {
        return Der.sequence(Der.element(0x31, Der.sequence(oid("2.5.4.3"), Der.element(0x0C, cn.getBytes()))));
    }

    /** An X.509 version 3 certificate of this public key, signed by {@code signer} (or a signature of zeros). */
    static byte[] certificate(byte[] spki, KeyPair signer) throws Exception {
        byte[] sigAlg = Der.sequence(oid("1.2.643.2.2.3"));
        byte[] validity = Der.sequence(Der.element(0x17, "250101000000Z".getBytes()),
                Der.element(0x17, "450101000000Z".getBytes()));
        byte[] tbs = Der.sequence(Der.element(0xA0, Der.element(Der.INTEGER, new byte[] {2})),
                Der.element(Der.INTEGER, new byte[] {7}), sigAlg, name("GOST CA"), validity, name("hostile"), spki);
        byte[] sig = new byte[64];
        if (signer != null) {
            Signature s = Signature.getInstance("GOST3411withECGOST3410", SULTRA);
            s.initSign(signer.getPrivate());
            s.update(tbs);
            sig = s.sign();
        }
        byte[] bits = new byte[sig.length + 1];
        System.arraycopy(sig, 0, bits, 1, sig.length);
        return Der.sequence(tbs, sigAlg, Der.element(Der.BIT_STRING, bits));
    }

    @Test
    void hostileCertificatesThroughTheJdkFactoryAreRefusedQuickly() throws Exception {
        KeyPair kp = KeyPairGenerator.getInstance("ECGOST3410", SULTRA).generateKeyPair();
        byte[] good = kp.getPublic().getEncoded();
        byte[] keyOid = oid("1.2.643.2.2.19");
        byte[] point = Arrays.copyOfRange(good, good.length - 67, good.length);
        assertEquals(0, point[0]);
        // Ours installed and BouncyCastle's not: with BouncyCastle installed the JDK hands the key's
        // parameters to its AlgorithmParameters, whose identifier parser is quadratic itself.
        boolean installed = Security.getProvider(SULTRA.getName()) == null;
        if (installed) assertEquals(1, Security.insertProviderAt(SULTRA, 1));
        Provider bc = Security.getProvider("BC");
        int bcAt = Arrays.asList(Security.getProviders()).indexOf(bc) + 1;
        if (bc != null) Security.removeProvider("BC");
        try {
            CertificateFactory cf = CertificateFactory.getInstance("X.509", "SUN");
            // The same construction with a sound key: read, its key ours, its signature ours to verify.
            X509Certificate sound = (X509Certificate) cf.generateCertificate(new ByteArrayInputStream(certificate(good, kp)));
            PublicKey key = sound.getPublicKey();
            assertEquals(GOST3410PublicKey.class, key.getClass());
            sound.verify(key);
            for (int size : new int[] {128 << 10, MB}) {
                Object[][] cases = {
                    {"huge arc in the curve identifier", spki(keyOid, hugeArc(size), point)},
                    {"huge identifier of small arcs", spki(keyOid, manyArcs(size), point)},
                    {"a long point", spki(keyOid, oid("1.2.643.2.2.35.1"),
                            HEX.parseHex("00" + HEX.formatHex(Der.element(Der.OCTET_STRING, new byte[size]))))},
                };
                for (Object[] c : cases) {
                    byte[] cert = certificate((byte[]) c[1], null);
                    refusedQuickly(c[0] + " (" + cert.length + " bytes)", CertificateException.class,
                            () -> cf.generateCertificate(new ByteArrayInputStream(cert)));
                }
            }
        } finally {
            if (bc != null) Security.insertProviderAt(bc, bcAt);
            if (installed) Security.removeProvider(SULTRA.getName());
        }
    }
}
