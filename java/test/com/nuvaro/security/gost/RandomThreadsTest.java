package com.nuvaro.security.gost;

import static com.nuvaro.security.gost.SultraC.*;
import static org.junit.jupiter.api.Assertions.*;

import java.util.ArrayList;
import java.util.Collections;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.atomic.AtomicBoolean;
import org.junit.jupiter.api.Test;

/** The default random state (handle 0) drawn from many threads at once. */
class RandomThreadsTest {

    private static final int DRAWS = 32;

    /** Each thread's draws, alternating plain and strengthened output, then a key pair of its own. */
    private static List<String> drawsOfOneThread(int draws) {
        List<String> out = new ArrayList<>();
        for (int i = 0; i < draws; i++) {
            byte[] b = new byte[32];
            if (i % 2 == 0) sultra_Random(0, b);
            else sultra_Random_Secure(0, b);
            out.add(Hex.of(b));
        }
        long ctx = sultra_GOST_R3410();
        byte[] digest = new byte[32];
        digest[31] = 1;
        byte[] signature = new byte[64];
        byte[] key = new byte[32];
        assertEquals(0, sultra_GOST_R3410_init(ctx, 0, 0));
        assertEquals(0, sultra_GOST_R3410_gen_private_key(ctx));
        assertEquals(0, sultra_GOST_R3410_gen_public_key(ctx));
        assertEquals(0, sultra_GOST_R3410_sign(ctx, digest, signature));
        assertEquals(0, sultra_GOST_R3410_verify(ctx, digest, signature));
        assertEquals(0, sultra_GOST_R3410_get_private_key(ctx, key));
        out.add(Hex.of(key));
        mem_free(ctx);
        return out;
    }

    /**
     * Waves of threads, each wave started when the previous one has ended,
     * beside one thread that draws through all waves: no 32-byte output and
     * no private key repeats.
     */
    @Test
    void defaultStateNeverRepeatsAcrossThreadsThatEndAndStart() throws Exception {
        int waves = 6;
        int threads = 8;
        List<String> all = Collections.synchronizedList(new ArrayList<>());
        List<Throwable> failures = Collections.synchronizedList(new ArrayList<>());
        AtomicBoolean stop = new AtomicBoolean();
        Thread steady = new Thread(() -> {
            try {
                while (!stop.get()) all.addAll(drawsOfOneThread(4));
            } catch (Throwable e) {
                failures.add(e);
            }
        });
        steady.start();
        for (int w = 0; w < waves; w++) {
            Thread[] pool = new Thread[threads];
            for (int t = 0; t < threads; t++) {
                pool[t] = new Thread(() -> {
                    try {
                        all.addAll(drawsOfOneThread(DRAWS));
                    } catch (Throwable e) {
                        failures.add(e);
                    }
                });
                pool[t].start();
            }
            for (Thread p : pool) p.join();
        }
        stop.set(true);
        steady.join();

        assertEquals(List.of(), failures);
        Set<String> distinct = new HashSet<>(all);
        assertEquals(all.size(), distinct.size(), "repeated outputs among " + all.size());
        assertTrue(all.size() >= waves * threads * (DRAWS + 1));
    }
}
