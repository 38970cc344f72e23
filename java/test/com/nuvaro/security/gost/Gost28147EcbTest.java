package com.nuvaro.security.gost;

import static com.nuvaro.security.gost.SultraC.*;
import static org.junit.jupiter.api.Assertions.*;

import java.util.Arrays;
import java.util.Random;
import org.bouncycastle.crypto.engines.GOST28147Engine;
import org.bouncycastle.crypto.params.KeyParameter;
import org.bouncycastle.crypto.params.ParametersWithSBox;
import org.junit.jupiter.api.Test;

/** Substitution parameters and ECB through the natives, against BouncyCastle. */
class Gost28147EcbTest {

    /** The GOST R 34.11-94 test set in the packed form: group v holds K1[v]..K8[v]. */
    static final byte[] TEST_SET_PACKED = Hex.bytes(
            "4E 57 64 D1 AB 8D CB BF 94 1A 7A 4D 2C D1 10 10 D6 A0 57 35 8D 38 F2 F7 0F 49 D1 5A EA 2F 8D 94"
            + "62 EE 43 09 B3 F4 A6 A2 18 C6 98 E3 C1 7C E5 7E 70 6B 09 66 F7 02 3C 8B 55 95 BF 28 39 B3 2E CC");

    private static final int KEY_A = 24;
    private static final int KEY_B = 56;

    /** BouncyCastle's S-box (box k at bytes 16k..16k+15) in the packed form. */
    static byte[] pack(byte[] sbox) {
        byte[] packed = new byte[64];
        for (int v = 0; v < 16; v++) {
            for (int j = 0; j < 4; j++) {
                packed[4 * v + j] = (byte) (sbox[16 * (2 * j) + v] << 4 | sbox[16 * (2 * j + 1) + v]);
            }
        }
        return packed;
    }

    static byte[] randomSbox(Random rng) {
        byte[] sbox = new byte[128];
        for (int box = 0; box < 8; box++) {
            for (int v = 0; v < 16; v++) sbox[16 * box + v] = (byte) v;
            for (int v = 15; v > 0; v--) {
                int w = rng.nextInt(v + 1);
                byte t = sbox[16 * box + v];
                sbox[16 * box + v] = sbox[16 * box + w];
                sbox[16 * box + w] = t;
            }
        }
        return sbox;
    }

    static byte[] bouncyCastle(boolean encrypt, byte[] sbox, byte[] key, byte[] data) {
        GOST28147Engine engine = new GOST28147Engine();
        engine.init(encrypt, new ParametersWithSBox(new KeyParameter(key), sbox));
        byte[] out = new byte[data.length];
        for (int i = 0; i < data.length; i += 8) engine.processBlock(data, i, out, i);
        return out;
    }

    static long params(byte[] packed) {
        long p = sultra_GOST_28147_Params();
        assertEquals(STATUS_OK, sultra_GOST_28147_params_init(p, packed));
        return p;
    }

    static long ecb(long params, long random, byte[] key) {
        long ctx = sultra_GOST_28147_ECB();
        assertEquals(STATUS_OK, sultra_GOST_28147_ecb_init(ctx, params, random, key));
        return ctx;
    }

    /** Key word i as the sum of the two shares read from the context. */
    static int[] keyWords(long ctx) {
        int[] k = new int[8];
        for (int i = 0; i < 8; i++) k[i] = NativeBlocks.readInt(ctx, KEY_A + 4 * i) + NativeBlocks.readInt(ctx, KEY_B + 4 * i);
        return k;
    }

    static int[] keyWords(byte[] key) {
        int[] k = new int[8];
        for (int i = 0; i < 8; i++) {
            k[i] = (key[4 * i] & 0xFF) | (key[4 * i + 1] & 0xFF) << 8 | (key[4 * i + 2] & 0xFF) << 16 | (key[4 * i + 3] & 0xFF) << 24;
        }
        return k;
    }

    @Test
    void bouncyCastleDTestIsTheBuiltInTestSet() {
        assertEquals(Hex.of(TEST_SET_PACKED), Hex.of(pack(GOST28147Engine.getSBox("D-TEST"))));
    }

