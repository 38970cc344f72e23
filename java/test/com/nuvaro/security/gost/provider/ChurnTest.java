package com.nuvaro.security.gost.provider;

import static org.junit.jupiter.api.Assertions.*;

import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** Native memory follows the live objects, however many threads allocate and drop them. */
class ChurnTest {

    /**
     * The child: 12 threads each creating a cipher with a 64-byte table of its
     * own (a fresh copy each time, and every 16th time new contents), a
     * digest and a MAC, using each once and dropping it. It prints resident
     * memory growth after a warm-up and the most native bytes held at once.
     */
    private static final String CHURN = """
            import java.lang.reflect.Method;
            import java.nio.file.*;
            import java.security.*;
            import java.util.*;
            import java.util.concurrent.atomic.*;
            import javax.crypto.*;
            import javax.crypto.spec.*;
            import com.nuvaro.security.gost.provider.GOST28147ParameterSpec;
            public class Churn {
                static long rss() throws Exception {
                    for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
                        if (line.startsWith("VmRSS:")) return Long.parseLong(line.replaceAll("[^0-9]", "")) << 10;
                    }
                    throw new AssertionError("no VmRSS");
                }
                static void churn(Provider p, long millis, AtomicLong objects) throws Exception {
                    long end = System.nanoTime() + millis * 1_000_000;
                    Thread[] threads = new Thread[12];
                    for (int t = 0; t < threads.length; t++) {
                        long seed = t;
                        threads[t] = new Thread(() -> {
                            try {
                                Random rng = new Random(seed);
                                byte[] own = new byte[64];
                                rng.nextBytes(own);
                                byte[] message = new byte[40];
                                SecretKey key = new SecretKeySpec(new byte[32], "GOST28147");
                                IvParameterSpec iv = new IvParameterSpec(new byte[8]);
                                for (int i = 0; System.nanoTime() < end; i++) {
                                    byte[] table = own.clone();
                                    if (i % 16 == 0) rng.nextBytes(table);
                                    Cipher c = Cipher.getInstance("GOST28147/GOFB/NoPadding", p);
                                    c.init(Cipher.ENCRYPT_MODE, key, new GOST28147ParameterSpec(table, new byte[8]));
                                    c.doFinal(message);
                                    MessageDigest.getInstance("GOST3411", p).digest(message);
                                    Mac m = Mac.getInstance("GOST28147MAC", p);
                                    m.init(key, iv);
                                    m.doFinal(message);
                                    objects.addAndGet(3);
                                }
                            } catch (Exception e) {
                                throw new RuntimeException(e);
                            }
                        });
                        threads[t].start();
                    }
                    for (Thread t : threads) t.join();
                }
                public static void main(String[] args) throws Exception {
                    Provider p = new com.nuvaro.security.gost.provider.SultraProvider();
                    Method reserved = Class.forName("com.nuvaro.security.gost.provider.NativeContext")
                            .getDeclaredMethod("reservedBytes");
                    reserved.setAccessible(true);
                    AtomicLong peak = new AtomicLong();
                    Thread watch = new Thread(() -> {
                        try {
                            for (;;) {
                                peak.accumulateAndGet((long) reserved.invoke(null), Math::max);
                                Thread.sleep(5);
                            }
                        } catch (Exception e) {
                            // the end of the run
                        }
                    });
                    watch.setDaemon(true);
                    watch.start();
                    AtomicLong objects = new AtomicLong();
                    churn(p, 1000, objects);
                    long before = rss();
                    churn(p, 3000, objects);
                    System.out.println("grown " + (rss() - before));
                    System.out.println("peak " + peak.get());
                    System.out.println("objects " + objects.get());
                }
            }
            """;

    @Test
    void twelveThreadsChurningTablesDigestsAndMacs(@TempDir Path dir) throws Exception {
        FreshJvm.Run run = FreshJvm.run(dir, "Churn", CHURN, FreshJvm.apiJar(), "-Xmx256m", "-Xms256m",
                "-XX:+AlwaysPreTouch");
        String grown = run.line("grown");
        assertNotNull(grown, run.lines().toString());
        long objects = Long.parseLong(run.line("objects"));
        long peak = Long.parseLong(run.line("peak"));
        long bytes = Long.parseLong(grown);
        assertTrue(objects > 100_000, "only " + objects + " objects: the churn did not run");
        // The budget is 64 MiB; above it allocation waits for the collector, so the
        // held bytes stay within a small multiple of it.
        assertTrue(peak < 4 * NativeContext.BUDGET, "native bytes held peaked at " + (peak >> 20) + " MiB");
        assertTrue(bytes < 256L << 20, "resident memory grew by " + (bytes >> 20) + " MiB over " + objects + " objects");
    }
}
