package com.nuvaro.security.gost;

import static com.nuvaro.security.gost.ModesSupport.*;
import static com.nuvaro.security.gost.SultraC.*;
import static org.junit.jupiter.api.Assertions.*;

import java.util.Arrays;
import java.util.Random;
import org.bouncycastle.crypto.CipherParameters;
import org.bouncycastle.crypto.engines.GOST28147Engine;
import org.bouncycastle.crypto.macs.GOST28147Mac;
import org.bouncycastle.crypto.params.KeyParameter;
import org.bouncycastle.crypto.params.ParametersWithIV;
import org.bouncycastle.crypto.params.ParametersWithSBox;
import org.junit.jupiter.api.Test;

class MacTest {

    /**
     * BouncyCastle's 4-byte imitation insert. Its MAC has a default
     * substitution set of its own, unlike its engine, so the test set is
     * passed explicitly; an initial value goes in through ParametersWithIV.
     */
    static byte[] bouncyCastle(byte[] key, byte[] iv, byte[] data) {
        GOST28147Mac mac = new GOST28147Mac();
        CipherParameters keyed = iv == null ? new KeyParameter(key) : new ParametersWithIV(new KeyParameter(key), iv);
        mac.init(new ParametersWithSBox(keyed, GOST28147Engine.getSBox("Default")));
        mac.update(data, 0, data.length);
        byte[] out = new byte[mac.getMacSize()];
        mac.doFinal(out, 0);
        return out;
    }

    static byte[] ours(byte[] key, byte[] iv, byte[] data, Iterable<Integer> parts) {
        long ctx = sultra_GOST_28147_MAC();
        assertEquals(0, sultra_GOST_28147_mac_init(ctx, 0, 0, key, iv));
        byte[] src = new byte[data.length + 6];
        System.arraycopy(data, 0, src, 6, data.length);
        int off = 0;
        for (int p : parts) {
            assertEquals(0, sultra_GOST_28147_mac_update(ctx, src, 6 + off, p));
            off += p;
        }
        byte[] out = new byte[8];
        assertEquals(0, sultra_GOST_28147_mac_final(ctx, out));
        mem_free(ctx);
        return out;
    }

    /**
     * The first 4 of our 8 bytes are BouncyCastle's insert: with an initial
     * value from 9 bytes on, without one from 1 byte on.
     */
    @Test
    void matchesBouncyCastleForRandomInputsAndSplits() {
        Random rng = new Random(SEED + 20);
        for (int trial = 0; trial < 40; trial++) {
            byte[] key = bytes(rng, 32);
            boolean withIv = trial % 2 == 0;
            byte[] iv = withIv ? bytes(rng, 8) : null;
            byte[] data = bytes(rng, (withIv ? 9 : 1) + rng.nextInt(300));
            assertArrayEquals(bouncyCastle(key, iv, data),
                              Arrays.copyOf(ours(key, iv, data, splits(rng, data.length)), 4),
                              "trial " + trial + ", seed " + (SEED + 20));
        }
    }

    /**
     * Where BouncyCastle differs: for an empty message it transforms a zero
     * block (ours returns the initial value, here zero), and for 1 to 8 bytes
     * it leaves the initial value out (ours XORs it in).
     */
    @Test
    void knownDifferencesFromBouncyCastle() {
        Random rng = new Random(SEED + 21);
        byte[] key = bytes(rng, 32);
        byte[] iv = bytes(rng, 8);
        assertArrayEquals(new byte[8], ours(key, null, new byte[0], Arrays.asList(0)));
        assertArrayEquals(iv, ours(key, iv, new byte[0], Arrays.asList()));
        assertFalse(Arrays.equals(bouncyCastle(key, null, new byte[0]), new byte[4]));
        byte[] five = bytes(rng, 5);
        byte[] ivXorData = iv.clone();
        for (int i = 0; i < 5; i++) ivXorData[i] ^= five[i];
        assertArrayEquals(bouncyCastle(key, null, ivXorData), Arrays.copyOf(ours(key, iv, five, Arrays.asList(5)), 4));
        assertArrayEquals(bouncyCastle(key, null, five), bouncyCastle(key, iv, five), "BouncyCastle ignores the IV");
    }

    @Test
    void finalIsRepeatableAndUpdatesContinueTheMessage() {
        Random rng = new Random(SEED + 22);
        byte[] key = bytes(rng, 32);
        byte[] data = bytes(rng, 30);
        long ctx = sultra_GOST_28147_MAC();
        assertEquals(0, sultra_GOST_28147_mac_init(ctx, 0, 0, key, null));
        assertEquals(0, sultra_GOST_28147_mac_update(ctx, data, 0, 13));
        byte[] first = new byte[8];
        byte[] second = new byte[8];
        assertEquals(0, sultra_GOST_28147_mac_final(ctx, first));
        assertEquals(0, sultra_GOST_28147_mac_final(ctx, second));
        assertArrayEquals(first, second);
        assertArrayEquals(ours(key, null, Arrays.copyOf(data, 13), Arrays.asList(13)), first);
        assertEquals(0, sultra_GOST_28147_mac_update(ctx, data, 13, 17));
        assertEquals(0, sultra_GOST_28147_mac_final(ctx, second));
        assertArrayEquals(ours(key, null, data, Arrays.asList(30)), second);
        mem_free(ctx);
    }

    @Test
    void zeroPaddingIdentity() {
        byte[] key = bytes(new Random(SEED + 23), 32);
        byte[] iv = Hex.bytes("0102030405060708");
        assertArrayEquals(ours(key, iv, Hex.bytes("616263"), Arrays.asList(3)),
                          ours(key, iv, Hex.bytes("6162630000000000"), Arrays.asList(8)));
    }

    @Test
    void refusedCallsLeaveTheOutputAlone() {
        long ctx = sultra_GOST_28147_MAC();
        byte[] data = new byte[16];
        byte[] out = new byte[8];
        Arrays.fill(out, (byte) 0x77);
        byte[] kept = out.clone();
        assertEquals(14, sultra_GOST_28147_mac_update(ctx, data, 0, 16));
        assertEquals(14, sultra_GOST_28147_mac_final(ctx, out));
        assertEquals(0, sultra_GOST_28147_mac_clear(ctx));
        assertEquals(2, sultra_GOST_28147_mac_final(ctx, out));
        assertEquals(15, sultra_GOST_28147_mac_init(ctx, 0, 0, new byte[32], new byte[4]));
        assertEquals(0, sultra_GOST_28147_mac_init(ctx, 0, 0, new byte[32], null));
        assertEquals(15, sultra_GOST_28147_mac_update(ctx, data, 10, 7));
        assertEquals(15, sultra_GOST_28147_mac_update(ctx, data, 0, -1));
        assertEquals(15, sultra_GOST_28147_mac_update(ctx, null, 0, 0));
        assertEquals(15, sultra_GOST_28147_mac_final(ctx, new byte[7]));
        assertEquals(15, sultra_GOST_28147_mac_final(ctx, null));
        assertArrayEquals(kept, out);
        assertEquals(0, sultra_GOST_28147_mac_update(ctx, data, 16, 0));
        mem_free(ctx);
    }
}
