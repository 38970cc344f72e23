package com.nuvaro.security.gost.demo;

import static com.nuvaro.security.gost.SultraC.*;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

/** GOST R 34.11-94 from Java: streaming a file, or hashing a message in one update. */
final class HashDemo {
    private HashDemo() {}

    /**
     * Hashes the file named by the first argument when it exists, otherwise
     * the arguments joined by spaces as UTF-8; with no argument, "abc".
     */
    static void hash(String[] args) throws IOException {
        long ctx = sultra_GOST_R3411();
        try {
            // Parameters 0: the built-in test S-box; no starting value: all zero.
            check(sultra_GOST_R3411_init(ctx, 0, 0, null), "init");
            String what;
            Path file = args.length == 1 ? Path.of(args[0]) : null;
            if (file != null && Files.isRegularFile(file)) {
                what = "file " + file;
                byte[] chunk = new byte[64 * 1024];
                try (InputStream in = Files.newInputStream(file)) {
                    for (int n; (n = in.read(chunk)) > 0; ) check(sultra_GOST_R3411_update(ctx, chunk, 0, n), "update");
                }
            } else {
                String text = args.length == 0 ? "abc" : String.join(" ", args);
                what = "message \"" + text + "\"";
                byte[] message = text.getBytes(StandardCharsets.UTF_8);
                check(sultra_GOST_R3411_update(ctx, message, 0, message.length), "update");
            }
            byte[] digest = new byte[32];
            check(sultra_GOST_R3411_final(ctx, digest), "final");
            System.out.println("GOST R 34.11-94 of " + what + ":");
            System.out.println("  " + Demo.hex(digest) + "  (least significant byte first)");
            check(sultra_GOST_R3411_clear(ctx), "clear");
        } finally {
            mem_free(ctx);
        }
    }

    private static void check(int status, String operation) {
        if (status != STATUS_OK) throw new IllegalStateException("GOST_R3411_" + operation + " returned " + status);
    }
}
