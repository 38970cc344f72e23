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
            else only = a.toLowerCase();
        }
        Harness h = new Harness();
        if (selected("random")) randomRows(h);
        if (selected("hash")) HashRows.hashRows(h);
        if (selected("ecb")) Gost28147EcbBench.ecbRows(h);
        if (selected("gost28147 modes")) ModesRows.rows(h);
        if (selected("sign")) SignRows.rows(h);
        if (selected("floor")) FloorBench.floorRows(h);
        if (tsv) h.printTsv();
        else h.print();
    }

    private static String only = "";

    /** A family runs when no filter is given or its name contains the filter. */
    static boolean selected(String family) {
        return only.isEmpty() || family.contains(only);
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