    /**
     * Random keys, data and offsets under the built-in parameters (handle 0),
     * the test set loaded in packed form, CryptoPro set A and a random set:
     * ours and BouncyCastle agree both ways.
     */
    @Test
    void encryptAndDecryptMatchBouncyCastle() {
        long seed = 20240611L;
        Random rng = new Random(seed);
        byte[][] sboxes = {GOST28147Engine.getSBox("D-TEST"), GOST28147Engine.getSBox("D-TEST"),
                           GOST28147Engine.getSBox("E-A"), randomSbox(rng)};
        long random = sultra_Random_State();
        for (int set = 0; set < sboxes.length; set++) {
            long p = set == 0 ? 0 : params(pack(sboxes[set]));
            for (int trial = 0; trial < 25; trial++) {
                String where = "seed " + seed + ", set " + set + ", trial " + trial;
                byte[] key = new byte[32];
                rng.nextBytes(key);
                byte[] plain = new byte[8 * (1 + rng.nextInt(40))];
                rng.nextBytes(plain);
                int inOff = rng.nextInt(9);
                int outOff = rng.nextInt(9);
                byte[] in = new byte[inOff + plain.length + 3];
                System.arraycopy(plain, 0, in, inOff, plain.length);
                byte[] out = new byte[outOff + plain.length + 5];

                long ctx = ecb(p, random, key);
                assertEquals(STATUS_OK, sultra_GOST_28147_ecb_encrypt(ctx, in, inOff, out, outOff, plain.length), where);
                byte[] ours = Arrays.copyOfRange(out, outOff, outOff + plain.length);
                assertEquals(Hex.of(bouncyCastle(true, sboxes[set], key, plain)), Hex.of(ours), where);

                byte[] back = new byte[plain.length];
                assertEquals(STATUS_OK, sultra_GOST_28147_ecb_decrypt(ctx, ours, 0, back, 0, ours.length), where);
                assertArrayEquals(plain, back, where);
                assertArrayEquals(plain, bouncyCastle(false, sboxes[set], key, ours), where);
                assertEquals(STATUS_OK, sultra_GOST_28147_ecb_clear(ctx));
                mem_free(ctx);
            }
            if (p != 0) mem_free(p);
        }
        mem_free(random);
    }

    @Test
    void inPlaceInOneArray() {
        byte[] key = new byte[32];
        Arrays.fill(key, (byte) 0x3C);
        byte[] data = new byte[8 * 9 + 4];
        for (int i = 0; i < data.length; i++) data[i] = (byte) i;
        byte[] original = data.clone();
        long ctx = ecb(0, 0, key);
        assertEquals(STATUS_OK, sultra_GOST_28147_ecb_encrypt(ctx, data, 2, data, 2, 72));
        byte[] expected = bouncyCastle(true, GOST28147Engine.getSBox("D-TEST"), key, Arrays.copyOfRange(original, 2, 74));
        assertEquals(Hex.of(expected), Hex.of(Arrays.copyOfRange(data, 2, 74)));
        assertEquals(original[0], data[0]);
        assertEquals(original[75], data[75]);
        assertEquals(STATUS_OK, sultra_GOST_28147_ecb_decrypt(ctx, data, 2, data, 2, 72));
        assertArrayEquals(original, data);
        mem_free(ctx);
    }

