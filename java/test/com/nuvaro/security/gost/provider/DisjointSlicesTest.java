package com.nuvaro.security.gost.provider;

import static com.nuvaro.security.gost.provider.CipherSupport.*;
import static org.junit.jupiter.api.Assertions.*;

import java.security.MessageDigest;
import java.util.Arrays;
import java.util.Random;
import java.util.concurrent.CyclicBarrier;
import javax.crypto.Cipher;
import javax.crypto.Mac;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * Two objects on two threads, each working in 4 KiB calls on its own half of
 * one 2 MiB array: a native sees only its own range, so neither thread's
 * writes are lost and both give the single-threaded result. A digest or MAC
 * reading one half beside a cipher writing the other must not write either.
 */
class DisjointSlicesTest {

    private static final int HALF = 1 << 20;
    private static final int STEP = 4096;
    private static final Random RNG = new Random(SEED + 50);
    private static final SecretKeySpec KEY = key(RNG);
    private static final byte[] IV = bytes(RNG, 8);

    /** Transforms half {@code which} of {@code shared} in place, or reads it into a digest or MAC; returns that result. */
    static byte[] work(String service, int mode, byte[] shared, int which, CyclicBarrier start) throws Exception {
        int base = which * HALF;
        Cipher c = null;
        MessageDigest d = null;
        Mac m = null;
        switch (service) {
            case "digest" -> d = MessageDigest.getInstance("GOST3411", OURS);
            case "mac" -> {
                m = Mac.getInstance("GOST28147MAC", OURS);
                m.init(KEY);
            }
            default -> {
                c = Cipher.getInstance("GOST28147/" + service + "/NoPadding", OURS);
                c.init(mode, KEY, service.equals("ECB") ? null : new IvParameterSpec(IV));
            }
        }
        if (start != null) start.await();
        for (int off = base; off < base + HALF; off += STEP) {
            if (c != null) assertEquals(STEP, c.update(shared, off, STEP, shared, off));
            else if (d != null) d.update(shared, off, STEP);
            else m.update(shared, off, STEP);
        }
        if (c != null) {
            c.doFinal();
            return Arrays.copyOfRange(shared, base, base + HALF);
        }
        return d != null ? d.digest() : m.doFinal();
    }

    /**
     * The first service on the first half and the second on the second,
     * at once and then one after the other on a copy.
     */
    @ParameterizedTest(name = "{0} mode {1} beside {2}")
    @CsvSource({
        "ECB,  1, ECB", "ECB,  2, ECB", "GOFB, 1, GOFB", "CFB,  1, CFB", "CFB,  2, CFB",
        "ECB,  1, digest", "GOFB, 2, mac",
    })
    void bothHalvesAsIfAlone(String first, int mode, String second) throws Exception {
        byte[] original = bytes(RNG, 2 * HALF);
        byte[] alone = original.clone();
        byte[] expectFirst = work(first, mode, alone, 0, null);
        byte[] expectSecond = work(second, mode, alone, 1, null);
        for (int round = 0; round < 3; round++) {
            byte[] shared = original.clone();
            CyclicBarrier start = new CyclicBarrier(2);
            byte[][] got = new byte[2][];
            Throwable[] failed = new Throwable[2];
            Thread[] threads = new Thread[2];
            for (int i = 0; i < 2; i++) {
                int which = i;
                threads[i] = new Thread(() -> {
                    try {
                        got[which] = work(which == 0 ? first : second, mode, shared, which, start);
                    } catch (Throwable e) {
                        failed[which] = e;
                    }
                });
                threads[i].start();
            }
            for (Thread t : threads) t.join();
            for (Throwable e : failed) if (e != null) throw new AssertionError(e);
            String where = first + "/" + second + " round " + round;
            assertArrayEquals(expectFirst, got[0], where + ": first half");
            assertArrayEquals(expectSecond, got[1], where + ": second half");
            assertArrayEquals(alone, shared, where + ": the whole array");
        }
    }
}
