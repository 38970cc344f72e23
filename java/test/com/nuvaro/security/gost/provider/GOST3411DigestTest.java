package com.nuvaro.security.gost.provider;

import static org.junit.jupiter.api.Assertions.*;

import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.security.Provider;
import java.util.HexFormat;
import java.util.Random;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.bouncycastle.jce.provider.BouncyCastleProvider;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import org.junit.jupiter.api.io.TempDir;

class GOST3411DigestTest {

    private static final Provider SULTRA = new SultraProvider();
    private static final Provider BC = new BouncyCastleProvider();
    private static final HexFormat HEX = HexFormat.of();

    private static MessageDigest ours() throws Exception {
        return MessageDigest.getInstance("GOST3411", SULTRA);
    }

    private static byte[] bc(byte[] message) throws Exception {
        return MessageDigest.getInstance("GOST3411", BC).digest(message);
    }

    @Test
    void everyNameGivesTheSameDigest() throws Exception {
        byte[] abc = "abc".getBytes(StandardCharsets.US_ASCII);
        for (String name : new String[] {"GOST3411", "GOST", "GOST-3411", "1.2.643.2.2.9", "gost3411"}) {
            MessageDigest md = MessageDigest.getInstance(name, SULTRA);
            assertEquals(32, md.getDigestLength(), name);
            assertEquals(HEX.formatHex(bc(abc)), HEX.formatHex(md.digest(abc)), name);
        }
    }

    @Test
    void matchesBouncyCastleOnRandomMessagesSplitsAndOffsets() throws Exception {
        long seed = 0x3411_0DAL;
        Random rnd = new Random(seed);
        MessageDigest md = ours();
        for (int round = 0; round < 300; round++) {
            int n = 1 + (round < 200 ? rnd.nextInt(200) : rnd.nextInt(20_000));
            byte[] message = new byte[n];
            rnd.nextBytes(message);
            String expected = HEX.formatHex(bc(message));
            String where = "seed " + seed + ", round " + round + ", length " + n;

            assertEquals(expected, HEX.formatHex(md.digest(message)), where);

            // The same message in random pieces, single bytes among them, framed in a larger array.
            int lead = rnd.nextInt(16);
            byte[] framed = new byte[lead + n + rnd.nextInt(16)];
            rnd.nextBytes(framed);
            System.arraycopy(message, 0, framed, lead, n);
            for (int at = 0; at < n; ) {
                int take = Math.min(n - at, rnd.nextInt(3) == 0 ? 1 : rnd.nextInt(100));
                if (take == 1) md.update(framed[lead + at]);
                else md.update(framed, lead + at, take);
                at += take;
            }
            assertEquals(expected, HEX.formatHex(md.digest()), where + ", split");
        }
    }

    @Test
    void byteBuffersHeapDirectReadOnlyAndSliced() throws Exception {
        Random rnd = new Random(11);
        byte[] message = new byte[3 * 8192 + 77];  // more than one chunk of a direct buffer
        rnd.nextBytes(message);
        String expected = HEX.formatHex(bc(message));

        ByteBuffer heap = ByteBuffer.allocate(message.length + 20);
        heap.position(5);
        heap.put(message);
        ByteBuffer direct = ByteBuffer.allocateDirect(message.length + 20);
        direct.position(9);
        direct.put(message);
        ByteBuffer[] buffers = {
            heap.flip().position(5).slice(),
            heap.duplicate().position(5).asReadOnlyBuffer(),
            direct.flip().position(9),
            ByteBuffer.wrap(new byte[message.length + 3], 3, message.length).put(message).flip().position(3),
        };
        MessageDigest md = ours();
        for (int i = 0; i < buffers.length; i++) {
            ByteBuffer b = buffers[i];
            int limit = b.limit();
            md.update(b);
            assertEquals(limit, b.position(), "buffer " + i + " consumed");
            assertEquals(expected, HEX.formatHex(md.digest()), "buffer " + i);
        }
    }

    @Test
    void cloneMidStreamIsIndependentOfItsSource() throws Exception {
        Random rnd = new Random(5);
        for (int split : new int[] {0, 1, 31, 32, 33, 100}) {
            byte[] head = new byte[split];
            byte[] tailA = new byte[1 + rnd.nextInt(70)];
            byte[] tailB = new byte[1 + rnd.nextInt(70)];
            rnd.nextBytes(head);
            rnd.nextBytes(tailA);
            rnd.nextBytes(tailB);
            MessageDigest md = ours();
            md.update(head);
            MessageDigest copy = (MessageDigest) md.clone();
            md.update(tailA);
            copy.update(tailB);
            assertEquals(HEX.formatHex(bc(concat(head, tailB))), HEX.formatHex(copy.digest()), "clone at " + split);
            assertEquals(HEX.formatHex(bc(concat(head, tailA))), HEX.formatHex(md.digest()), "source at " + split);
            // Both were reset by digest() and are usable again.
            assertEquals(HEX.formatHex(bc(tailA)), HEX.formatHex(copy.digest(tailA)));
        }
    }

