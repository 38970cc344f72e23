package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.security.InvalidAlgorithmParameterException;
import java.util.Arrays;
import java.util.Locale;

/**
 * The named GOST 28147-89 substitution sets, their identifiers and their
 * shared native parameters contexts.
 *
 * <p>Tables are kept in the packed layout {@code sultra_GOST_28147_params_init}
 * takes: byte 4v + j holds box 2j+1 at v in its high nibble and box 2j+2 at v
 * in its low nibble. Each named set's context is built once per process, the
 * first time it is asked for, and is never freed: ciphers on any thread bind
 * to it, and binding only reads it. Explicit tables are
 * {@link SubstitutionParams}'s. {@code Default} and {@code D-TEST} are the
 * library's built-in set and use handle 0.
 *
 * <p>Names are matched without regard to case, as BouncyCastle does;
 * identifiers are the dotted form.
 */
final class SubstitutionSets {

    static {
        NativeLoader.load();
    }


    private SubstitutionSets() {}

    /** One named set: canonical name, identifiers and packed table. */
    private static final class Set {
        final String name;
        final String cipherOid;
        final String hashOid;
        final byte[] packed;
        final boolean builtIn;
        volatile long handle;

        Set(String name, String cipherOid, String hashOid, String packedHex, boolean builtIn) {
            this.name = name;
            this.cipherOid = cipherOid;
            this.hashOid = hashOid;
            this.packed = hex(packedHex);
            this.builtIn = builtIn;
        }
    }

    // The library's own test set, also the GOST R 34.11-94 test parameters.
    private static final String TEST =
            "4E5764D1AB8DCBBF941A7A4D2CD11010D6A057358D38F2F70F49D15AEA2F8D94"
                    + "62EE4309B3F4A6A218C698E3C17CE57E706B0966F7023C8B5595BF2839B32ECC";

    private static final Set[] SETS = {
        new Set("Default", null, "1.2.643.2.2.30.0", TEST, true),
        new Set("E-TEST", "1.2.643.2.2.31.0", null,
                "4CDE389C2989EFB6FFEB56C55EC29B029875613B113F896003970C798AA1D55D"
                        + "E210AD43375DB38EB42C77E7CD46CAFAD66A201F70F41EA4AB03F22165B844D8", false),
        new Set("E-A", "1.2.643.2.2.31.1", null,
                "93EEB31B67475ADA3E6A1D2F292C9C9588BD8170BA31D2AC1FD3F06E70890B08"
                        + "A5C0E78642F245C2E65B2943FCA43459CB0FC8F104787F37DD15AEBD519666E4", false),
        new Set("E-B", "1.2.643.2.2.31.2", null,
                "80E7285041C57324B200C2AB1AADF6BE349B94985D265D1305D1AEC79CB2BB31"
                        + "29731C7AE75A4142A38C07D9CFFFDF06DB346A6F686E80FD7619E985FE4835EC", false),
        new Set("E-C", "1.2.643.2.2.31.3", null,
                "10838CA7B126D994C750BB602D0101859B4548DAD49D5EE205FA122FF2A8240E"
                        + "483B97FC5E7233368FC9C651ECD7E5BBA96E6A4D7AEFF019661CAFC333B47D78", false),
        new Set("E-D", "1.2.643.2.2.31.4", null,
                "FB110831C6C5C00A23BE8F66A40C93F86CFAD21F4FE725EB5E60AE90025DBB24"
                        + "77A671DC9DD23A83E84B64C5D084574915994CB7BA33E9AD897FFD523128167E", false),
        new Set("Param-Z", "1.2.643.7.1.2.5.1.1", null,
                "C6BC75814838FDE762525F2E2381A65DA92D89605AF41295B5AF6C189CD6DAC3"
                        + "E1E70BF48E10974FD47A38BA7745E1060BC3B4D93D9E43ACF0692E3B1F0BC072", false),
        new Set("D-TEST", null, "1.2.643.2.2.30.0", TEST, true),
        new Set("D-A", null, "1.2.643.2.2.30.1",
                "A57477D14FFA66E354C7424A60ECB41982909D751D4FC90B3B122F547908A0AF"
                        + "D13E1A38C7B181C6E65605870325EBFE9C6DF86D2EABDE20BA893C92F8D353BC", false),
    };

