package com.nuvaro.security.gost.tool;

import static com.nuvaro.security.gost.tool.Harness.*;
import static org.junit.jupiter.api.Assertions.*;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.FileOutputStream;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;
import org.junit.jupiter.api.io.TempDir;

/**
 * What the tool's outputs may be: --force replaces regular files only,
 * FIFOs and character devices are written through and never replaced, a
 * symbolic link is refused for every output. Devices are only ever touched
 * where a wrong replacement could not hurt: nodes made in the scratch
 * directory, and /dev/full and /dev/null without --force.
 */
@Timeout(120)
class OutputTest {

    private static final int S_IFMT = 0170000;
    private static final int S_IFIFO = 0010000;
    private static final int S_IFCHR = 0020000;

    @TempDir
    static Path dir;
    private static String key;
    private static String pub;
    private static String message;

    @BeforeAll
    static void keys() throws Exception {
        assumeKeys();
        key = dir.resolve("key.pem").toString();
        pub = dir.resolve("pub.pem").toString();
        message = Files.writeString(dir.resolve("message"), "abc").toString();
        ok("genkey", "--curve", "A", "--out", key);
        ok("pubkey", "--in", key, "--out", pub);
    }

    /** The commands that write a file, secret (genkey) and not, with {@code out} as their output. */
    private static List<String[]> writers(String out, boolean force) {
        List<String[]> commands = new ArrayList<>();
        commands.add(new String[] {"genkey", "--curve", "B", "--out", out});
        commands.add(new String[] {"pubkey", "--in", key, "--out", out});
        commands.add(new String[] {"sign", "--key", key, "--out", out, message});
        if (force) commands.replaceAll(c -> Stream.concat(Stream.of(c), Stream.of("--force")).toArray(String[]::new));
        return commands;
    }

    private static int type(Path path) throws Exception {
        return (Integer) Files.getAttribute(path, "unix:mode", LinkOption.NOFOLLOW_LINKS) & S_IFMT;
    }

    private static List<String> names() throws Exception {
        try (Stream<Path> files = Files.list(dir)) {
            return files.map(p -> p.getFileName().toString()).sorted().toList();
        }
    }

    private static void mkfifo(Path path) throws Exception {
        Files.deleteIfExists(path);
        Child made = Harness.exec(dir, List.of("mkfifo", path.toString()));
        assertEquals(0, made.exit(), made.err());
    }

    @Test
    void aFifoIsWrittenThroughWithOrWithoutForceAndStaysAFifo() throws Exception {
        Path fifo = dir.resolve("fifo");
        mkfifo(fifo);
        for (boolean force : new boolean[] {false, true}) {
            for (String[] command : writers(fifo.toString(), force)) {
                List<String> before = names();
                String what = String.join(" ", command);
                CompletableFuture<byte[]> reader = CompletableFuture.supplyAsync(() -> {
                    try (InputStream in = Files.newInputStream(fifo)) {
                        return in.readAllBytes();
                    } catch (Exception e) {
                        throw new RuntimeException(e);
                    }
                });
                Result r = run(command);
                byte[] read;
                try {
                    read = reader.get(10, TimeUnit.SECONDS);
                } catch (java.util.concurrent.TimeoutException e) {
                    // The tool never opened the FIFO: open it here so that the reader ends.
                    new FileOutputStream(fifo.toFile()).close();
                    read = reader.get(10, TimeUnit.SECONDS);
                }
                assertEquals(0, r.exit(), what + ": " + r.stderr());
                String text = new String(read, StandardCharsets.US_ASCII);
                switch (command[0]) {
                    case "genkey" -> assertTrue(text.startsWith("-----BEGIN PRIVATE KEY-----\n"), what + ": " + text);
                    case "pubkey" -> assertEquals(Files.readString(Path.of(pub)), text, what);
                    default -> assertEquals(64, read.length, what);
                }
                assertEquals(S_IFIFO, type(fifo), what + ": still a FIFO");
                assertEquals(before, names(), what + ": no file made beside it");
            }
        }
    }

    @Test
    void aSymbolicLinkIsRefusedForEveryOutputAndLeftAsItWas() throws Exception {
        Path target = Files.writeString(dir.resolve("target"), "keep me");
        Path fifo = dir.resolve("link-fifo");
        mkfifo(fifo);
        Path[] targets = {target, dir.resolve("absent"), fifo, Path.of("/dev/null"), Path.of("/dev/stdout")};
        for (Path to : targets) {
            Path link = dir.resolve("link");
            Files.deleteIfExists(link);
            Files.createSymbolicLink(link, to);
            for (boolean force : new boolean[] {false, true}) {
                for (String[] command : writers(link.toString(), force)) {
                    String what = String.join(" ", command) + " (-> " + to + ")";
                    try {
                        run(command).assertError("is a symbolic link");
                    } catch (AssertionError e) {
                        throw new AssertionError(what + ": " + e.getMessage(), e);
                    }
                    assertTrue(Files.isSymbolicLink(link), what);
                    assertEquals(to, Files.readSymbolicLink(link), what);
                }
            }
        }
        assertEquals("keep me", Files.readString(target));
        assertFalse(Files.exists(dir.resolve("absent"), LinkOption.NOFOLLOW_LINKS), "a dangling link's target is not created");
        assertEquals(S_IFIFO, type(fifo));
    }

