package com.nuvaro.security.gost.provider;

import static org.junit.jupiter.api.Assertions.*;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.security.Provider;
import java.util.HexFormat;
import java.util.List;
import java.util.Random;
import org.bouncycastle.jce.provider.BouncyCastleProvider;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

/** GOST R 34.11-2012 (Streebog) through the provider: RFC 6986, BouncyCastle, OpenSSL's GOST engine. */
class GOST3411_2012DigestTest {

    private static final Provider SULTRA = new SultraProvider();
    private static final Provider BC = new BouncyCastleProvider();
    private static final HexFormat HEX = HexFormat.of();

    private static String name(int bits) {
        return "GOST3411-2012-" + bits;
    }

    private static byte[] reversed(String hex) {
        byte[] b = HEX.parseHex(hex);
        for (int i = 0, j = b.length - 1; i < j; i++, j--) {
            byte t = b[i];
            b[i] = b[j];
            b[j] = t;
        }
        return b;
    }

    /**
     * RFC 6986's examples as the RFC prints them (big numbers, most
     * significant byte first); message and digest bytes are these reversed.
     * M1 is the ASCII string "0123...012" of 63 bytes.
     */
    @ParameterizedTest
    @CsvSource({
        "323130393837363534333231303938373635343332313039383736353433323130393837363534333231303938373635343332313039383736353433323130, 512,"
            + " 486f64c1917879417fef082b3381a4e211c324f074654c38823a7b76f830ad00fa1fbae42b1285c0352f227524bc9ab16254288dd6863dccd5b9f54a1ad0541b",
        "323130393837363534333231303938373635343332313039383736353433323130393837363534333231303938373635343332313039383736353433323130, 256,"
            + " 00557be5e584fd52a449b16b0251d05d27f94ab76cbaa6da890b59d8ef1e159d",
        "fbe2e5f0eee3c820fbeafaebef20fffbf0e1e0f0f520e0ed20e8ece0ebe5f0f2f120fff0eeec20f120faf2fee5e2202ce8f6f3ede220e8e6eee1e8f0f2d1202ce8f0f2e5e220e5d1, 512,"
            + " 28fbc9bada033b1460642bdcddb90c3fb3e56c497ccd0f62b8a2ad4935e85f037613966de4ee00531ae60f3b5a47f8dae06915d5f2f194996fcabf2622e6881e",
        "fbe2e5f0eee3c820fbeafaebef20fffbf0e1e0f0f520e0ed20e8ece0ebe5f0f2f120fff0eeec20f120faf2fee5e2202ce8f6f3ede220e8e6eee1e8f0f2d1202ce8f0f2e5e220e5d1, 256,"
            + " 508f7e553c06501d749a66fc28c6cac0b005746d97537fa85d9e40904efed29d",
    })
    void rfc6986ExamplesThroughEveryCallPattern(String message, int bits, String digest) throws Exception {
        byte[] m = reversed(message);
        byte[] expected = reversed(digest);
        if (message.startsWith("3231")) {
            assertArrayEquals("012345678901234567890123456789012345678901234567890123456789012"
                    .getBytes(StandardCharsets.US_ASCII), m);
        }
        MessageDigest md = MessageDigest.getInstance(name(bits), SULTRA);
        assertEquals(bits / 8, md.getDigestLength());
        assertArrayEquals(expected, md.digest(m), "one call");

        for (byte b : m) md.update(b);
        assertArrayEquals(expected, md.digest(), "byte at a time");

        Random random = new Random(bits + m.length);
        for (int round = 0; round < 20; round++) {
            for (int done = 0; done < m.length; ) {
                int n = Math.min(m.length - done, random.nextInt(m.length + 1));
                md.update(m, done, n);
                done += n;
            }
            assertArrayEquals(expected, md.digest(), "random splits");
        }

        int half = random.nextInt(m.length + 1);
        md.update(m, 0, half);
        MessageDigest copy = (MessageDigest) md.clone();
        copy.update(m, half, m.length - half);
        md.update(new byte[] {1, 2, 3});
        assertArrayEquals(expected, copy.digest(), "clone in the middle");
        md.reset();
        md.update(m, 0, half);
        md.update(m, half, m.length - half);
        assertArrayEquals(expected, md.digest(), "source after the clone and reset");
    }

