package com.nuvaro.security.gost.bench;

import static com.nuvaro.security.gost.SultraC.*;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CyclicBarrier;

/**
 * Thread rows through JNI: T threads at once, each on contexts of its own,
 * drawing through the default random state (handle 0, "default") or through
 * a state of each thread's own ("own"), for T = 1, 2, 4, 8 up to the core
 * count. One timed operation is a round in which every thread makes the
 * same number of calls; the row is named
 * threads_<operation>/<source>/threads:T/calls:N with N the calls of one
 * round, so calls per second are rounds per second times N.
 */
final class ThreadRows {
    private ThreadRows() {}

    /** One call on the calling thread's contexts. */
    interface Call {
        long run() throws Exception;
    }

    /** Makes a thread's contexts (on that thread) around its random state; handles to free go in `owned`. */
    interface Setup {
        Call make(long random, List<Long> owned) throws Exception;
    }

    private static final byte[] KEY = new byte[32];
    private static final byte[] DIGEST = new byte[32];

    static {
        for (int i = 0; i < 32; i++) {
            KEY[i] = (byte) (17 * i + 1);
            DIGEST[i] = (byte) (0xA0 + i);
        }
    }

    static void rows(Harness h) throws Exception {
        int cores = Runtime.getRuntime().availableProcessors();
        for (int threads : new int[] {1, 2, 4, 8}) {
            if (threads > cores) continue;
            for (boolean own : new boolean[] {false, true}) {
                row(h, "threads_ecb_64B", threads, own, 4000, (random, owned) -> {
                    long ctx = sultra_GOST_28147_ECB();
                    owned.add(ctx);
                    if (sultra_GOST_28147_ecb_init(ctx, 0, random, KEY) != STATUS_OK) throw new IllegalStateException("init");
                    byte[] buffer = new byte[64];
                    return () -> sultra_GOST_28147_ecb_encrypt(ctx, buffer, 0, buffer, 0, 64);
                });
                row(h, "threads_sign_example", threads, own, 100, (random, owned) -> {
                    long ctx = sultra_GOST_R3410();
                    owned.add(ctx);
                    if (sultra_GOST_R3410_init(ctx, 0, random) != STATUS_OK || sultra_GOST_R3410_gen_private_key(ctx) != STATUS_OK
                            || sultra_GOST_R3410_gen_public_key(ctx) != STATUS_OK)
                        throw new IllegalStateException("key pair");
                    byte[] signature = new byte[64];
                    return () -> sultra_GOST_R3410_sign(ctx, DIGEST, signature);
                });
                row(h, "threads_random_64B", threads, own, 8000, (random, owned) -> {
                    byte[] buffer = new byte[64];
                    return () -> {
                        sultra_Random(random, buffer);
                        return buffer[0];
                    };
                });
            }
        }
    }

    private static void row(Harness h, String operation, int threads, boolean own, int callsPerThread, Setup setup)
            throws Exception {
        CyclicBarrier start = new CyclicBarrier(threads + 1);
        CyclicBarrier done = new CyclicBarrier(threads + 1);
        boolean[] stop = {false};
        List<Throwable> failures = java.util.Collections.synchronizedList(new ArrayList<>());
        Thread[] pool = new Thread[threads];
        for (int t = 0; t < threads; t++) {
            pool[t] = new Thread(() -> {
                List<Long> owned = new ArrayList<>();
                try {
                    long random = 0;
                    if (own) {
                        random = sultra_Random_State();
                        owned.add(random);
                    }
                    byte[] seed = new byte[1];
                    sultra_Random(random, seed); // seeds the state (or sets up this thread's default state)
                    Call call = setup.make(random, owned);
                    long sink = 0;
                    while (true) {
                        start.await();
                        if (stop[0]) break;
                        for (int i = 0; i < callsPerThread; i++) sink += call.run();
                        done.await();
                    }
                    Harness.consume(sink);
                } catch (Throwable e) {
                    failures.add(e);
                    start.reset();
                    done.reset();
                } finally {
                    for (long handle : owned) mem_free(handle);
                }
            });
            pool[t].start();
        }
        String name = operation + "/" + (own ? "own" : "default") + "/threads:" + threads + "/calls:"
                + (long) threads * callsPerThread;
        h.compare(name, 0, () -> {
            start.await();
            done.await();
            return 0;
        }, new String[0]);
        stop[0] = true;
        start.await();
        for (Thread p : pool) p.join();
        if (!failures.isEmpty()) throw new IllegalStateException(name + ": " + failures.get(0), failures.get(0));
    }
}
