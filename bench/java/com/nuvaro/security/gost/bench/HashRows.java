package com.nuvaro.security.gost.bench;

import static com.nuvaro.security.gost.SultraC.*;

import org.bouncycastle.crypto.digests.GOST3411Digest;
import org.bouncycastle.crypto.engines.GOST28147Engine;

/** GOST R 34.11-94 through JNI, beside BouncyCastle's GOST3411Digest with the same test S-box. */
final class HashRows {
    private HashRows() {}

    private static final String[] BC = {"bouncycastle"};

    static void hashRows(Harness h) throws Exception {
        long ctx = sultra_GOST_R3411();
        byte[] digest = new byte[32];
        GOST3411Digest bc = new GOST3411Digest(GOST28147Engine.getSBox("D-TEST"));

        for (int size : new int[] {1 << 20, 64}) {
            byte[] message = new byte[size];
            for (int i = 0; i < size; i++) message[i] = (byte) (i * 131 + 7);
            // Every call hashes a whole message: init + update + final + clear.
            Harness.Op ours = () -> {
                sultra_GOST_R3411_init(ctx, 0, 0, null);
                sultra_GOST_R3411_update(ctx, message, 0, message.length);
                sultra_GOST_R3411_final(ctx, digest);
                sultra_GOST_R3411_clear(ctx);
                return digest[0];
            };
            Harness.Op peer = () -> {
                bc.update(message, 0, message.length);
                bc.doFinal(digest, 0);
                return digest[0];
            };
            if (size >= 1024) {
                h.compare("hash_1MiB", size, ours, BC, peer);
            } else {
                h.compare("hash_64B", 0, ours, BC, peer);
            }
        }
        mem_free(ctx);
    }
}