    /** Shares change after init and every call, length 0 included; their sum stays the key. */
    @Test
    void sharesChangeAfterEveryCallWhileTheKeyDoesNot() {
        byte[] key = new byte[32];
        new Random(7).nextBytes(key);
        long random = sultra_Random_State();
        long ctx = ecb(0, random, key);
        byte[] data = new byte[64];
        byte[] shares = NativeBlocks.read(ctx, KEY_A, 64);
        assertArrayEquals(keyWords(key), keyWords(ctx));
        assertNotEquals(Hex.of(Arrays.copyOf(key, 32)), Hex.of(Arrays.copyOf(shares, 32)), "share A is not the key");
        for (int length : new int[] {64, 0, 8}) {
            assertEquals(STATUS_OK, sultra_GOST_28147_ecb_encrypt(ctx, data, 0, data, 0, length));
            assertEquals(STATUS_OK, sultra_GOST_28147_ecb_decrypt(ctx, data, 0, data, 0, length));
            byte[] next = NativeBlocks.read(ctx, KEY_A, 64);
            assertFalse(Arrays.equals(shares, next), "length " + length);
            assertArrayEquals(keyWords(key), keyWords(ctx));
            shares = next;
        }
        // A refused call leaves the shares as they were.
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_28147_ecb_encrypt(ctx, data, 0, data, 0, 12));
        assertArrayEquals(shares, NativeBlocks.read(ctx, KEY_A, 64));
        assertEquals(STATUS_OK, sultra_GOST_28147_ecb_clear(ctx));
        assertArrayEquals(new byte[64], NativeBlocks.read(ctx, KEY_A, 64));
        mem_free(ctx);
        mem_free(random);
    }

    @Test
    void lifecycleThroughTheNatives() {
        byte[] key = new byte[32];
        byte[] block = new byte[8];
        long ctx = sultra_GOST_28147_ECB();
        long p = sultra_GOST_28147_Params();
        assertEquals(STATUS_WRONG_CONTEXT, sultra_GOST_28147_ecb_encrypt(ctx, block, 0, block, 0, 8));
        assertEquals(STATUS_OK, sultra_GOST_28147_ecb_clear(ctx));
        assertEquals(STATUS_NOT_INITIALIZED, sultra_GOST_28147_ecb_decrypt(ctx, block, 0, block, 0, 8));
        // Parameters not initialised yet: refused, the ECB context stays cleared.
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_28147_ecb_init(ctx, p, 0, key));
        assertEquals(STATUS_OK, sultra_GOST_28147_params_init(p, TEST_SET_PACKED));
        assertEquals(STATUS_ALREADY_INITIALIZED, sultra_GOST_28147_params_init(p, new byte[64]));
        assertEquals(STATUS_OK, sultra_GOST_28147_ecb_init(ctx, p, 0, key));
        assertEquals(STATUS_ALREADY_INITIALIZED, sultra_GOST_28147_ecb_init(ctx, 0, 0, key));
        assertEquals(STATUS_OK, sultra_GOST_28147_ecb_encrypt(ctx, block, 0, block, 0, 8));
        // Each kind refuses the other's context.
        assertEquals(STATUS_WRONG_CONTEXT, sultra_GOST_28147_params_init(ctx, TEST_SET_PACKED));
        assertEquals(STATUS_WRONG_CONTEXT, sultra_GOST_28147_params_clear(ctx));
        assertEquals(STATUS_WRONG_CONTEXT, sultra_GOST_28147_ecb_clear(p));
        assertEquals(STATUS_WRONG_CONTEXT, sultra_GOST_28147_ecb_encrypt(p, block, 0, block, 0, 8));
        // Null handles.
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_28147_params_init(0, TEST_SET_PACKED));
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_28147_params_clear(0));
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_28147_ecb_init(0, 0, 0, key));
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_28147_ecb_clear(0));
        // Clearing the parameters: new bindings refused, the bound context keeps working.
        assertEquals(STATUS_OK, sultra_GOST_28147_params_clear(p));
        long late = sultra_GOST_28147_ECB();
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_28147_ecb_init(late, p, 0, key));
        assertEquals(STATUS_OK, sultra_GOST_28147_ecb_encrypt(ctx, block, 0, block, 0, 8));
        assertEquals(STATUS_OK, sultra_GOST_28147_ecb_clear(ctx));
        assertEquals(STATUS_NOT_INITIALIZED, sultra_GOST_28147_ecb_encrypt(ctx, block, 0, block, 0, 8));
        mem_free(late);
        mem_free(ctx);
        mem_free(p);
    }

    /** Every refused call returns 15, writes no output and leaves the context as it was. */
    @Test
    void badArraysAreRefusedWithoutTouchingAnything() {
        long ctx = ecb(0, 0, new byte[32]);
        byte[] before = NativeBlocks.read(ctx, 0, 88);
        byte[] in = new byte[16];
        byte[] out = new byte[16];
        Arrays.fill(out, (byte) 0x77);
        int[][] ranges = { // in offset, out offset, length
            {0, 0, 12}, {0, 0, -8}, {16, 0, 8}, {0, 9, 8}, {-8, 0, 8}, {0, -1, 8}, {Integer.MAX_VALUE, 0, 8},
            {8, 0, Integer.MAX_VALUE - 7}};
        for (int[] r : ranges) {
            String where = Arrays.toString(r);
            assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_28147_ecb_encrypt(ctx, in, r[0], out, r[1], r[2]), where);
            assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_28147_ecb_decrypt(ctx, in, r[0], out, r[1], r[2]), where);
        }
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_28147_ecb_encrypt(ctx, null, 0, out, 0, 8));
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_28147_ecb_encrypt(ctx, in, 0, null, 0, 8));
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_28147_ecb_encrypt(ctx, null, 0, null, 0, 0));
        byte[] expectedOut = new byte[16];
        Arrays.fill(expectedOut, (byte) 0x77);
        assertArrayEquals(expectedOut, out);
        assertArrayEquals(before, NativeBlocks.read(ctx, 0, 88));

        long fresh = sultra_GOST_28147_ECB();
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_28147_ecb_init(fresh, 0, 0, new byte[31]));
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_28147_ecb_init(fresh, 0, 0, null));
        assertArrayEquals(new byte[88], NativeBlocks.read(fresh, 0, 88));
        long p = sultra_GOST_28147_Params();
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_28147_params_init(p, Arrays.copyOf(TEST_SET_PACKED, 63)));
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_28147_params_init(p, null));
        assertArrayEquals(new byte[8], NativeBlocks.read(p, 0, 8));
        // A longer array is fine: 64 bytes are read from its start.
        assertEquals(STATUS_OK, sultra_GOST_28147_params_init(p, Arrays.copyOf(TEST_SET_PACKED, 100)));
        assertEquals(STATUS_OK, sultra_GOST_28147_ecb_init(fresh, p, 0, Arrays.copyOf(new byte[32], 40)));
        mem_free(p);
        mem_free(fresh);
        mem_free(ctx);
    }

    @Test
    void strengthenedRandomFromTheCraftedState() {
        long s = NativeBlocks.craftedRandomState();
        byte[] out = new byte[20];
        sultra_Random_Secure(s, out);
        assertEquals("87 5E 62 4D 9E BD 23 84 4B 34 DF 66 09 9D 41 FD 13 F5 4C 3F", Hex.of(out));
        mem_free(s);
    }
}
