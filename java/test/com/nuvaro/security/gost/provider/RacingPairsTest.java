package com.nuvaro.security.gost.provider;

import static com.nuvaro.security.gost.provider.CipherSupport.*;
import static org.junit.jupiter.api.Assertions.*;

import java.security.MessageDigest;
import java.util.Arrays;
import java.util.Map;
import java.util.Random;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicLong;
import java.util.stream.Stream;
import javax.crypto.Cipher;
import javax.crypto.Mac;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * One JCA object hammered by two threads with two different calls. The JCA
 * promises no thread safety, but the JVM must survive: every call either
 * completes with a valid result or fails with IllegalStateException.
 */
class RacingPairsTest {

    private static final long MILLIS = 700;
    private static final Random RNG = new Random(SEED + 40);
    private static final SecretKeySpec KEY = key(RNG);
    private static final byte[] IV = bytes(RNG, 8);
    private static final byte[] BIG = bytes(RNG, 1 << 16);

    /** One call on the shared object; returns normally or throws. */
    interface Call {
        void run(Object target) throws Exception;
    }

    /** A fresh object for a pair. */
    interface Target {
        Object make() throws Exception;
    }

    static Cipher cipher(String t, byte[] table) throws Exception {
        Cipher c = Cipher.getInstance(t, OURS);
        c.init(Cipher.ENCRYPT_MODE, KEY, t.contains("ECB") ? null : new GOST28147ParameterSpec(table, IV));
        return c;
    }

    static Mac mac() throws Exception {
        Mac m = Mac.getInstance("GOST28147MAC", OURS);
        m.init(KEY, new IvParameterSpec(IV));
        return m;
    }

    /** Eight identical blocks encrypt to eight identical blocks, however calls interleave: a torn result shows. */
    static final byte[] SAME_BLOCKS = new byte[1 << 16];
    static byte[] blockCipherText;

    static {
        for (int i = 0; i < SAME_BLOCKS.length; i++) SAME_BLOCKS[i] = (byte) (i % 8 * 37);
        try {
            blockCipherText = cipher("GOST28147/ECB/NoPadding", null).doFinal(SAME_BLOCKS, 0, 8);
        } catch (Exception e) {
            throw new ExceptionInInitializerError(e);
        }
    }

    static void assertSameBlocks(byte[] out) {
        if (out == null) return;
        for (int i = 0; i + 8 <= out.length; i += 8) {
            if (!Arrays.equals(blockCipherText, 0, 8, out, i, i + 8)) throw new AssertionError("torn ECB output at " + i);
        }
    }

