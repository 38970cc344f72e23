package com.nuvaro.security.gost;

import static com.nuvaro.security.gost.SultraC.*;
import static org.junit.jupiter.api.Assertions.*;

import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.Random;
import org.bouncycastle.crypto.digests.GOST3411Digest;
import org.bouncycastle.crypto.engines.GOST28147Engine;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

class Gost3411Test {

    private static final int OFFSET_H = 56;
    private static final int CONTEXT_SIZE = 160;

    private long ctx;

    @BeforeEach
    void newContext() {
        ctx = sultra_GOST_R3411();
        assertNotEquals(0, ctx);
    }

    @AfterEach
    void freeContext() {
        mem_free(ctx);
    }

    private static byte[] filled(int n, int value) {
        byte[] b = new byte[n];
        Arrays.fill(b, (byte) value);
        return b;
    }

    private static byte[] finalDigest(long ctx) {
        byte[] out = new byte[32];
        assertEquals(STATUS_OK, sultra_GOST_R3411_final(ctx, out));
        return out;
    }

    /** One-shot digest with the built-in parameters and a zero start. */
    private static byte[] digest(byte[] message) {
        long c = sultra_GOST_R3411();
        assertEquals(STATUS_OK, sultra_GOST_R3411_init(c, 0, 0, null));
        assertEquals(STATUS_OK, sultra_GOST_R3411_update(c, message, 0, message.length));
        byte[] out = finalDigest(c);
        mem_free(c);
        return out;
    }

    /** BouncyCastle with the test S-box; its output is already least significant byte first. */
    private static byte[] bouncyCastle(byte[] message) {
        GOST3411Digest d = new GOST3411Digest(GOST28147Engine.getSBox("D-TEST"));
        d.update(message, 0, message.length);
        byte[] out = new byte[32];
        d.doFinal(out, 0);
        return out;
    }

    private record Vector(String name, byte[] message, String digest) {}

    private static final Vector[] VECTORS = {
        new Vector("empty", new byte[0],
                "89 1D 35 8A 84 C6 03 3C F1 7B AC 82 D7 7B B5 D6 79 16 95 A0 8F FC E3 76 8D 39 FB CA CF 8B 29 BD"),
        new Vector("abc", "abc".getBytes(StandardCharsets.US_ASCII),
                "F3 13 43 48 C4 4F B1 B2 A2 77 72 9E 22 85 EB B5 CB 5E 0F 29 C9 75 BC 75 3B 70 49 7C 06 A4 D5 1D"),
        new Vector("32 x 55", filled(32, 0x55),
                "78 67 A1 3B 89 75 17 66 71 D3 27 C8 C9 AC 30 18 45 34 7B B2 7A FD C4 86 B6 4A 8D C2 7D F2 6C 30"),
        new Vector("33 x 55", filled(33, 0x55),
                "1E EA AF AF 9E F1 6E 10 18 75 DA 73 0E BA 2D F5 A4 C8 0D DD 99 8E 0F 55 AA 42 BD B9 66 20 54 AF"),
        new Vector("128 x 55", filled(128, 0x55),
                "53 A3 A3 ED 25 18 0C EF 0C 1D 85 A0 74 27 3E 55 1C 25 66 0A 87 06 2A 52 D9 26 A9 E8 FE 57 33 A4"),
    };

    @Test
    void knownDigestsInOneCallByteByByteAndFromAnOffset() {
        for (Vector v : VECTORS) {
            assertEquals(v.digest(), Hex.of(digest(v.message())), v.name());

            assertEquals(STATUS_OK, sultra_GOST_R3411_clear(ctx));
            assertEquals(STATUS_OK, sultra_GOST_R3411_init(ctx, 0, 0, null));
            for (int i = 0; i < v.message().length; i++) {
                assertEquals(STATUS_OK, sultra_GOST_R3411_update(ctx, v.message(), i, 1));
                assertEquals(STATUS_OK, sultra_GOST_R3411_update(ctx, v.message(), i, 0));
            }
            assertEquals(v.digest(), Hex.of(finalDigest(ctx)), v.name() + " byte by byte");

            // The message in the middle of a larger array: only the range is read.
            byte[] framed = filled(v.message().length + 10, 0xEE);
            System.arraycopy(v.message(), 0, framed, 7, v.message().length);
            assertEquals(STATUS_OK, sultra_GOST_R3411_clear(ctx));
            assertEquals(STATUS_OK, sultra_GOST_R3411_init(ctx, 0, 0, null));
            assertEquals(STATUS_OK, sultra_GOST_R3411_update(ctx, framed, 7, v.message().length));
            assertEquals(v.digest(), Hex.of(finalDigest(ctx)), v.name() + " at an offset");
        }
    }

