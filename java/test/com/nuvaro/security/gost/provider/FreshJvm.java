package com.nuvaro.security.gost.provider;

import static org.junit.jupiter.api.Assertions.*;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;

/**
 * Runs a one-file Java program in a new virtual machine with only the given
 * class path (the source launcher compiles it in memory), under -Xcheck:jni
 * and with a private java.io.tmpdir that must be empty afterwards.
 */
final class FreshJvm {
    private FreshJvm() {}

    record Run(int exit, List<String> lines) {
        /** The rest of the first line starting with {@code prefix + " "}, or null. */
        String line(String prefix) {
            return lines.stream().filter(l -> l.startsWith(prefix + " ")).findFirst()
                    .map(l -> l.substring(prefix.length() + 1)).orElse(null);
        }

        long count(String prefix) {
            return lines.stream().filter(l -> l.startsWith(prefix + " ")).count();
        }
    }

    /** kelvadsultra.jar, as the test command passes it. */
    static String apiJar() {
        String jar = System.getProperty("kelvadsultra.jar");
        assertNotNull(jar, "the test command passes -Dkelvadsultra.jar");
        return jar;
    }

    static Run run(Path dir, String className, String source, String classPath, String... options)
            throws Exception {
        Path file = dir.resolve(className + ".java");
        Files.writeString(file, source);
        Path tmp = Files.createDirectories(dir.resolve("tmp"));
        List<String> command = new ArrayList<>(List.of(System.getProperty("kelvadsultra.java", "java"),
                "-Xcheck:jni", "-Djava.io.tmpdir=" + tmp, "-cp", classPath));
        command.addAll(List.of(options));
        command.add(file.toString());
        Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
        process.getOutputStream().close();
        String output = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(process.waitFor(120, TimeUnit.SECONDS), "child did not finish");
        assertFalse(output.contains("WARNING in native method") || output.contains("FATAL ERROR"), output);
        try (Stream<Path> left = Files.list(tmp)) {
            assertEquals(List.of(), left.toList(), "files left in java.io.tmpdir\n" + output);
        }
        return new Run(process.exitValue(), output.lines().toList());
    }
}
