package com.nuvaro.security.gost;

import static com.nuvaro.security.gost.SultraC.*;

/** Reading and writing native blocks from the tests. */
final class NativeBlocks {
    private NativeBlocks() {}

    static byte[] read(long block, int offset, int length) {
        byte[] out = new byte[length];
        mem_read(block, offset, out, 0, length);
        return out;
    }

    static int readInt(long block, int offset) {
        byte[] b = read(block, offset, 4);
        return (b[0] & 0xFF) | (b[1] & 0xFF) << 8 | (b[2] & 0xFF) << 16 | (b[3] & 0xFF) << 24;
    }

    static void writeInt(long block, int offset, int value) {
        byte[] b = {(byte) value, (byte) (value >>> 8), (byte) (value >>> 16), (byte) (value >>> 24)};
        mem_write(block, offset, b, 0, 4);
    }

    /** A seeded Random_State whose eight lanes are 1: its outputs are known. */
    static long craftedRandomState() {
        long s = sultra_Random_State();
        for (int lane = 0; lane < 8; lane++) writeInt(s, 4 * lane, 1);
        mem_write(s, 40, new byte[] {1, 0}, 0, 2);
        return s;
    }
}
