package com.nuvaro.security.gost;

import static com.nuvaro.security.gost.SultraC.*;
import static org.junit.jupiter.api.Assertions.*;

import java.util.function.LongSupplier;
import org.junit.jupiter.api.Test;

class FrameTest {

    /** Constructor and the size of the context it allocates. */
    private record Kind(String name, LongSupplier constructor, int size) {}

    private static final Kind[] KINDS = {
        new Kind("Random_State", SultraC::sultra_Random_State, 44),
        new Kind("GOST_28147_Params", SultraC::sultra_GOST_28147_Params, 4104),
        new Kind("GOST_28147_ECB", SultraC::sultra_GOST_28147_ECB, 88),
        new Kind("GOST_28147_Gamma", SultraC::sultra_GOST_28147_Gamma, 112),
        new Kind("GOST_28147_Gamma_FB", SultraC::sultra_GOST_28147_Gamma_FB, 112),
        new Kind("GOST_28147_MAC", SultraC::sultra_GOST_28147_MAC, 112),
        new Kind("GOST_R3411", SultraC::sultra_GOST_R3411, 160),
        new Kind("EC_Point", SultraC::sultra_EC_Point, 96),
        new Kind("GOST_R3410_Params", SultraC::sultra_GOST_R3410_Params, 157976),
        new Kind("GOST_R3410", SultraC::sultra_GOST_R3410, 1624),
    };

    @Test
    void constructorsAllocateZeroFilledContextsOfTheirSize() {
        for (Kind kind : KINDS) {
            long h = kind.constructor().getAsLong();
            assertNotEquals(0, h, kind.name());
            assertArrayEquals(new byte[kind.size()], NativeBlocks.read(h, 0, kind.size()), kind.name());
            // One byte past the end is outside the block.
            assertThrows(IndexOutOfBoundsException.class, () -> NativeBlocks.read(h, kind.size(), 1), kind.name());
            mem_free(h);
        }
    }

    @Test
    void writeThenReadReturnsTheSameBytes() {
        long h = mem_alloc(64);
        byte[] data = new byte[80];
        for (int i = 0; i < data.length; i++) data[i] = (byte) (i * 7 + 3);
        mem_write(h, 10, data, 5, 40);
        byte[] back = new byte[50];
        mem_read(h, 10, back, 10, 40);
        for (int i = 0; i < 40; i++) assertEquals(data[5 + i], back[10 + i]);
        assertEquals(0, back[0]);
        mem_free(h);
    }

    @Test
    void emptyBlockAndZeroHandle() {
        long h = mem_alloc(0);
        assertNotEquals(0, h);
        mem_read(h, 0, new byte[1], 0, 0);
        assertThrows(IndexOutOfBoundsException.class, () -> mem_write(h, 0, new byte[1], 0, 1));
        mem_free(h);
        mem_free(0);
        // A 0 block handle addresses nothing: the copy does nothing.
        byte[] kept = {9};
        mem_read(0, 0, kept, 0, 1);
        assertEquals(9, kept[0]);
        mem_write(0, 0, kept, 0, 1);
    }

    @Test
    void negativeSizeFailsAsAnAllocationFailure() {
        OutOfMemoryError e = assertThrows(OutOfMemoryError.class, () -> mem_alloc(-1));
        assertNull(e.getMessage());
        assertThrows(OutOfMemoryError.class, () -> mem_alloc(Integer.MIN_VALUE));
    }

    @Test
    void javaSideRangeErrorsCopyNothing() {
        long h = mem_alloc(16);
        byte[] array = new byte[8];
        assertThrows(ArrayIndexOutOfBoundsException.class, () -> mem_write(h, 0, array, 4, 8));
        assertThrows(ArrayIndexOutOfBoundsException.class, () -> mem_write(h, 0, array, -1, 2));
        assertArrayEquals(new byte[16], NativeBlocks.read(h, 0, 16));
        byte[] out = {1, 2, 3, 4, 5, 6, 7, 8};
        assertThrows(ArrayIndexOutOfBoundsException.class, () -> mem_read(h, 0, out, 6, 4));
        assertArrayEquals(new byte[] {1, 2, 3, 4, 5, 6, 7, 8}, out);
        assertThrows(NullPointerException.class, () -> mem_read(h, 0, null, 0, 1));
        mem_free(h);
    }

    @Test
    void blockSideRangeErrorsCopyNothing() {
        long h = mem_alloc(16);
        byte[] data = {1, 2, 3, 4, 5, 6, 7, 8};
        int[][] ranges = {{12, 8}, {-1, 2}, {0, -1}, {Integer.MAX_VALUE, 8}, {16, 1}};
        for (int[] r : ranges) {
            assertThrows(IndexOutOfBoundsException.class, () -> mem_write(h, r[0], data, 0, r[1]));
            byte[] out = data.clone();
            assertThrows(IndexOutOfBoundsException.class, () -> mem_read(h, r[0], out, 0, r[1]));
            assertArrayEquals(data, out);
        }
        assertArrayEquals(new byte[16], NativeBlocks.read(h, 0, 16));
        mem_free(h);
    }

    @Test
    void cloneOfZeroAllocatesNothing() {
        assertEquals(0, clone_Sultra_Random_State(0));
    }
}
