package com.nuvaro.security.gost.provider;

import static com.nuvaro.security.gost.provider.CipherSupport.*;
import static org.junit.jupiter.api.Assertions.*;

import java.io.IOException;
import java.security.AlgorithmParameters;
import java.security.InvalidAlgorithmParameterException;
import java.security.spec.InvalidParameterSpecException;
import java.util.HexFormat;
import java.util.Random;
import javax.crypto.spec.IvParameterSpec;
import org.junit.jupiter.api.Test;

class GOST28147ParametersTest {

    static final HexFormat HEX = HexFormat.of().withUpperCase();

    /** Name, cipher identifier, hash identifier. */
    static final String[][] IDS = {
        {"Default", null, "1.2.643.2.2.30.0"},
        {"E-TEST", "1.2.643.2.2.31.0", null},
        {"E-A", "1.2.643.2.2.31.1", null},
        {"E-B", "1.2.643.2.2.31.2", null},
        {"E-C", "1.2.643.2.2.31.3", null},
        {"E-D", "1.2.643.2.2.31.4", null},
        {"Param-Z", "1.2.643.7.1.2.5.1.1", null},
        {"D-TEST", null, "1.2.643.2.2.30.0"},
        {"D-A", null, "1.2.643.2.2.30.1"},
    };

    /** Our tables are BouncyCastle's, packed; names, identifiers and handles. */
    @Test
    void setsTablesAndIdentifiers() throws Exception {
        for (String[] id : IDS) {
            String name = id[0];
            assertArrayEquals(pack(bcSbox(name)), SubstitutionSets.packed(name), name);
            assertEquals(name, SubstitutionSets.name(name.toLowerCase()));
            assertEquals(id[1], SubstitutionSets.cipherOid(name));
            assertEquals(id[2], SubstitutionSets.hashOid(name));
            if (id[1] != null) assertEquals(name, SubstitutionSets.name(id[1]));
            long h = SubstitutionSets.params(name);
            assertEquals(name.equals("Default") || name.equals("D-TEST"), h == 0, name);
            assertEquals(h, SubstitutionSets.params(name), "built once");
        }
        assertEquals("D-TEST", SubstitutionSets.name("1.2.643.2.2.30.0"));
        assertEquals("D-A", SubstitutionSets.name("1.2.643.2.2.30.1"));
        assertEquals("D-TEST", SubstitutionSets.nameOf(SubstitutionSets.packed("Default")));
        assertNull(SubstitutionSets.nameOf(new byte[64]));
        for (String bad : new String[] {"", "E-F", "1.2.643.2.2.31.5", "1.2.643.2.2.30.2"}) {
            assertThrows(InvalidAlgorithmParameterException.class, () -> SubstitutionSets.params(bad), bad);
        }
    }

    /**
     * Equal explicit tables share one native parameters context, whoever
     * holds the array; the cache lets go of tables no service uses any more.
     */
    @Test
    void equalExplicitTablesShareOneContext() throws Exception {
        Random rng = new Random(SEED + 31);
        byte[] table = bytes(rng, 64);
        SubstitutionParams first = SubstitutionParams.explicit(table.clone());
        assertSame(first, SubstitutionParams.explicit(table.clone()));
        assertEquals(first.handle(), SubstitutionParams.of(new GOST28147ParameterSpec(table), "Default").handle());
        assertNotEquals(first.handle(), SubstitutionParams.explicit(bytes(rng, 64)).handle());
        assertSame(SubstitutionParams.named("e-a"), SubstitutionParams.named("1.2.643.2.2.31.1"));
        first = null;
        for (int i = 0; i < 200; i++) SubstitutionParams.explicit(bytes(rng, 64));
        for (int round = 0; round < 50 && SubstitutionParams.cachedTables() > 40; round++) {
            System.gc();
            Thread.sleep(10);
        }
        assertTrue(SubstitutionParams.cachedTables() <= 40, SubstitutionParams.cachedTables() + " tables still cached");
    }