    /** Device nodes of our own (root only): a wrong --force would replace the copy, never the system's. */
    @Test
    void aCharacterDeviceIsWrittenThroughAndNeverReplacedEvenWithForce() throws Exception {
        Path full = dir.resolve("full"), zero = dir.resolve("null");
        boolean made = Harness.exec(dir, List.of("mknod", full.toString(), "c", "1", "7")).exit() == 0
                && Harness.exec(dir, List.of("mknod", zero.toString(), "c", "1", "3")).exit() == 0;
        assumeTrue(made, "mknod needs root");
        boolean usable;
        try {
            new FileOutputStream(zero.toFile(), true).close();
            usable = true;
        } catch (java.io.IOException e) {
            usable = false;   // a file system mounted nodev: opening is refused, which is no replacement either
        }
        for (String[] command : writers(full.toString(), true)) {
            Result r = run(command);
            if (usable) r.assertError("No space left on device");
            assertEquals(S_IFCHR, type(full), String.join(" ", command));
            assertEquals(7, rdev(full) & 0xff, "the same device");
        }
        for (String[] command : writers(zero.toString(), true)) {
            Result r = run(command);
            if (usable) assertEquals(0, r.exit(), String.join(" ", command) + ": " + r.stderr());
            assertEquals(S_IFCHR, type(zero), String.join(" ", command));
        }
    }

    static boolean isDevice(String name) {
        try {
            return type(Path.of(name)) == S_IFCHR;
        } catch (Exception e) {
            return false;
        }
    }

    private static long rdev(Path path) throws Exception {
        return ((Number) Files.getAttribute(path, "unix:rdev", LinkOption.NOFOLLOW_LINKS)).longValue();
    }

    /** The system's own devices, named without --force (so a wrong write could never replace them). */
    @Test
    void theSystemsFullAndNullDevicesWithoutForce() throws Exception {
        // Where they are missing, a write would create a regular file in /dev.
        assumeTrue(isDevice("/dev/full") && isDevice("/dev/null"), "no /dev/full or /dev/null here");
        for (String[] command : writers("/dev/full", false)) {
            try {
                run(command).assertError("/dev/full: No space left on device");
            } catch (AssertionError e) {
                throw new AssertionError(String.join(" ", command) + ": " + e.getMessage(), e);
            }
        }
        for (String[] command : writers("/dev/null", false)) {
            Result r = run(command);
            assertEquals(0, r.exit(), String.join(" ", command) + ": " + r.stderr());
        }
        assertEquals(S_IFCHR, type(Path.of("/dev/full")));
        assertEquals(S_IFCHR, type(Path.of("/dev/null")));
    }

    @Test
    void forceReplacesARegularFileAtomicallyAndLeavesNothingBeside() throws Exception {
        Path out = dir.resolve("replaced");
        Path other = dir.resolve("hard-link");
        for (String[] command : writers(out.toString(), true)) {
            Files.deleteIfExists(other);
            Files.writeString(out, "old");
            Files.createLink(other, out);
            List<String> before = names();
            ok(command);
            assertEquals(before, names(), String.join(" ", command) + ": no temporary file left");
            assertNotEquals("old", Files.readString(out, StandardCharsets.ISO_8859_1));
            assertEquals("old", Files.readString(other), "a new file, not the old one rewritten");
        }
        // A refused replacement leaves the file as it was.
        Files.writeString(out, "old");
        for (String[] command : writers(out.toString(), false)) {
            run(command).assertError("exists; use --force");
            assertEquals("old", Files.readString(out));
        }
    }

    @Test
    void otherKindsOfFileAreRefused() throws Exception {
        Path socket = dir.resolve("socket");
        try (java.nio.channels.ServerSocketChannel server =
                java.nio.channels.ServerSocketChannel.open(java.net.StandardProtocolFamily.UNIX)) {
            server.bind(java.net.UnixDomainSocketAddress.of(socket));
            for (boolean force : new boolean[] {false, true}) {
                for (String[] command : writers(socket.toString(), force)) {
                    run(command).assertError("not a regular file, FIFO or character device");
                }
            }
        } finally {
            Files.deleteIfExists(socket);
        }
    }
}
