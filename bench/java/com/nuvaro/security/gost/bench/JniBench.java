package com.nuvaro.security.gost.bench;

import static com.nuvaro.security.gost.SultraC.*;

/**
 * The Java harness: every operation through JNI, side by side with its peers
 * in this JVM. Arguments: an optional substring, only rows whose family name
 * contains it run; and --tsv, which prints tab-separated rows instead of the
 * table.
 */
public final class JniBench {
    private JniBench() {}

    public static void main(String[] args) throws Exception {
        boolean tsv = false;
        for (String a : args) {
            if (a.equals("--tsv")) tsv = true;
            else only = a;
        }
        Harness h = new Harness();
        if (selected("random random_secure")) randomRows(h);
        if (selected("hash_1MiB hash_64B")) HashRows.hashRows(h);
        if (selected("ecb_1MiB ecb_64B")) Gost28147EcbBench.ecbRows(h);
        if (selected("gamma_1MiB cfb_encrypt_1MiB cfb_decrypt_1MiB mac_1MiB gamma_message_64B"
                + " cfb_encrypt_message_64B cfb_decrypt_message_64B mac_message_64B")) ModesRows.rows(h);
        if (selected("sign_example verify_example keygen_example"
                + " sign_cryptopro_a verify_cryptopro_a keygen_cryptopro_a")) SignRows.rows(h);
        if (selected("jni_floor_64B jni_floor_8KiB jni_floor_1MiB")) FloorBench.floorRows(h);
        if (selected("provider_digest_1MiB provider_digest_64B")) ProviderRows.digestRows(h);
        if (selected("provider_ecb_1MiB provider_ecb_64B provider_gofb_1MiB provider_gofb_64B"
                + " provider_mac_1MiB provider_mac_64B")) ProviderCipherRows.rows(h);
        if (selected(RangeRows.names())) RangeRows.rows(h);
        if (selected("provider_sign_cryptopro_a provider_verify_cryptopro_a provider_keygen_cryptopro_a")) ProviderSignRows.rows(h);
        if (selected("threads_ecb_64B threads_sign_example threads_random_64B")) ThreadRows.rows(h);
        if (tsv) h.printTsv();
        else h.print();
    }

    private static String only = "";

    /**
     * A family runs when no filter is given or the filter, a regular
     * expression as for the core harness, finds a match in one of the
     * family's operation names.
     */
    static boolean selected(String operations) {
        return only.isEmpty() || java.util.regex.Pattern.compile(only).matcher(operations).find();
    }

    static void randomRows(Harness h) throws Exception {
        long random = sultra_Random_State();
        byte[] buffer = new byte[1 << 20];
        sultra_Random(random, buffer);
        h.compare("Random, 1 MiB", buffer.length, () -> {
            sultra_Random(random, buffer);
            return buffer[0];
        }, new String[0]);
        h.compare("Random_Secure, 1 MiB", buffer.length, () -> {
            sultra_Random_Secure(random, buffer);
            return buffer[0];
        }, new String[0]);
        mem_free(random);
    }
}