    @ParameterizedTest
    @ValueSource(ints = {256, 512})
    void matchesBouncyCastleOnEveryLengthTo300AndRandomLengthsTo1MiB(int bits) throws Exception {
        MessageDigest ours = MessageDigest.getInstance(name(bits), SULTRA);
        MessageDigest theirs = MessageDigest.getInstance(name(bits), BC);
        Random random = new Random(bits);
        byte[] data = new byte[1 << 20];
        random.nextBytes(data);
        for (int n = 0; n <= 300; n++) {
            int off = random.nextInt(64);
            ours.update(data, off, n);
            theirs.update(data, off, n);
            assertArrayEquals(theirs.digest(), ours.digest(), "length " + n);
        }
        int[] lengths = {1 << 20, (1 << 20) - 1, random.nextInt(1 << 20), random.nextInt(1 << 20), 65536 + 63};
        for (int n : lengths) {
            int done = 0;
            while (done < n) {
                int piece = Math.min(n - done, random.nextInt(100_000));
                ours.update(data, done, piece);
                done += piece;
            }
            theirs.update(data, 0, n);
            assertArrayEquals(theirs.digest(), ours.digest(), "length " + n);
        }
    }

    @ParameterizedTest
    @ValueSource(ints = {256, 512})
    void byteBuffersDirectHeapAndReadOnly(int bits) throws Exception {
        byte[] data = new byte[5000];
        new Random(7).nextBytes(data);
        byte[] expected = MessageDigest.getInstance(name(bits), BC).digest(java.util.Arrays.copyOfRange(data, 100, 4100));
        MessageDigest md = MessageDigest.getInstance(name(bits), SULTRA);
        ByteBuffer direct = ByteBuffer.allocateDirect(data.length).put(data);
        List<ByteBuffer> buffers = List.of(direct, ByteBuffer.wrap(data), ByteBuffer.wrap(data).asReadOnlyBuffer());
        for (ByteBuffer b : buffers) {
            b.limit(4100).position(100);
            md.update(b);
            assertEquals(4100, b.position());
            assertArrayEquals(expected, md.digest(), b.toString());
        }
    }

    /** NAMES.md: BouncyCastle's name and aliases, and ours (STREEBOG256/512), all giving the same digest. */
    @ParameterizedTest
    @CsvSource({
        "256, GOST3411-2012-256, GOST-3411-2012-256, GOST-2012-256, 1.2.643.7.1.1.2.2, STREEBOG256",
        "512, GOST3411-2012-512, GOST-3411-2012-512, GOST-2012-512, 1.2.643.7.1.1.2.3, STREEBOG512",
    })
    void namesAndAliasesAsBouncyCastles(int bits, String n0, String n1, String n2, String oid, String ours)
            throws Exception {
        byte[] message = "names".getBytes(StandardCharsets.US_ASCII);
        byte[] expected = MessageDigest.getInstance(n0, BC).digest(message);
        for (String n : List.of(n0, n1, n2, oid)) {
            assertNotNull(BC.getService("MessageDigest", n), "BouncyCastle has " + n);
            assertEquals(n0, SULTRA.getService("MessageDigest", n).getAlgorithm(), n);
            assertArrayEquals(expected, MessageDigest.getInstance(n, SULTRA).digest(message), n);
        }
        assertNull(BC.getService("MessageDigest", ours));
        assertArrayEquals(expected, MessageDigest.getInstance(ours, SULTRA).digest(message), ours);
        assertEquals(bits / 8, expected.length);
    }

    @Test
    void agreesWithOpenSslDgstOnAFile(@TempDir Path dir) throws Exception {
        boolean present;
        try {
            present = GOST3410OpenSslTest.openssl(dir, "engine", "gost").exit() == 0;
        } catch (Exception e) {
            present = false;
        }
        assumeTrue(present, "OpenSSL's GOST engine is not installed");
        byte[] data = new byte[100_003];
        new Random(11).nextBytes(data);
        Files.write(dir.resolve("data.bin"), data);
        for (int bits : new int[] {256, 512}) {
            GOST3410OpenSslTest.Result r =
                    GOST3410OpenSslTest.openssl(dir, "dgst", "-engine", "gost", "-md_gost12_" + bits, "data.bin");
            assertEquals(0, r.exit(), r.output());
            String line = r.output().lines().filter(l -> l.contains("(data.bin)= ")).findFirst().orElseThrow();
            String hex = line.substring(line.indexOf("= ") + 2).trim();
            assertEquals(hex, HEX.formatHex(MessageDigest.getInstance(name(bits), SULTRA).digest(data)), "md_gost12_" + bits);
        }
    }
}