    @Test
    void matchesBouncyCastleOnRandomMessagesAndSplits() {
        long seed = 0x3411_94L;
        Random rnd = new Random(seed);
        for (int round = 0; round < 200; round++) {
            // 1 byte and up: for the empty message the library compresses
            // three blocks and BouncyCastle two (see emptyMessageDiffersFromBouncyCastle).
            int n = 1 + (round < 100 ? rnd.nextInt(100) : rnd.nextInt(5000));
            byte[] message = new byte[n];
            rnd.nextBytes(message);
            String expected = Hex.of(bouncyCastle(message));
            String where = "seed " + seed + ", round " + round + ", length " + n;

            assertEquals(expected, Hex.of(digest(message)), where);

            assertEquals(STATUS_OK, sultra_GOST_R3411_clear(ctx));
            assertEquals(STATUS_OK, sultra_GOST_R3411_init(ctx, 0, 0, null));
            for (int at = 0; at < n; ) {
                int take = rnd.nextInt(4) == 0 ? 0 : Math.min(n - at, rnd.nextInt(80));
                assertEquals(STATUS_OK, sultra_GOST_R3411_update(ctx, message, at, take));
                at += take;
            }
            assertEquals(expected, Hex.of(finalDigest(ctx)), where + ", split");
        }
    }

    @Test
    void emptyMessageDiffersFromBouncyCastle() {
        // Ours compresses an all-zero last block, L = 0 and Sigma = 0;
        // BouncyCastle skips the zero block, which equals two steps from 0.
        assertEquals("CE 85 B9 9C C4 67 52 FF FE E3 5C AB 9A 7B 02 78 AB B4 C2 D2 05 5C FF 68 5A F4 91 2C 49 49 0F 8D",
                Hex.of(bouncyCastle(new byte[0])));
        assertEquals(VECTORS[0].digest(), Hex.of(digest(new byte[0])));
    }

    @Test
    void finalTwiceAndUpdateAfterFinalContinueTheMessage() {
        byte[] message = filled(128, 0x55);
        assertEquals(STATUS_OK, sultra_GOST_R3411_init(ctx, 0, 0, null));
        assertEquals(STATUS_OK, sultra_GOST_R3411_update(ctx, message, 0, 33));
        assertEquals(VECTORS[3].digest(), Hex.of(finalDigest(ctx)));
        assertEquals(VECTORS[3].digest(), Hex.of(finalDigest(ctx)));
        assertEquals(STATUS_OK, sultra_GOST_R3411_update(ctx, message, 33, 95));
        assertEquals(VECTORS[4].digest(), Hex.of(finalDigest(ctx)));
    }

    @Test
    void startingValueIsLoadedAndRandomHandleRecorded() {
        byte[] start = new byte[32];
        for (int i = 0; i < 32; i++) start[i] = (byte) (0xA0 + i);
        long random = 0x1234_5678_9ABCL;  // recorded only, never read
        assertEquals(STATUS_OK, sultra_GOST_R3411_init(ctx, 0, random, start));
        assertArrayEquals(start, NativeBlocks.read(ctx, OFFSET_H, 32));
        byte[] r = NativeBlocks.read(ctx, 8, 8);
        assertEquals(random, java.nio.ByteBuffer.wrap(r).order(java.nio.ByteOrder.LITTLE_ENDIAN).getLong());
        byte[] abc = "abc".getBytes(StandardCharsets.US_ASCII);
        assertEquals(STATUS_OK, sultra_GOST_R3411_update(ctx, abc, 0, 3));
        assertNotEquals(VECTORS[1].digest(), Hex.of(finalDigest(ctx)));

        // An all-zero starting value is the same as none.
        assertEquals(STATUS_OK, sultra_GOST_R3411_clear(ctx));
        assertEquals(STATUS_OK, sultra_GOST_R3411_init(ctx, 0, 0, new byte[32]));
        assertEquals(STATUS_OK, sultra_GOST_R3411_update(ctx, abc, 0, 3));
        assertEquals(VECTORS[1].digest(), Hex.of(finalDigest(ctx)));
    }