    /** Our encodings equal BouncyCastle's where it can encode the set; each provider reads the other's. */
    @Test
    void encodingsAcrossProviders() throws Exception {
        Random rng = new Random(SEED + 30);
        for (String set : new String[] {"E-A", "E-B", "E-C", "E-D", "Param-Z"}) {
            byte[] iv = bytes(rng, 8);
            AlgorithmParameters theirs = AlgorithmParameters.getInstance("GOST28147", BC);
            theirs.init(new org.bouncycastle.jcajce.spec.GOST28147ParameterSpec(set, iv));
            AlgorithmParameters ours = AlgorithmParameters.getInstance("GOST28147", OURS);
            ours.init(new GOST28147ParameterSpec(set, iv));
            assertEquals(HEX.formatHex(theirs.getEncoded()), HEX.formatHex(ours.getEncoded()), set);
            AlgorithmParameters read = AlgorithmParameters.getInstance("GOST28147", OURS);
            read.init(theirs.getEncoded());
            GOST28147ParameterSpec setParams = read.getParameterSpec(GOST28147ParameterSpec.class);
            assertEquals(set, setParams.getSet());
            assertArrayEquals(iv, setParams.getIV());
            assertArrayEquals(iv, read.getParameterSpec(IvParameterSpec.class).getIV());
            AlgorithmParameters back = AlgorithmParameters.getInstance("GOST28147", BC);
            back.init(ours.getEncoded());
            assertArrayEquals(iv, back.getParameterSpec(IvParameterSpec.class).getIV());
        }
        // An IvParameterSpec alone is E-A, as in BouncyCastle.
        byte[] iv = bytes(rng, 8);
        AlgorithmParameters theirs = AlgorithmParameters.getInstance("GOST28147", BC);
        theirs.init(new IvParameterSpec(iv));
        AlgorithmParameters ours = AlgorithmParameters.getInstance("GOST28147", OURS);
        ours.init(new IvParameterSpec(iv));
        assertArrayEquals(theirs.getEncoded(), ours.getEncoded());
        // Sets BouncyCastle cannot encode: labelled by their identifiers and read back.
        for (String[] id : IDS) {
            AlgorithmParameters p = AlgorithmParameters.getInstance("GOST28147", OURS);
            p.init(new GOST28147ParameterSpec(id[0], iv));
            String oid = id[1] != null ? id[1] : id[2];
            String expected = "301" + (oid.length() > 16 ? "5" : "3") + "0408" + HEX.formatHex(iv) + "06" + HEX.formatHex(new byte[] {(byte) Der.oid(oid).length}) + HEX.formatHex(Der.oid(oid));
            assertEquals(expected, HEX.formatHex(p.getEncoded()), id[0]);
            AlgorithmParameters q = AlgorithmParameters.getInstance("GOST28147", OURS);
            q.init(p.getEncoded(), "ASN.1");
            assertEquals(id[0].equals("Default") ? "D-TEST" : id[0], q.getParameterSpec(GOST28147ParameterSpec.class).getSet());
        }
        assertEquals("06072A850302021F01", HEX.formatHex(Der.element(Der.OBJECT_IDENTIFIER, Der.oid("1.2.643.2.2.31.1"))));
        assertEquals("1.2.643.7.1.2.5.1.1", Der.oidString(Der.oid("1.2.643.7.1.2.5.1.1")));
        assertEquals("2.999.1", Der.oidString(Der.oid("2.999.1")));
    }

    /** Malformed encodings are IOExceptions. */
    @Test
    void malformedEncodings() throws Exception {
        String good = "30130408010203040506070806072A850302021F01";
        String[] bad = {
            "",
            good + "00",                                      // bytes after the SEQUENCE
            "30120407010203040506070806072A850302021F01",     // synchro of 7
            "30140409010203040506070809" + "06072A850302021F01", // synchro of 9 (length off by design)
            "30130408010203040506070806072A850302021F05",     // unknown set
            "3080" + good.substring(4) + "0000",              // indefinite length
            "30130408010203040506070806072A850302021F",       // truncated
            "3015" + good.substring(4) + "0400",              // extra element
            "31130408010203040506070806072A850302021F01",     // SET, not SEQUENCE
            "3081130408010203040506070806072A850302021F01",   // long form for a short length
            "30130408010203040506070806078A850302021F01",     // an identifier we do not know
        };
        for (String b : bad) {
            AlgorithmParameters p = AlgorithmParameters.getInstance("GOST28147", OURS);
            assertThrows(IOException.class, () -> p.init(HEX.parseHex(b)), b);
        }
        AlgorithmParameters p = AlgorithmParameters.getInstance("GOST28147", OURS);
        assertThrows(IOException.class, () -> p.init(HEX.parseHex(good), "PEM"));
        p.init(HEX.parseHex(good));
        assertEquals("E-A", p.getParameterSpec(GOST28147ParameterSpec.class).getSet());
        assertThrows(InvalidParameterSpecException.class, () -> p.getParameterSpec(javax.crypto.spec.GCMParameterSpec.class));
    }

    /** Parameters held without an encoding: no synchro, or an explicit table that is no named set. */
    @Test
    void specsWithoutAnEncoding() throws Exception {
        AlgorithmParameters p = AlgorithmParameters.getInstance("GOST28147", OURS);
        p.init(new GOST28147ParameterSpec("E-C"));
        assertEquals("E-C", p.getParameterSpec(GOST28147ParameterSpec.class).getSet());
        assertThrows(InvalidParameterSpecException.class, () -> p.getParameterSpec(IvParameterSpec.class));
        assertThrows(IOException.class, p::getEncoded);
        byte[] table = new byte[64];
        table[5] = 0x12;
        AlgorithmParameters q = AlgorithmParameters.getInstance("GOST28147", OURS);
        q.init(new GOST28147ParameterSpec(table, new byte[8]));
        assertArrayEquals(table, q.getParameterSpec(GOST28147ParameterSpec.class).getPackedTable());
        assertThrows(IOException.class, q::getEncoded);
        AlgorithmParameters named = AlgorithmParameters.getInstance("GOST28147", OURS);
        named.init(new GOST28147ParameterSpec(SubstitutionSets.packed("E-D"), new byte[8]));
        assertTrue(HEX.formatHex(named.getEncoded()).endsWith("06072A850302021F04"), "a named set's table is labelled by its identifier");
        for (byte[] wrong : new byte[][] {new byte[7], new byte[9]}) {
            AlgorithmParameters r = AlgorithmParameters.getInstance("GOST28147", OURS);
            assertThrows(InvalidParameterSpecException.class, () -> r.init(new IvParameterSpec(wrong)));
        }
        AlgorithmParameters r = AlgorithmParameters.getInstance("GOST28147", OURS);
        assertThrows(InvalidParameterSpecException.class, () -> r.init(new GOST28147ParameterSpec("E-Z", new byte[8])));
    }
}
