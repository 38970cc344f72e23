package com.nuvaro.security.gost;

import static com.nuvaro.security.gost.ModesSupport.*;
import static com.nuvaro.security.gost.SultraC.*;
import static org.junit.jupiter.api.Assertions.*;

import java.util.Arrays;
import java.util.Random;
import org.bouncycastle.crypto.engines.GOST28147Engine;
import org.bouncycastle.crypto.modes.GOFBBlockCipher;
import org.bouncycastle.crypto.params.KeyParameter;
import org.bouncycastle.crypto.params.ParametersWithIV;
import org.junit.jupiter.api.Test;

class GammaTest {

    static byte[] bouncyCastle(byte[] key, byte[] synchro, byte[] in) {
        GOFBBlockCipher c = new GOFBBlockCipher(new GOST28147Engine());
        c.init(true, new ParametersWithIV(new KeyParameter(key), synchro));
        byte[] out = new byte[in.length];
        c.processBytes(in, 0, in.length, out, 0);
        return out;
    }

    /** Ours over the given chunks, the data placed at offsets inside larger arrays. */
    static byte[] ours(long random, byte[] key, byte[] synchro, byte[] in, Iterable<Integer> parts, boolean inPlace) {
        long ctx = sultra_GOST_28147_Gamma();
        assertEquals(0, sultra_GOST_28147_gamma_init(ctx, 0, random, key, synchro));
        byte[] src = new byte[in.length + 5];
        System.arraycopy(in, 0, src, 3, in.length);
        byte[] dst = inPlace ? src : new byte[in.length + 9];
        int dstBase = inPlace ? 3 : 7;
        int off = 0;
        for (int p : parts) {
            assertEquals(0, sultra_GOST_28147_gamma_crypt(ctx, src, 3 + off, dst, dstBase + off, p));
            off += p;
        }
        assertEquals(in.length, off);
        assertEquals(0, sultra_GOST_28147_gamma_clear(ctx));
        mem_free(ctx);
        return Arrays.copyOfRange(dst, dstBase, dstBase + in.length);
    }

    @Test
    void matchesBouncyCastleForRandomInputsAndSplits() {
        Random rng = new Random(SEED);
        long random = sultra_Random_State();
        for (int trial = 0; trial < 40; trial++) {
            byte[] key = bytes(rng, 32);
            byte[] synchro = bytes(rng, 8);
            byte[] in = bytes(rng, rng.nextInt(300));
            assertArrayEquals(bouncyCastle(key, synchro, in),
                              ours(random, key, synchro, in, splits(rng, in.length), trial % 3 == 0),
                              "trial " + trial + ", seed " + SEED);
        }
        mem_free(random);
    }

    /**
     * The counter edge, reached through a synchro that encrypts to the wanted
     * counter. N4 + C1 = 2^32 - 1 is kept and a carry past 2^32 is folded
     * back, as BouncyCastle does, except at exactly 2^32: ours gives 1,
     * BouncyCastle leaves 0.
     */
    @Test
    void counterEdgesThroughAChosenSynchro() {
        Random rng = new Random(SEED + 1);
        byte[] key = bytes(rng, 32);
        byte[] in = new byte[16];
        int n3 = 0x12345678;
        int[][] edges = {{0xFEFEFEFB, 0xFFFFFFFF}, {0xFFFFFFFF, 0x01010104}, {0xFEFEFEFC, 0x00000001}};
        for (int[] edge : edges) {
            byte[] synchro = block(false, key, words(n3, edge[0]));
            byte[] got = ours(0, key, synchro, in, Arrays.asList(16), false);
            byte[] firstGamma = block(true, key, words(n3 + 0x01010101, edge[1]));
            assertArrayEquals(firstGamma, Arrays.copyOf(got, 8), Integer.toHexString(edge[0]));
            byte[] peer = bouncyCastle(key, synchro, in);
            if (edge[0] == 0xFEFEFEFC) {
                assertArrayEquals(block(true, key, words(n3 + 0x01010101, 0)), Arrays.copyOf(peer, 8));
                assertFalse(Arrays.equals(peer, got));
            } else {
                assertArrayEquals(peer, got, Integer.toHexString(edge[0]));
            }
        }
    }

