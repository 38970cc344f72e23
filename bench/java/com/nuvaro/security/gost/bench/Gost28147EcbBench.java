package com.nuvaro.security.gost.bench;

import static com.nuvaro.security.gost.SultraC.*;

import org.bouncycastle.crypto.engines.GOST28147Engine;
import org.bouncycastle.crypto.params.KeyParameter;
import org.bouncycastle.crypto.params.ParametersWithSBox;

/** ECB through JNI against BouncyCastle's GOST28147Engine, both under the GOST R 34.11-94 test set. */
final class Gost28147EcbBench {
    private Gost28147EcbBench() {}

    static void ecbRows(Harness h) throws Exception {
        byte[] key = new byte[32];
        for (int i = 0; i < key.length; i++) key[i] = (byte) (i * 13 + 1);
        long random = sultra_Random_State();
        long ctx = sultra_GOST_28147_ECB();
        if (sultra_GOST_28147_ecb_init(ctx, 0, random, key) != STATUS_OK) throw new IllegalStateException("init");
        GOST28147Engine bc = new GOST28147Engine();
        bc.init(true, new ParametersWithSBox(new KeyParameter(key), GOST28147Engine.getSBox("D-TEST")));
        String[] peer = {"bouncycastle"};

        for (int size : new int[] {1 << 20, 64}) {
            byte[] data = new byte[size];
            byte[] ours = new byte[size];
            byte[] theirs = new byte[size];
            sultra_GOST_28147_ecb_encrypt(ctx, data, 0, ours, 0, size);
            for (int i = 0; i < size; i += 8) bc.processBlock(data, i, theirs, i);
            if (!java.util.Arrays.equals(ours, theirs)) throw new IllegalStateException("ours and BouncyCastle disagree");
            String name = size == 64 ? "ecb_64B" : "ecb_1MiB";
            h.compare(name, size == 64 ? 0 : size, () -> {
                sultra_GOST_28147_ecb_encrypt(ctx, data, 0, ours, 0, size);
                return ours[0];
            }, peer, () -> {
                for (int i = 0; i < size; i += 8) bc.processBlock(data, i, theirs, i);
                return theirs[0];
            });
        }
        sultra_GOST_28147_ecb_clear(ctx);
        mem_free(ctx);
        mem_free(random);
    }
}