    @Test
    void resetDiscardsTheMessageSoFar() throws Exception {
        MessageDigest md = ours();
        byte[] abc = "abc".getBytes(StandardCharsets.US_ASCII);
        md.update(new byte[1000]);
        md.reset();
        assertEquals(HEX.formatHex(bc(abc)), HEX.formatHex(md.digest(abc)));
        md.update(new byte[5]);
        byte[] out = new byte[40];
        assertEquals(32, md.digest(out, 8, 32));
        assertEquals(HEX.formatHex(bc(new byte[5])), HEX.formatHex(out, 8, 40));
        assertThrows(java.security.DigestException.class, () -> md.digest(new byte[31], 0, 31));
    }

    @Test
    void knownDigestsOfOpenSslMdGost94() throws Exception {
        // Both printed by `openssl dgst -engine gost -md_gost94`. The empty
        // message takes three compressions, ours and OpenSSL's; BouncyCastle
        // skips the final compression of the all-zero block.
        assertEquals("3f25bc1fbbce27ca10fb1958f319473ae7e17482c3b53ecf47a7e2de8aabe4c8",
                HEX.formatHex(ours().digest()));
        assertEquals("981e5f3ca30c841487830f84fb433e13ac1101569b9c13584ac483234cd656c0",
                HEX.formatHex(bc(new byte[0])));
        byte[] abc = "abc".getBytes(StandardCharsets.US_ASCII);
        assertEquals("b285056dbf18d7392d7677369524dd14747459ed8143997e163b2986f92fd42c",
                HEX.formatHex(ours().digest(abc)));
    }

    @Test
    void digestsOnManyThreadsAtOnce() throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(4);
        try {
            Future<?>[] jobs = new Future<?>[8];
            for (int t = 0; t < jobs.length; t++) {
                long seed = t;
                jobs[t] = pool.submit(() -> {
                    Random rnd = new Random(seed);
                    MessageDigest md = ours();
                    for (int i = 0; i < 200; i++) {
                        byte[] m = new byte[1 + rnd.nextInt(300)];
                        rnd.nextBytes(m);
                        assertArrayEquals(bc(m), md.digest(m), "thread seed " + seed + ", message " + i);
                    }
                    return null;
                });
            }
            for (Future<?> job : jobs) job.get();
        } finally {
            pool.shutdownNow();
        }
    }

    /** The child: resident memory after a warm-up and after a million digest objects dropped unclosed. */
    private static final String CHURN = """
            import java.nio.file.*;
            import java.security.*;
            public class Churn {
                static long rss() throws Exception {
                    for (int i = 0; i < 3; i++) {
                        System.gc();
                        Thread.sleep(50);  // the release thread frees what the collection found
                    }
                    for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
                        if (line.startsWith("VmRSS:")) return Long.parseLong(line.replaceAll("[^0-9]", "")) << 10;
                    }
                    throw new AssertionError("no VmRSS");
                }
                static long churn(Provider p, String kind, int count) throws Exception {
                    byte[] message = new byte[40];
                    javax.crypto.SecretKey key = new javax.crypto.spec.SecretKeySpec(new byte[32], "GOST28147");
                    long sink = 0;
                    for (int i = 0; i < count; i++) {
                        switch (kind) {
                            case "digest" -> sink += MessageDigest.getInstance("GOST3411", p).digest(message)[0];
                            case "cipher" -> {
                                javax.crypto.Cipher c = javax.crypto.Cipher.getInstance("GOST28147/ECB/NoPadding", p);
                                c.init(javax.crypto.Cipher.ENCRYPT_MODE, key);
                                sink += c.doFinal(message)[0];
                            }
                            default -> {
                                javax.crypto.Mac m = javax.crypto.Mac.getInstance("GOST28147MAC", p);
                                m.init(key);
                                sink += m.doFinal(message)[0];
                            }
                        }
                    }
                    return sink;
                }
                public static void main(String[] args) throws Exception {
                    Provider p = new com.nuvaro.security.gost.provider.SultraProvider();
                    String kind = System.getProperty("churn.kind");
                    churn(p, kind, 100_000);
                    long before = rss();
                    churn(p, kind, 1_000_000);
                    System.out.println("grown " + (rss() - before));
                }
            }
            """;

    @ParameterizedTest
    @ValueSource(strings = {"digest", "cipher", "mac"})
    void aMillionShortLivedObjectsDoNotGrowNativeMemory(String kind, @TempDir Path dir) throws Exception {
        // A small heap and native budget of its own: collections come often, so
        // the measure is native memory, not the heap or the contexts the budget
        // lets wait for a collection; a leak of a million contexts is > 100 MiB.
        // The heap is committed and touched from the start, so that its own
        // growth is not counted.
        FreshJvm.Run run = FreshJvm.run(dir, "Churn", CHURN, FreshJvm.apiJar(), "-Xmx64m", "-Xms64m", "-XX:+AlwaysPreTouch",
                "-Dkelvadsultra.nativeBudget=" + (8 << 20), "-Dchurn.kind=" + kind);
        String grown = run.line("grown");
        assertNotNull(grown, run.lines().toString());
        long bytes = Long.parseLong(grown);
        assertTrue(bytes < 48L << 20, "resident memory grew by " + (bytes >> 20) + " MiB over a million " + kind + " objects");
    }

    private static byte[] concat(byte[] a, byte[] b) {
        byte[] out = new byte[a.length + b.length];
        System.arraycopy(a, 0, out, 0, a.length);
        System.arraycopy(b, 0, out, a.length, b.length);
        return out;
    }
}