    @Test
    void nullSynchroIsTheZeroSynchroAndASecondContextDecrypts() {
        Random rng = new Random(SEED + 2);
        byte[] key = bytes(rng, 32);
        byte[] plain = bytes(rng, 50);
        byte[] cipher = ours(0, key, null, plain, Arrays.asList(50), false);
        assertArrayEquals(ours(0, key, new byte[8], plain, Arrays.asList(50), false), cipher);
        assertArrayEquals(plain, ours(0, key, new byte[8], cipher, Arrays.asList(17, 0, 33), true));
    }

    /** Calls the natives refuse: 15, the output array as it was. */
    @Test
    void refusedCallsLeaveTheOutputAlone() {
        long ctx = sultra_GOST_28147_Gamma();
        byte[] key = bytes(new Random(SEED + 3), 32);
        byte[] keyCopy = key.clone();
        byte[] in = new byte[16];
        byte[] out = new byte[16];
        Arrays.fill(out, (byte) 0x5A);
        byte[] kept = out.clone();
        assertEquals(14, sultra_GOST_28147_gamma_crypt(ctx, in, 0, out, 0, 16));
        assertEquals(0, sultra_GOST_28147_gamma_clear(ctx));
        assertEquals(2, sultra_GOST_28147_gamma_crypt(ctx, in, 0, out, 0, 16));
        assertEquals(15, sultra_GOST_28147_gamma_init(ctx, 0, 0, new byte[31], null));
        assertEquals(15, sultra_GOST_28147_gamma_init(ctx, 0, 0, key, new byte[7]));
        assertEquals(15, sultra_GOST_28147_gamma_init(ctx, 0, 0, null, null));
        assertEquals(0, sultra_GOST_28147_gamma_init(ctx, 0, 0, key, null));
        assertEquals(1, sultra_GOST_28147_gamma_init(ctx, 0, 0, key, null));
        assertArrayEquals(keyCopy, key, "the key array is only read");
        assertEquals(15, sultra_GOST_28147_gamma_crypt(0, in, 0, out, 0, 16));
        assertEquals(15, sultra_GOST_28147_gamma_crypt(ctx, in, 0, out, 0, -1));
        assertEquals(15, sultra_GOST_28147_gamma_crypt(ctx, in, 1, out, 0, 16));
        assertEquals(15, sultra_GOST_28147_gamma_crypt(ctx, in, 0, out, 9, 8));
        assertEquals(15, sultra_GOST_28147_gamma_crypt(ctx, in, -1, out, 0, 4));
        assertEquals(15, sultra_GOST_28147_gamma_crypt(ctx, null, 0, out, 0, 4));
        assertEquals(15, sultra_GOST_28147_gamma_crypt(ctx, in, 0, null, 0, 4));
        assertArrayEquals(kept, out);
        assertEquals(0, sultra_GOST_28147_gamma_crypt(ctx, in, 0, out, 0, 0));
        assertArrayEquals(kept, out);
        assertEquals(15, sultra_GOST_28147_gamma_clear(0));
        long mac = sultra_GOST_28147_MAC();
        assertEquals(0, sultra_GOST_28147_mac_clear(mac));
        assertEquals(14, sultra_GOST_28147_gamma_crypt(mac, in, 0, out, 0, 16));
        assertEquals(14, sultra_GOST_28147_gamma_init(mac, 0, 0, key, null));
        mem_free(mac);
        assertEquals(0, sultra_GOST_28147_gamma_clear(ctx));
        assertArrayEquals(new byte[112 - 4], NativeBlocks.read(ctx, 4, 108), "clear wipes the context");
        mem_free(ctx);
    }
}
