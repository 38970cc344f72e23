package com.nuvaro.security.gost;

import static com.nuvaro.security.gost.SultraC.*;
import static org.junit.jupiter.api.Assertions.*;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.util.function.LongToIntFunction;
import org.junit.jupiter.api.Test;

/**
 * Blocks given as a kind they cannot hold, and contexts rewritten through raw
 * memory: each of these once crashed the virtual machine.
 */
class HostileBlocksTest {

    private static final byte[] KEY = new byte[32];
    private static final byte[] EIGHT = new byte[8];

    /** A kind's size and its clear, init and one use native. */
    private record Kind(String name, int size, LongToIntFunction clear, LongToIntFunction init,
                        LongToIntFunction use) {}

    private static byte[] number() {
        byte[] n = new byte[32];
        java.util.Arrays.fill(n, (byte) 1);
        return n;
    }

    private static final Kind[] KINDS = {
        new Kind("GOST_28147_Params", 4104, SultraC::sultra_GOST_28147_params_clear,
                 h -> sultra_GOST_28147_params_init(h, new byte[64]), null),
        new Kind("GOST_28147_ECB", 88, SultraC::sultra_GOST_28147_ecb_clear,
                 h -> sultra_GOST_28147_ecb_init(h, 0, 0, KEY),
                 h -> sultra_GOST_28147_ecb_encrypt(h, new byte[8], 0, new byte[8], 0, 8)),
        new Kind("GOST_28147_Gamma", 112, SultraC::sultra_GOST_28147_gamma_clear,
                 h -> sultra_GOST_28147_gamma_init(h, 0, 0, KEY, EIGHT),
                 h -> sultra_GOST_28147_gamma_crypt(h, new byte[3], 0, new byte[3], 0, 3)),
        new Kind("GOST_28147_Gamma_FB", 112, SultraC::sultra_GOST_28147_gamma_fb_clear,
                 h -> sultra_GOST_28147_gamma_fb_init(h, 0, 0, KEY, EIGHT),
                 h -> sultra_GOST_28147_gamma_fb_encrypt(h, new byte[3], 0, new byte[3], 0, 3)),
        new Kind("GOST_28147_MAC", 112, SultraC::sultra_GOST_28147_mac_clear,
                 h -> sultra_GOST_28147_mac_init(h, 0, 0, KEY, null),
                 h -> sultra_GOST_28147_mac_final(h, new byte[8])),
        new Kind("GOST_R3411", 160, SultraC::sultra_GOST_R3411_clear,
                 h -> sultra_GOST_R3411_init(h, 0, 0, null),
                 h -> sultra_GOST_R3411_final(h, new byte[32])),
        new Kind("GOST_R3410_Params", 157976, SultraC::sultra_GOST_R3410_params_clear,
                 h -> sultra_GOST_R3410_params_set(h, number(), number(), number(), number(), number(), number()),
                 h -> sultra_GOST_R3410_params_get(h, new byte[32], null, null, null, null, null)),
        new Kind("GOST_R3410", 1624, SultraC::sultra_GOST_R3410_clear,
                 h -> sultra_GOST_R3410_init(h, 0, 0),
                 SultraC::sultra_GOST_R3410_gen_private_key),
    };

    @Test
    void aBlockSmallerThanTheKindGivesWrongContextAndIsNotWritten() {
        long ecb = sultra_GOST_28147_ECB();
        // The reported case: a fresh ECB block cleared as a gamma context.
        assertEquals(14, sultra_GOST_28147_gamma_clear(ecb));
        assertEquals(14, sultra_GOST_R3410_params_set(ecb, number(), number(), number(), number(), number(), number()));
        assertArrayEquals(new byte[88], NativeBlocks.read(ecb, 0, 88));
        mem_free(ecb);

        for (Kind k : KINDS) {
            for (int size : new int[] {0, 8, 44, 88, 96, k.size() - 1}) {
                if (size >= k.size()) continue;
                long block = mem_alloc(size);
                String what = k.name() + " on " + size + " bytes";
                assertEquals(14, k.clear().applyAsInt(block), what);
                assertEquals(14, k.init().applyAsInt(block), what);
                if (k.use() != null) assertEquals(14, k.use().applyAsInt(block), what);
                assertArrayEquals(new byte[size], NativeBlocks.read(block, 0, size), what);
                mem_free(block);
            }
            long exact = mem_alloc(k.size());
            assertEquals(0, k.clear().applyAsInt(exact), k.name() + ": a block of its size is taken over");
            mem_free(exact);
        }
    }

