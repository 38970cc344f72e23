package com.nuvaro.security.gost.provider;

import static org.junit.jupiter.api.Assertions.*;

import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * One {@code Signature} object hammered by two threads at once, pair by pair
 * (verify and initVerify, update and sign, update and verify), and one key
 * signing on several threads while another destroys it. JCA objects are not
 * thread-safe, so exceptions are fine; the virtual machine must survive,
 * every result must be a valid one, no native status may surface, and the
 * object must work normally once re-initialised. Then 12 threads make and
 * drop key pairs and verifiers, and the native bytes held stay bounded. Run
 * in a fresh virtual machine, so that a crash fails this test rather than
 * the whole run.
 */
class GOST3410RaceTest {

    @TempDir
    Path dir;

    static final String CHILD = """
            import java.security.*;
            import java.security.spec.ECGenParameterSpec;
            import java.util.*;
            import java.util.concurrent.*;
            import java.util.concurrent.atomic.*;
            import javax.security.auth.Destroyable;

            public class Race {
                static final Provider P = new com.nuvaro.security.gost.provider.SultraProvider();
                static final String SIG = "GOST3411withECGOST3410";
                static final Map<String, AtomicLong> SEEN = new ConcurrentSkipListMap<>();
                static final byte[] MESSAGE = "a message signed while threads race".getBytes();

                interface Step { void run(int i) throws Exception; }

                static void count(String what) {
                    SEEN.computeIfAbsent(what, k -> new AtomicLong()).incrementAndGet();
                }

                /** Runs each step in a loop on a thread of its own for {@code millis}. */
                static void race(String name, long millis, Step... steps) throws Exception {
                    AtomicBoolean stop = new AtomicBoolean();
                    ExecutorService pool = Executors.newFixedThreadPool(steps.length);
                    List<Future<?>> running = new ArrayList<>();
                    for (Step step : steps) {
                        running.add(pool.submit(() -> {
                            for (int i = 0; !stop.get(); i++) {
                                try {
                                    step.run(i);
                                    count(name + " ok");
                                } catch (IllegalStateException | SignatureException | InvalidKeyException e) {
                                    count(name + " " + e.getClass().getSimpleName());
                                } catch (Throwable e) {
                                    System.out.println("unexpected " + name + " " + e);
                                    e.printStackTrace(System.out);
                                }
                            }
                            return null;
                        }));
                    }
                    Thread.sleep(millis);
                    stop.set(true);
                    for (Future<?> f : running) f.get();
                    pool.shutdown();
                }

                static void check(String name, boolean valid) {
                    if (!valid) System.out.println("invalid " + name);
                }

                static boolean verifies(PublicKey key, byte[] sig) throws Exception {
                    Signature v = Signature.getInstance(SIG, P);
                    v.initVerify(key);
                    v.update(MESSAGE);
                    return v.verify(sig);
                }

                public static void main(String[] args) throws Exception {
                    long millis = Long.getLong("race.millis", 1000);
                    KeyPairGenerator g = KeyPairGenerator.getInstance("ECGOST3410", P);
                    g.initialize(new ECGenParameterSpec("GostR3410-2001-CryptoPro-A"));
                    KeyPair a = g.generateKeyPair();
                    KeyPair b = g.generateKeyPair();
                    Signature signer = Signature.getInstance(SIG, P);
                    signer.initSign(a.getPrivate());
                    signer.update(MESSAGE);
                    byte[] sig = signer.sign();

                    Signature v = Signature.getInstance(SIG, P);
                    v.initVerify(a.getPublic());
                    race("verify/initVerify", millis, i -> {
                        v.update(MESSAGE);
                        v.verify(sig);             // true or false: the key changes under it
                    }, i -> v.initVerify(i % 2 == 0 ? a.getPublic() : b.getPublic()));
                    v.initVerify(a.getPublic());
                    v.update(MESSAGE);
                    check("verify/initVerify afterwards", v.verify(sig));

                    Signature s = Signature.getInstance(SIG, P);
                    s.initSign(a.getPrivate());
                    race("update/sign", millis, i -> s.update(MESSAGE), i -> check("update/sign length", s.sign().length == 64));
                    s.initSign(a.getPrivate());
                    s.update(MESSAGE);
                    check("update/sign afterwards", verifies(a.getPublic(), s.sign()));

                    Signature u = Signature.getInstance(SIG, P);
                    u.initVerify(a.getPublic());
                    race("update/verify", millis, i -> u.update(MESSAGE), i -> u.verify(sig));
                    u.initVerify(a.getPublic());
                    u.update(MESSAGE);
                    check("update/verify afterwards", u.verify(sig));

                    // Several signers share one key; one thread destroys it part of the way through.
                    KeyPair c = g.generateKeyPair();
                    long start = System.nanoTime();
                    Step signs = i -> {
                        Signature t = Signature.getInstance(SIG, P);
                        t.initSign(c.getPrivate());
                        t.update(MESSAGE);
                        check("sign/destroy signature", verifies(c.getPublic(), t.sign()));
                    };
                    race("sign/destroy", millis, signs, signs, i -> {
                        if (System.nanoTime() - start > millis * 500_000L) ((Destroyable) c.getPrivate()).destroy();
                        Thread.sleep(1);
                    });
                    check("sign/destroy destroyed", ((Destroyable) c.getPrivate()).isDestroyed());

                    // Churn: key pairs and verifiers made and dropped on 12 threads; native bytes held stay bounded.
                    java.lang.reflect.Method reserved = Class.forName("com.nuvaro.security.gost.provider.NativeContext")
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
                    Step churn = i -> {
                        KeyPair k = g.generateKeyPair();
                        Signature w = Signature.getInstance(SIG, P);
                        w.initVerify(k.getPublic());
                        w.update(MESSAGE);
                        check("churn verify", !w.verify(sig));
                    };
                    Step[] churners = new Step[12];
                    Arrays.fill(churners, churn);
                    race("churn", millis, churners);
                    System.out.println("peak " + peak.get());

                    SEEN.forEach((k, n) -> System.out.println("count " + k + " " + n));
                    System.out.println("done");
                }
            }
            """;

    @Test
    void twoThreadsOnOneSignatureADestroyRacingSignersAndChurnLeaveTheJvmAliveAndMemoryBounded() throws Exception {
        FreshJvm.Run run = FreshJvm.run(dir, "Race", CHILD, FreshJvm.apiJar(), "-Drace.millis=1000");
        String output = String.join("\n", run.lines());
        assertEquals(0, run.exit(), output);
        assertTrue(run.lines().contains("done"), output);
        assertEquals(0, run.count("unexpected"), output);
        assertEquals(0, run.count("invalid"), output);
        for (String pair : new String[] {"verify/initVerify", "update/sign", "update/verify", "sign/destroy"}) {
            assertNotNull(run.line("count " + pair + " ok"), pair + " never completed a step\n" + output);
        }
        long churned = Long.parseLong(run.line("count churn ok"));
        long peak = Long.parseLong(run.line("peak"));
        assertTrue(churned > 10_000, "only " + churned + " key pairs and verifiers: the churn did not run");
        // Each step leaves two key-pair contexts behind; past the budget allocation waits for
        // the collector, so the native bytes held stay within a small multiple of it.
        assertTrue(peak < 4 * NativeContext.BUDGET, "native bytes held peaked at " + (peak >> 20) + " MiB");
    }
}
