package com.nuvaro.security.gost.demo;

import static com.nuvaro.security.gost.SultraC.*;

/** GOST 28147-89 simple replacement: a round trip under the built-in parameters. */
final class EcbDemo {
    private EcbDemo() {}

    static void roundTrip() {
        byte[] key = new byte[32];
        sultra_Random_Secure(0, key);                        // a fresh key
        byte[] plain = "Four blocks of GOST 28147-89 ECB".getBytes(java.nio.charset.StandardCharsets.US_ASCII);
        byte[] cipher = new byte[plain.length];
        byte[] back = new byte[plain.length];

        long ecb = sultra_GOST_28147_ECB();
        check(sultra_GOST_28147_ecb_init(ecb, 0, 0, key), "ecb_init"); // 0, 0: built-in parameters and random state
        java.util.Arrays.fill(key, (byte) 0);                // the context holds the key as shares now
        check(sultra_GOST_28147_ecb_encrypt(ecb, plain, 0, cipher, 0, plain.length), "ecb_encrypt");
        check(sultra_GOST_28147_ecb_decrypt(ecb, cipher, 0, back, 0, cipher.length), "ecb_decrypt");
        check(sultra_GOST_28147_ecb_clear(ecb), "ecb_clear"); // wipes the key shares
        mem_free(ecb);

        System.out.println("ECB plaintext:          " + new String(plain, java.nio.charset.StandardCharsets.US_ASCII));
        System.out.println("ECB ciphertext:         " + Demo.hex(cipher));
        System.out.println("ECB decrypted:          " + new String(back, java.nio.charset.StandardCharsets.US_ASCII)
                           + (java.util.Arrays.equals(plain, back) ? "  (round trip ok)" : "  (MISMATCH)"));
    }

    private static void check(int status, String what) {
        if (status != STATUS_OK) throw new IllegalStateException(what + " returned status " + status);
    }
}
