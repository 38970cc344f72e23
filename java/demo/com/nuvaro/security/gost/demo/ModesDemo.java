package com.nuvaro.security.gost.demo;

import static com.nuvaro.security.gost.SultraC.*;

import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/** GOST 28147-89 gamma, gamma with feedback and the imitation insert from Java. */
final class ModesDemo {
    private ModesDemo() {}

    static void run() {
        long random = sultra_Random_State();
        byte[] key = new byte[32];
        byte[] synchro = new byte[8];
        sultra_Random_Secure(random, key);  // a fresh key for the demo
        sultra_Random(random, synchro);     // a synchro must never repeat under one key
        byte[] message = "Gamma, feedback and imitation insert".getBytes(StandardCharsets.UTF_8);

        // Gamma: one operation both ways; data may arrive in any pieces.
        long gamma = sultra_GOST_28147_Gamma();
        byte[] cipher = new byte[message.length];
        check(sultra_GOST_28147_gamma_init(gamma, 0, random, key, synchro));
        check(sultra_GOST_28147_gamma_crypt(gamma, message, 0, cipher, 0, 10));
        check(sultra_GOST_28147_gamma_crypt(gamma, message, 10, cipher, 10, message.length - 10));
        check(sultra_GOST_28147_gamma_clear(gamma));
        byte[] back = cipher.clone();
        check(sultra_GOST_28147_gamma_init(gamma, 0, random, key, synchro));
        check(sultra_GOST_28147_gamma_crypt(gamma, back, 0, back, 0, back.length));  // in place
        check(sultra_GOST_28147_gamma_clear(gamma));
        mem_free(gamma);
        System.out.println("gamma:                  " + Demo.hex(cipher) + " -> "
                + new String(back, StandardCharsets.UTF_8));

        // Gamma with feedback: separate encrypt and decrypt.
        long fb = sultra_GOST_28147_Gamma_FB();
        check(sultra_GOST_28147_gamma_fb_init(fb, 0, random, key, synchro));
        check(sultra_GOST_28147_gamma_fb_encrypt(fb, message, 0, cipher, 0, message.length));
        check(sultra_GOST_28147_gamma_fb_clear(fb));
        check(sultra_GOST_28147_gamma_fb_init(fb, 0, random, key, synchro));
        check(sultra_GOST_28147_gamma_fb_decrypt(fb, cipher, 0, back, 0, cipher.length));
        check(sultra_GOST_28147_gamma_fb_clear(fb));
        mem_free(fb);
        System.out.println("gamma with feedback:    " + Demo.hex(cipher) + " -> "
                + new String(back, StandardCharsets.UTF_8));

        // Imitation insert: all 8 bytes; callers wanting 4 take the front.
        long mac = sultra_GOST_28147_MAC();
        byte[] insert = new byte[8];
        check(sultra_GOST_28147_mac_init(mac, 0, random, key, null));
        check(sultra_GOST_28147_mac_update(mac, message, 0, message.length));
        check(sultra_GOST_28147_mac_final(mac, insert));
        check(sultra_GOST_28147_mac_clear(mac));
        mem_free(mac);
        System.out.println("imitation insert:       " + Demo.hex(insert) + " (4-byte form "
                + Demo.hex(Arrays.copyOf(insert, 4)) + ")");

        Arrays.fill(key, (byte) 0);
        mem_free(random);
    }

    private static void check(int status) {
        if (status != 0) throw new IllegalStateException("status " + status);
    }
}