    private static Set find(String nameOrOid) throws InvalidAlgorithmParameterException {
        if (nameOrOid == null) {
            throw new InvalidAlgorithmParameterException("substitution set name is null");
        }
        String upper = nameOrOid.toUpperCase(Locale.ROOT);
        for (Set s : SETS) {
            if (s.name.toUpperCase(Locale.ROOT).equals(upper)) return s;
        }
        // An identifier. 1.2.643.2.2.30.0 names both Default and D-TEST: searching from the end gives D-TEST.
        for (Set s : SETS) {
            if (nameOrOid.equals(s.cipherOid)) return s;
        }
        for (int i = SETS.length - 1; i >= 0; i--) {
            if (nameOrOid.equals(SETS[i].hashOid)) return SETS[i];
        }
        throw new InvalidAlgorithmParameterException("unknown substitution set: " + nameOrOid
                + " (known: Default, E-TEST, E-A, E-B, E-C, E-D, Param-Z, D-TEST, D-A or their identifiers)");
    }

    /**
     * The handle of the shared native parameters context of a named set,
     * built on first use; 0 for {@code Default} and {@code D-TEST}. The
     * caller must not clear or free it.
     */
    static long params(String nameOrOid) throws InvalidAlgorithmParameterException {
        Set s = find(nameOrOid);
        if (s.builtIn) return 0;
        long h = s.handle;
        if (h != 0) return h;
        synchronized (s) {
            h = s.handle;
            if (h == 0) {
                h = SultraC.sultra_GOST_28147_Params();
                int status = SultraC.sultra_GOST_28147_params_init(h, s.packed);
                if (status != SultraC.STATUS_OK) {
                    SultraC.mem_free(h);
                    throw new IllegalStateException("building substitution set " + s.name + " failed: native status "
                            + status + " (" + Status.name(status) + ")");
                }
                s.handle = h;
            }
        }
        return h;
    }

    /** The canonical spelling of a set's name. */
    static String name(String nameOrOid) throws InvalidAlgorithmParameterException {
        return find(nameOrOid).name;
    }

    /** The set's cipher parameter-set identifier, or null (Default, D-TEST, D-A have none). */
    static String cipherOid(String name) throws InvalidAlgorithmParameterException {
        return find(name).cipherOid;
    }

    /** The set's hash parameter-set identifier, or null (only Default, D-TEST and D-A have one). */
    static String hashOid(String name) throws InvalidAlgorithmParameterException {
        return find(name).hashOid;
    }

    /** The identifier that labels the set in encoded parameters: the cipher one, else the hash one. */
    static String oid(String name) throws InvalidAlgorithmParameterException {
        Set s = find(name);
        return s.cipherOid != null ? s.cipherOid : s.hashOid;
    }

    /** A copy of a named set's packed table. */
    static byte[] packed(String nameOrOid) throws InvalidAlgorithmParameterException {
        return find(nameOrOid).packed.clone();
    }

    /** The canonical name of the named set with exactly this packed table (D-TEST for the test set), or null. */
    static String nameOf(byte[] packed64) {
        for (int i = SETS.length - 1; i >= 0; i--) {
            if (Arrays.equals(SETS[i].packed, packed64)) return SETS[i].name;
        }
        return null;
    }

    private static byte[] hex(String s) {
        byte[] out = new byte[s.length() / 2];
        for (int i = 0; i < out.length; i++) {
            out[i] = (byte) Integer.parseInt(s.substring(2 * i, 2 * i + 2), 16);
        }
        return out;
    }
}