    @Test
    void shortParametersOrRandomBlocksAreRefusedAtInit() {
        long params = mem_alloc(8);
        mem_write(params, 0, new byte[] {(byte) 0xF1, (byte) 0xDE, (byte) 0xBC, 0x6A, 1, 0, 0, 0}, 0, 8);
        long random = mem_alloc(43);
        long ecb = sultra_GOST_28147_ECB();
        assertEquals(15, sultra_GOST_28147_ecb_init(ecb, params, 0, KEY));
        assertEquals(15, sultra_GOST_28147_ecb_init(ecb, 0, random, KEY));
        assertEquals(0, NativeBlocks.readInt(ecb, 4), "left cleared");
        assertEquals(0, sultra_GOST_28147_ecb_init(ecb, 0, 0, KEY));
        long pair = sultra_GOST_R3410();
        assertEquals(15, sultra_GOST_R3410_init(pair, 0, random));
        assertArrayEquals(new byte[43], NativeBlocks.read(random, 0, 43));
        for (long h : new long[] {params, random, ecb, pair}) mem_free(h);
    }

    @Test
    void randomNativesRefuseABlockTooSmallForARandomState() {
        long small = mem_alloc(43);
        byte[] out = new byte[16];
        assertThrows(IllegalArgumentException.class, () -> sultra_Random(small, out));
        assertThrows(IllegalArgumentException.class, () -> sultra_Random_Secure(small, out));
        assertThrows(IllegalArgumentException.class, () -> clone_Sultra_Random_State(small));
        assertArrayEquals(new byte[16], out);
        mem_free(small);
    }

    @Test
    void aNullParametersReferenceGivesNotInitialised() {
        // Fresh from the constructor (and again after clear), then the tag
        // and flag 1 written from Java: the parameters reference is null.
        record Case(String name, java.util.function.LongSupplier make, int tag, LongToIntFunction clear,
                    LongToIntFunction use) {}
        Case[] cases = {
            new Case("ECB", SultraC::sultra_GOST_28147_ECB, 0x6ABCDEF2, SultraC::sultra_GOST_28147_ecb_clear,
                     KINDS[1].use()),
            new Case("gamma", SultraC::sultra_GOST_28147_Gamma, 0x6ABCDEF3, SultraC::sultra_GOST_28147_gamma_clear,
                     KINDS[2].use()),
            new Case("gamma with feedback", SultraC::sultra_GOST_28147_Gamma_FB, 0x6ABCDEF4,
                     SultraC::sultra_GOST_28147_gamma_fb_clear, KINDS[3].use()),
            new Case("MAC", SultraC::sultra_GOST_28147_MAC, 0x6ABCDEF5, SultraC::sultra_GOST_28147_mac_clear,
                     h -> sultra_GOST_28147_mac_update(h, new byte[16], 0, 16)),
            new Case("hash", SultraC::sultra_GOST_R3411, 0x6ABCDEF6, SultraC::sultra_GOST_R3411_clear,
                     h -> sultra_GOST_R3411_update(h, new byte[64], 0, 64)),
        };
        for (Case c : cases) {
            for (boolean cleared : new boolean[] {false, true}) {
                long h = c.make().getAsLong();
                if (cleared) assertEquals(0, c.clear().applyAsInt(h));
                NativeBlocks.writeInt(h, 0, c.tag());
                NativeBlocks.writeInt(h, 4, 1);
                assertEquals(2, c.use().applyAsInt(h), c.name() + (cleared ? ", cleared" : ", fresh"));
                mem_free(h);
            }
        }
    }

    @Test
    void randomFillsTheLongestArrays() {
        // The largest array this virtual machine allows: 2^31 - 3 bytes.
        // The array, and the checking virtual machine's copy of it, need
        // some 4 GiB of the heap and native memory.
        assumeTrue(Runtime.getRuntime().maxMemory() > (3L << 30), "needs a heap of more than 3 GiB");
        byte[] big = new byte[Integer.MAX_VALUE - 2];
        long s = NativeBlocks.craftedRandomState();
        sultra_Random(s, big);
        assertEquals("27 B6 06 17 65 DC B7 F9", Hex.of(java.util.Arrays.copyOf(big, 8)));
        // The last word writes one byte; the bytes before it are not all zero.
        int nonzero = 0;
        for (int i = big.length - 64; i < big.length; i++) nonzero |= big[i];
        assertNotEquals(0, nonzero);
        mem_free(s);
    }
}
