package com.nuvaro.security.gost;

import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import org.bouncycastle.crypto.engines.GOST28147Engine;
import org.bouncycastle.crypto.params.KeyParameter;

/** Random inputs, split points and single blocks for the mode tests. */
final class ModesSupport {
    private ModesSupport() {}

    static final long SEED = 0x2814789L;

    static byte[] bytes(Random rng, int n) {
        byte[] b = new byte[n];
        rng.nextBytes(b);
        return b;
    }

    /** Chunk lengths summing to n, zero-length chunks included. */
    static List<Integer> splits(Random rng, int n) {
        List<Integer> parts = new ArrayList<>();
        while (n > 0) {
            int p = Math.min(n, rng.nextInt(41));
            parts.add(p);
            n -= p;
        }
        parts.add(0);
        return parts;
    }

    /** One block through BouncyCastle's engine with its default (test) boxes. */
    static byte[] block(boolean encrypt, byte[] key, byte[] in) {
        GOST28147Engine engine = new GOST28147Engine();
        engine.init(encrypt, new KeyParameter(key));
        byte[] out = new byte[8];
        engine.processBlock(in, 0, out, 0);
        return out;
    }

    static byte[] words(int n1, int n2) {
        return new byte[] {(byte) n1, (byte) (n1 >>> 8), (byte) (n1 >>> 16), (byte) (n1 >>> 24),
                           (byte) n2, (byte) (n2 >>> 8), (byte) (n2 >>> 16), (byte) (n2 >>> 24)};
    }

    static int word(byte[] b, int offset) {
        return (b[offset] & 0xFF) | (b[offset + 1] & 0xFF) << 8 | (b[offset + 2] & 0xFF) << 16
                | (b[offset + 3] & 0xFF) << 24;
    }
}
