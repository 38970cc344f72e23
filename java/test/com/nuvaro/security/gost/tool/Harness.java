package com.nuvaro.security.gost.tool;

import static org.junit.jupiter.api.Assertions.*;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.nuvaro.security.gost.provider.SultraProvider;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.security.KeyFactory;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.function.LongSupplier;

/** Runs the tool in-process with captured streams, and openssl's GOST engine in a child process. */
final class Harness {
    private Harness() {}

    record Result(int exit, byte[] stdout, String stderr) {
        String out() {
            return new String(stdout, StandardCharsets.UTF_8);
        }

        /** Exit 2 with one line on standard error, nothing on standard output and no trace of an exception. */
        void assertError(String expected) {
            assertEquals(2, exit, stderr);
            assertEquals("", out(), "standard output");
            assertTrue(stderr.startsWith("kelvadsultra: ") && stderr.endsWith("\n")
                    && stderr.indexOf('\n') == stderr.length() - 1, "one line: " + stderr);
            assertFalse(stderr.contains("Exception") || stderr.contains("\tat "), stderr);
            assertTrue(stderr.contains(expected), "expected '" + expected + "' in: " + stderr);
        }
    }

    static Result run(String... args) {
        return run(new byte[0], args);
    }

    static Result run(byte[] stdin, String... args) {
        return run(stdin, false, System::nanoTime, args);
    }

    static Result run(byte[] stdin, boolean terminal, LongSupplier clock, String... args) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int exit = new Main(new ByteArrayInputStream(stdin), out,
                new PrintStream(err, true, StandardCharsets.UTF_8), terminal, clock).execute(args);
        return new Result(exit, out.toByteArray(), err.toString(StandardCharsets.UTF_8));
    }

    static Result ok(String... args) {
        Result r = run(args);
        assertEquals(0, r.exit(), () -> String.join(" ", args) + ": " + r.stderr());
        assertEquals("", r.stderr());
        return r;
    }

    /** The signature services are jkeys' part of the provider; the tests that need them wait for them. */
    static boolean providerHasKeys() {
        try {
            KeyFactory.getInstance("ECGOST3410", new SultraProvider());
            return true;
        } catch (Exception e) {
            return false;
        }
    }

    static void assumeKeys() {
        assumeTrue(providerHasKeys(), "the provider offers no KeyFactory ECGOST3410 yet");
    }

    record Child(int exit, String out, String err) {}

    static Child exec(Path dir, List<String> command) throws Exception {
        ProcessBuilder builder = new ProcessBuilder(command).directory(dir.toFile());
        Path out = dir.resolve(".out"), err = dir.resolve(".err");
        builder.redirectOutput(out.toFile()).redirectError(err.toFile()).redirectInput(ProcessBuilder.Redirect.PIPE);
        java.lang.Process p = builder.start();
        p.getOutputStream().close();
        assertTrue(p.waitFor(300, TimeUnit.SECONDS), "child did not finish: " + command);
        return new Child(p.exitValue(), java.nio.file.Files.readString(out), java.nio.file.Files.readString(err));
    }

    static Child openssl(Path dir, String... args) throws Exception {
        List<String> command = new ArrayList<>(List.of("openssl"));
        command.addAll(List.of(args));
        return exec(dir, command);
    }

    /** openssl with the GOST engine works here. */
    static boolean opensslGost(Path dir) {
        try {
            return openssl(dir, "engine", "gost").exit() == 0;
        } catch (Exception e) {
            return false;
        }
    }

    static Child opensslOk(Path dir, String... args) throws Exception {
        Child p = openssl(dir, args);
        assertEquals(0, p.exit(), () -> "openssl " + String.join(" ", args) + ": " + p.err() + p.out());
        return p;
    }
}
