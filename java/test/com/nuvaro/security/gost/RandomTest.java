package com.nuvaro.security.gost;

import static com.nuvaro.security.gost.SultraC.*;
import static org.junit.jupiter.api.Assertions.*;

import org.junit.jupiter.api.Test;

class RandomTest {

    private static byte[] draw(long state, int n) {
        byte[] out = new byte[n];
        sultra_Random(state, out);
        return out;
    }

    @Test
    void craftedStateGivesTheKnownBytes() {
        long s = NativeBlocks.craftedRandomState();
        assertEquals("27 B6 06 17 65 DC B7 F9", Hex.of(draw(s, 8)));
        mem_free(s);

        long t = NativeBlocks.craftedRandomState();
        assertEquals("27 B6 06 17 65", Hex.of(draw(t, 5)));
        assertEquals("2B 5E 1B", Hex.of(draw(t, 3)));
        mem_free(t);
    }

    @Test
    void emptyArrayOrNullLeavesTheStateUnseeded() {
        long s = sultra_Random_State();
        sultra_Random(s, new byte[0]);
        sultra_Random(s, null);
        sultra_Random_Secure(s, new byte[0]);
        sultra_Random_Secure(s, null);
        assertArrayEquals(new byte[44], NativeBlocks.read(s, 0, 44));
        mem_free(s);
    }

    @Test
    void firstDrawSeedsTheState() {
        long s = sultra_Random_State();
        draw(s, 1);
        assertEquals(1, NativeBlocks.read(s, 40, 2)[0]);
        for (int lane = 0; lane < 8; lane++) assertNotEquals(0, NativeBlocks.readInt(s, 4 * lane));
        mem_free(s);
    }

    @Test
    void cloneOfASeededStateRepeatsItsSource() {
        long s = sultra_Random_State();
        draw(s, 3);
        long c = clone_Sultra_Random_State(s);
        assertNotEquals(0, c);
        assertArrayEquals(NativeBlocks.read(s, 0, 44), NativeBlocks.read(c, 0, 44));
        for (int n : new int[] {1, 8, 33, 4}) assertArrayEquals(draw(s, n), draw(c, n));
        byte[] a = new byte[20];
        byte[] b = new byte[20];
        sultra_Random_Secure(s, a);
        sultra_Random_Secure(c, b);
        assertArrayEquals(a, b);
        mem_free(s);
        mem_free(c);
    }

    @Test
    void defaultStateDrawsFreshBytes() {
        byte[] a = draw(0, 32);
        byte[] b = draw(0, 32);
        assertFalse(java.util.Arrays.equals(a, b));
    }

    @Test
    void defaultStateIsSafeUnderConcurrentDraws() throws InterruptedException {
        // Each thread draws through a default state of its own:
        // no two threads may receive the same bytes.
        int threads = 4;
        int draws = 200;
        java.util.Set<String> seen = java.util.concurrent.ConcurrentHashMap.newKeySet();
        Thread[] workers = new Thread[threads];
        for (int t = 0; t < threads; t++) {
            workers[t] = new Thread(() -> {
                for (int i = 0; i < draws; i++) {
                    byte[] out = new byte[16];
                    sultra_Random_Secure(0, out);
                    seen.add(Hex.of(out));
                }
            });
            workers[t].start();
        }
        for (Thread w : workers) w.join();
        assertEquals(threads * draws, seen.size());
    }
}