    @Test
    void failureTable() {
        byte[] data = {1, 2, 3, 4};
        byte[] out = filled(32, 0x5A);
        byte[] untouched = out.clone();

        // Zero-filled context: use gives 14, clear tags it, use then gives 2.
        assertEquals(STATUS_WRONG_CONTEXT, sultra_GOST_R3411_update(ctx, data, 0, 4));
        assertEquals(STATUS_WRONG_CONTEXT, sultra_GOST_R3411_final(ctx, out));
        assertEquals(STATUS_OK, sultra_GOST_R3411_clear(ctx));
        assertEquals(STATUS_NOT_INITIALIZED, sultra_GOST_R3411_update(ctx, data, 0, 4));
        assertEquals(STATUS_NOT_INITIALIZED, sultra_GOST_R3411_final(ctx, out));
        assertArrayEquals(untouched, out);

        // Null context handle.
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_R3411_init(0, 0, 0, null));
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_R3411_update(0, data, 0, 4));
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_R3411_final(0, out));
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_R3411_clear(0));

        assertEquals(STATUS_OK, sultra_GOST_R3411_init(ctx, 0, 0, null));
        assertEquals(STATUS_OK, sultra_GOST_R3411_update(ctx, data, 0, 4));
        byte[] state = NativeBlocks.read(ctx, 0, CONTEXT_SIZE);

        // Bad arguments on an initialised context change nothing.
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_R3411_update(ctx, null, 0, 0));
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_R3411_update(ctx, data, 0, -1));
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_R3411_update(ctx, data, 1, 4));
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_R3411_update(ctx, data, -1, 1));
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_R3411_update(ctx, data, Integer.MAX_VALUE, 1));
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_R3411_final(ctx, null));
        byte[] shortOut = filled(31, 0x5A);
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_R3411_final(ctx, shortOut));
        assertArrayEquals(filled(31, 0x5A), shortOut);
        assertEquals(STATUS_ALREADY_INITIALIZED, sultra_GOST_R3411_init(ctx, 0, 0, filled(32, 1)));
        assertEquals(STATUS_OK, sultra_GOST_R3411_update(ctx, data, 4, 0));
        assertArrayEquals(state, NativeBlocks.read(ctx, 0, CONTEXT_SIZE));

        // A starting value shorter than 32 bytes is refused; nothing is read past its end.
        assertEquals(STATUS_OK, sultra_GOST_R3411_clear(ctx));
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_R3411_init(ctx, 0, 0, new byte[31]));
        assertEquals(STATUS_NOT_INITIALIZED, sultra_GOST_R3411_final(ctx, out));

        // A parameters handle that is not an initialised parameters context:
        // 15, and a fresh hash context is left cleared.
        long params = sultra_GOST_28147_Params();
        long fresh = sultra_GOST_R3411();
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_R3411_init(fresh, params, 0, null));
        assertEquals(0x6ABCDEF6, NativeBlocks.readInt(fresh, 0));
        assertEquals(0, NativeBlocks.readInt(fresh, 4));
        mem_free(fresh);
        mem_free(params);

        // A context of another kind is refused and keeps its contents.
        long other = sultra_GOST_28147_ECB();
        NativeBlocks.writeInt(other, 0, 0x6ABCDEF2);
        NativeBlocks.writeInt(other, 4, 1);
        byte[] before = NativeBlocks.read(other, 0, 88);
        assertEquals(STATUS_WRONG_CONTEXT, sultra_GOST_R3411_init(other, 0, 0, null));
        assertEquals(STATUS_WRONG_CONTEXT, sultra_GOST_R3411_update(other, data, 0, 4));
        assertEquals(STATUS_WRONG_CONTEXT, sultra_GOST_R3411_final(other, out));
        assertEquals(STATUS_WRONG_CONTEXT, sultra_GOST_R3411_clear(other));
        assertArrayEquals(before, NativeBlocks.read(other, 0, 88));
        mem_free(other);
    }

    @Test
    void clearWipesEverythingAfterTheFlag() {
        assertEquals(STATUS_OK, sultra_GOST_R3411_init(ctx, 0, 77, filled(32, 3)));
        assertEquals(STATUS_OK, sultra_GOST_R3411_update(ctx, filled(70, 9), 0, 70));
        assertEquals(STATUS_OK, sultra_GOST_R3411_clear(ctx));
        byte[] expected = new byte[CONTEXT_SIZE];
        expected[0] = (byte) 0xF6;
        expected[1] = (byte) 0xDE;
        expected[2] = (byte) 0xBC;
        expected[3] = (byte) 0x6A;
        assertArrayEquals(expected, NativeBlocks.read(ctx, 0, CONTEXT_SIZE));
    }
}
