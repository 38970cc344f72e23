package com.nuvaro.security.gost.demo;

import static com.nuvaro.security.gost.SultraC.*;

/**
 * A tour of the library from Java. Arguments: a message to hash, or the
 * path of a file.
 */
public final class Demo {
    private Demo() {}

    static String hex(byte[] b) {
        StringBuilder sb = new StringBuilder();
        for (byte x : b) sb.append(String.format("%02x", x & 0xFF));
        return sb.toString();
    }

    public static void main(String[] args) throws Exception {
        randomBytes();
        EcbDemo.roundTrip();
        HashDemo.hash(args);
        ModesDemo.run();
    }

    /** Plain random bytes from a new state (it seeds itself) and from the default state. */
    static void randomBytes() {
        long random = sultra_Random_State();
        byte[] bytes = new byte[16];
        sultra_Random(random, bytes);
        System.out.println("random, new state:      " + hex(bytes));
        sultra_Random(0, bytes);
        System.out.println("random, default state:  " + hex(bytes));
        sultra_Random_Secure(random, bytes);
        System.out.println("strengthened random:    " + hex(bytes));
        mem_free(random);
    }
}