    static Stream<Arguments> pairs() {
        byte[] table = pack(bcSbox("E-B"));
        byte[] other = pack(bcSbox("E-C"));
        return Stream.of(
            Arguments.of("Cipher GOFB update/init", (Target) () -> cipher("GOST28147/GOFB/NoPadding", table),
                    (Call) c -> ((Cipher) c).update(BIG),
                    (Call) c -> ((Cipher) c).init(Cipher.ENCRYPT_MODE, KEY, new GOST28147ParameterSpec(other, IV))),
            Arguments.of("Cipher CFB update/init", (Target) () -> cipher("GOST28147/CFB/NoPadding", table),
                    (Call) c -> ((Cipher) c).update(BIG),
                    (Call) c -> ((Cipher) c).init(Cipher.DECRYPT_MODE, KEY, new IvParameterSpec(IV))),
            Arguments.of("Cipher ECB update/doFinal", (Target) () -> cipher("GOST28147/ECB/NoPadding", null),
                    (Call) c -> assertSameBlocks(((Cipher) c).update(SAME_BLOCKS)),
                    (Call) c -> assertSameBlocks(((Cipher) c).doFinal(SAME_BLOCKS, 0, 4096))),
            Arguments.of("MessageDigest update/reset", (Target) () -> MessageDigest.getInstance("GOST3411", OURS),
                    (Call) d -> ((MessageDigest) d).update(BIG),
                    (Call) d -> ((MessageDigest) d).reset()),
            Arguments.of("MessageDigest update/digest", (Target) () -> MessageDigest.getInstance("GOST3411", OURS),
                    (Call) d -> ((MessageDigest) d).update(BIG),
                    (Call) d -> assertEquals(32, ((MessageDigest) d).digest().length)),
            Arguments.of("Mac update/init", (Target) RacingPairsTest::mac,
                    (Call) m -> ((Mac) m).update(BIG),
                    (Call) m -> ((Mac) m).init(KEY, new GOST28147ParameterSpec(table, IV))),
            Arguments.of("Mac update/doFinal", (Target) RacingPairsTest::mac,
                    (Call) m -> ((Mac) m).update(BIG),
                    (Call) m -> assertEquals(4, ((Mac) m).doFinal().length)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("pairs")
    void twoThreadsOnOneObjectGetResultsOrIllegalState(String name, Target target, Call a, Call b) throws Exception {
        Object shared = target.make();
        Map<String, Throwable> unexpected = new ConcurrentHashMap<>();
        AtomicLong[] done = {new AtomicLong(), new AtomicLong()};
        AtomicLong refused = new AtomicLong();
        CountDownLatch start = new CountDownLatch(1);
        long end = System.nanoTime() + MILLIS * 1_000_000;
        Thread[] threads = new Thread[2];
        for (int i = 0; i < 2; i++) {
            Call call = i == 0 ? a : b;
            AtomicLong count = done[i];
            threads[i] = new Thread(() -> {
                try {
                    start.await();
                } catch (InterruptedException e) {
                    return;
                }
                while (System.nanoTime() < end) {
                    try {
                        call.run(shared);
                        count.incrementAndGet();
                    } catch (IllegalStateException e) {
                        refused.incrementAndGet();
                    } catch (Throwable e) {
                        // A JCA exception or anything else: not what a racing call may give.
                        unexpected.putIfAbsent(e.getClass().getName(), e);
                    }
                }
            });
            threads[i].start();
        }
        start.countDown();
        for (Thread t : threads) t.join();
        if (!unexpected.isEmpty()) {
            Throwable first = unexpected.values().iterator().next();
            throw new AssertionError(name + ": unexpected " + unexpected.keySet(), first);
        }
        assertTrue(done[0].get() > 0 && done[1].get() > 0, name + ": both calls completed sometimes "
                + done[0] + "/" + done[1] + ", " + refused + " refused");
        assertUsable(name, shared);
    }

    /** After the race the object works again once re-initialised: no context was freed or broken under it. */
    static void assertUsable(String name, Object shared) throws Exception {
        byte[] data = bytes(new Random(SEED), 100);
        if (shared instanceof Cipher c) {
            boolean ecb = c.getAlgorithm().contains("ECB");
            c.init(Cipher.ENCRYPT_MODE, KEY, ecb ? null : new IvParameterSpec(IV));
            byte[] in = ecb ? Arrays.copyOf(data, 96) : data;
            Cipher b2 = Cipher.getInstance(c.getAlgorithm(), BC);
            b2.init(Cipher.ENCRYPT_MODE, KEY, ecb ? null : new IvParameterSpec(IV));
            assertArrayEquals(b2.doFinal(in), c.doFinal(in), name);
        } else if (shared instanceof MessageDigest d) {
            d.reset();
            assertArrayEquals(MessageDigest.getInstance("GOST3411", BC).digest(data), d.digest(data), name);
        } else {
            Mac m = (Mac) shared;
            m.init(KEY, new IvParameterSpec(IV));
            Mac b2 = Mac.getInstance("GOST28147MAC", BC);
            b2.init(KEY, new IvParameterSpec(IV));
            assertArrayEquals(b2.doFinal(data), m.doFinal(data), name);
        }
    }
}
