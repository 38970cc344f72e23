package com.nuvaro.security.gost.bench;

import static com.nuvaro.security.gost.SultraC.*;

/**
 * The cost of crossing into the library with arrays, below which no call
 * with data can go: ECB encryption on a context that was never initialised
 * pins and releases its input and output arrays (the output copied back)
 * and returns 14 without touching the data.
 */
final class FloorBench {
    private FloorBench() {}

    static void floorRows(Harness h) throws Exception {
        long ecb = sultra_GOST_28147_ECB();
        try {
            for (int size : new int[] {64, 8 << 10, 1 << 20}) {
                String operation = "jni_floor_" + label(size);
                byte[] in = new byte[size];
                byte[] out = new byte[size];
                try {
                    if (sultra_GOST_28147_ecb_encrypt(ecb, in, 0, out, 0, size) != 14) {
                        throw new IllegalStateException("floor call did not return 14");
                    }
                } catch (UnsatisfiedLinkError e) {
                    h.missing(operation, "ours");
                    continue;
                }
                h.compare(operation, size, () -> sultra_GOST_28147_ecb_encrypt(ecb, in, 0, out, 0, size),
                          new String[0]);
            }
        } finally {
            mem_free(ecb);
        }
    }

    private static String label(int size) {
        if (size >= 1 << 20) return (size >> 20) + "MiB";
        if (size >= 1 << 10) return (size >> 10) + "KiB";
        return size + "B";
    }
}
