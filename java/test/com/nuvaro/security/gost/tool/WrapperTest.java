package com.nuvaro.security.gost.tool;

import static com.nuvaro.security.gost.tool.Harness.*;
import static org.junit.jupiter.api.Assertions.*;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.RandomAccessFile;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** scripts/kelvadsultra and the jar's Main-Class, run as a user runs them, with a small heap. */
class WrapperTest {

    @TempDir
    static Path root;
    private static Path wrapper;
    private static Path tmp;

    @BeforeAll
    static void install() throws Exception {
        String jar = System.getProperty("kelvadsultra.jar");
        assertNotNull(jar, "the test command passes -Dkelvadsultra.jar");
        Path source = sourceTree(Path.of(jar).toAbsolutePath());
        assumeTrue(source != null, "no CMakeCache.txt beside the jar's build to find scripts/kelvadsultra");
        // The wrapper finds the jar relative to itself: give it a tree of its own.
        wrapper = Files.copy(source.resolve("scripts/kelvadsultra"), Files.createDirectories(root.resolve("scripts"))
                .resolve("kelvadsultra"), StandardCopyOption.COPY_ATTRIBUTES);
        Files.copy(Path.of(jar), Files.createDirectories(root.resolve("build/java")).resolve("kelvadsultra.jar"));
        tmp = Files.createDirectories(root.resolve("tmp"));
    }

    /** The source directory of the build holding {@code jar} (build/java/kelvadsultra.jar). */
    private static Path sourceTree(Path jar) throws Exception {
        Path cache = jar.getParent().getParent().resolve("CMakeCache.txt");
        if (!Files.exists(cache)) return null;
        try (Stream<String> lines = Files.lines(cache)) {
            return lines.filter(l -> l.startsWith("CMAKE_HOME_DIRECTORY:")).map(l -> Path.of(l.substring(l.indexOf('=') + 1)))
                    .findFirst().orElse(null);
        }
    }

    private static Child tool(String... args) throws Exception {
        List<String> command = new ArrayList<>(List.of(wrapper.toString()));
        command.addAll(List.of(args));
        ProcessBuilder builder = new ProcessBuilder(command).directory(root.toFile());
        Map<String, String> env = builder.environment();
        env.remove("KELVADSULTRA_JAR");
        env.put("JAVA_HOME", System.getProperty("java.home"));
        env.put("JAVA_OPTS", "-Xmx16m -Xcheck:jni -Djava.io.tmpdir=" + tmp);
        Path out = root.resolve(".out"), err = root.resolve(".err");
        java.lang.Process p = builder.redirectOutput(out.toFile()).redirectError(err.toFile()).start();
        p.getOutputStream().close();
        assertTrue(p.waitFor(120, TimeUnit.SECONDS), "the tool did not finish");
        String stderr = Files.readString(err);
        assertFalse(stderr.contains("WARNING in native method") || stderr.contains("FATAL ERROR"), stderr);
        try (Stream<Path> left = Files.list(tmp)) {
            assertEquals(List.of(), left.toList(), "files left in java.io.tmpdir");
        }
        return new Child(p.exitValue(), Files.readString(out), stderr);
    }

    @Test
    void streamsAFileMuchLargerThanTheHeap() throws Exception {
        Path zeros = root.resolve("zeros");
        try (RandomAccessFile f = new RandomAccessFile(zeros.toFile(), "rw")) {
            f.setLength(256L << 20);   // sparse: 256 MiB against a 16 MiB heap
        }
        Child p = tool("dgst", zeros.toString());
        assertEquals(0, p.exit(), p.err());
        // openssl dgst -engine gost -md_gost94 of 256 MiB of zeros
        assertEquals("210febe8c28ec4216d7c3f7ef01547f7eacf7da567195731b87b7db13e737765  " + zeros + "\n", p.out());
        assertEquals("", p.err(), "no progress when standard error is not a terminal");
    }

    @Test
    void exitStatusesReachTheShell() throws Exception {
        Child bad = tool("genkey", "--curve", "Z");
        assertEquals(2, bad.exit());
        assertEquals("", bad.out());
        assertTrue(bad.err().startsWith("kelvadsultra: ") && bad.err().indexOf('\n') == bad.err().length() - 1, bad.err());

        if (!providerHasKeys()) return;
        Path message = Files.writeString(root.resolve("message"), "through the wrapper");
        Path other = Files.writeString(root.resolve("other"), "through the wrapper.");
        String key = root.resolve("w-key.pem").toString(), pub = root.resolve("w-pub.pem").toString();
        String sig = root.resolve("w.sig").toString();
        assertEquals(0, tool("genkey", "--curve", "C", "--out", key).exit());
        assertEquals(0, tool("pubkey", "--in", key, "--out", pub).exit());
        assertEquals(0, tool("sign", "--key", key, "--out", sig, message.toString()).exit());
        assertEquals(new Child(0, "Verified OK\n", ""), tool("verify", "--pub", pub, "--sig", sig, message.toString()));
        assertEquals(new Child(1, "Verification failure\n", ""), tool("verify", "--pub", pub, "--sig", sig, other.toString()));
    }

    @Test
    void saysSoWhenThereIsNoJar() throws Exception {
        Path lonely = Files.copy(wrapper, Files.createDirectories(root.resolve("empty/scripts")).resolve("kelvadsultra"),
                StandardCopyOption.COPY_ATTRIBUTES);
        ProcessBuilder builder = new ProcessBuilder(lonely.toString(), "--help");
        builder.environment().remove("KELVADSULTRA_JAR");
        java.lang.Process p = builder.redirectErrorStream(true).start();
        String output = new String(p.getInputStream().readAllBytes());
        assertTrue(p.waitFor(30, TimeUnit.SECONDS));
        assertEquals(2, p.exitValue());
        assertTrue(output.startsWith("kelvadsultra: no kelvadsultra.jar in ") && output.indexOf('\n') == output.length() - 1,
                output);
    }
}
