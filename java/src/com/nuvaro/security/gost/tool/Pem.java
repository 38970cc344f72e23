package com.nuvaro.security.gost.tool;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.Arrays;
import java.util.Base64;

/**
 * PEM files of one DER structure, from bytes to bytes. A key file is read
 * into a direct buffer of our own (so the channel keeps no copy) and one
 * array; the base64 body is decoded into arrays made here; no String is
 * made of anything but a block's label. Every array this class makes is
 * wiped before it returns, except the one it returns, which the caller
 * wipes; {@link #withFile} and {@link #withDer} wipe that one too, once the
 * work given them is done.
 */
final class Pem {

    /** Key files are small; anything larger is not a key and is not read whole. */
    static final int MAX_FILE = 1 << 20;

    private static final byte[] DASHES = "-----".getBytes(StandardCharsets.US_ASCII);
    private static final byte[] BEGIN = "-----BEGIN ".getBytes(StandardCharsets.US_ASCII);
    private static final int MAX_LABEL = 64;

    /** Work on bytes that are wiped once it returns. */
    interface Use<T> {
        T apply(byte[] bytes) throws ToolException;
    }

    private Pem() {}

    /** Runs {@code use} on the bytes of the file {@code path} (called {@code name} in messages), then wipes them. */
    static <T> T withFile(Path path, String name, Use<T> use) throws ToolException {
        byte[] file = readFile(path, name);
        try {
            return use.apply(file);
        } finally {
            Arrays.fill(file, (byte) 0);
        }
    }

    /** Runs {@code use} on the DER of the first block labelled {@code label} in {@code file}, then wipes it. */
    static <T> T withDer(byte[] file, String label, String name, Use<T> use) throws ToolException {
        byte[] der = decode(file, label, name);
        try {
            return use.apply(der);
        } finally {
            Arrays.fill(der, (byte) 0);
        }
    }

    /** The whole of a small file; the caller wipes it. */
    static byte[] readFile(Path path, String name) throws ToolException {
        if (Files.isDirectory(path)) throw new ToolException(Main.printable(name) + ": is a directory");
        ByteBuffer buffer = ByteBuffer.allocateDirect(MAX_FILE + 1);
        int filled = 0;
        try (FileChannel channel = FileChannel.open(path, StandardOpenOption.READ)) {
            while (buffer.hasRemaining() && channel.read(buffer) >= 0) {
                // until the end of the file, or one byte past the limit
            }
            filled = buffer.position();
            if (!buffer.hasRemaining()) throw new ToolException(Main.printable(name) + ": too large for a key file");
            byte[] file = new byte[filled];
            buffer.get(0, file);
            return file;
        } catch (IOException e) {
            throw Main.ioFailure(name, e);
        } finally {
            buffer.put(0, new byte[Math.max(filled, buffer.position())]);
        }
    }

    /** The label of the first BEGIN line of {@code file}, or null when there is none. */
    static String firstLabel(byte[] file) {
        int at = indexOf(file, BEGIN, 0);
        if (at < 0) return null;
        int start = at + BEGIN.length;
        int end = indexOf(file, DASHES, start);
        if (end < 0) return null;
        return new String(file, start, Math.min(end - start, MAX_LABEL), StandardCharsets.US_ASCII);
    }

    /** The DER inside the first block labelled {@code label} of {@code file}; the caller wipes it. */
    static byte[] decode(byte[] file, String label, String name) throws ToolException {
        byte[] wanted = (label + "-----").getBytes(StandardCharsets.US_ASCII);
        int at = 0;
        while ((at = indexOf(file, BEGIN, at)) >= 0) {
            int labelStart = at + BEGIN.length;
            at = labelStart;
            if (!startsWith(file, labelStart, wanted)) continue;
            int bodyStart = labelStart + wanted.length;
            byte[] end = ("-----END " + label + "-----").getBytes(StandardCharsets.US_ASCII);
            int bodyEnd = indexOf(file, end, bodyStart);
            if (bodyEnd < 0) throw new ToolException(Main.printable(name) + ": the PEM block " + label + " has no END line");
            return base64(file, bodyStart, bodyEnd, name);
        }
        String first = firstLabel(file);
        if (first == null) {
            throw new ToolException(Main.printable(name) + ": not a PEM file (expected -----BEGIN " + label + "-----)");
        }
        if (first.equals("ENCRYPTED PRIVATE KEY")) {
            throw new ToolException(Main.printable(name) + ": encrypted private keys are not supported"
                    + " (decrypt it with openssl pkey -engine gost)");
        }
        throw new ToolException(Main.printable(name) + ": expected a " + label + " PEM block, found " + printable(first));
    }

    /** {@code der} as a PEM block with 64-character lines; the caller wipes the result. */
    static byte[] encode(String label, byte[] der) {
        byte[] head = ("-----BEGIN " + label + "-----\n").getBytes(StandardCharsets.US_ASCII);
        byte[] tail = ("-----END " + label + "-----\n").getBytes(StandardCharsets.US_ASCII);
        byte[] body = new byte[(der.length + 2) / 3 * 4];
        try {
            int n = Base64.getEncoder().encode(der, body);
            int lines = (n + 63) / 64;
            byte[] out = new byte[head.length + n + lines + tail.length];
            System.arraycopy(head, 0, out, 0, head.length);
            int o = head.length;
            for (int i = 0; i < n; i += 64) {
                int k = Math.min(64, n - i);
                System.arraycopy(body, i, out, o, k);
                o += k;
                out[o++] = '\n';
            }
            System.arraycopy(tail, 0, out, o, tail.length);
            return out;
        } finally {
            Arrays.fill(body, (byte) 0);
        }
    }

    private static byte[] base64(byte[] file, int from, int to, String name) throws ToolException {
        byte[] text = new byte[to - from];
        byte[] exact = null;
        byte[] decoded = null;
        int n = 0;
        try {
            for (int i = from; i < to; i++) {
                byte b = file[i];
                if (b == ' ' || b == '\t' || b == '\r' || b == '\n') continue;
                if (b == ':') {
                    throw new ToolException(Main.printable(name) + ": PEM headers (an encrypted key?) are not supported");
                }
                text[n++] = b;
            }
            exact = Arrays.copyOf(text, n);
            decoded = new byte[n / 4 * 3 + 3];
            int length;
            try {
                length = Base64.getDecoder().decode(exact, decoded);
            } catch (IllegalArgumentException e) {
                throw new ToolException(Main.printable(name) + ": the PEM block is not valid base64");
            }
            if (length == 0) throw new ToolException(Main.printable(name) + ": the PEM block is empty");
            return Arrays.copyOf(decoded, length);
        } finally {
            Arrays.fill(text, (byte) 0);
            if (exact != null) Arrays.fill(exact, (byte) 0);
            if (decoded != null) Arrays.fill(decoded, (byte) 0);
        }
    }

    private static boolean startsWith(byte[] data, int at, byte[] prefix) {
        if (data.length - at < prefix.length) return false;
        for (int j = 0; j < prefix.length; j++) {
            if (data[at + j] != prefix[j]) return false;
        }
        return true;
    }

    private static int indexOf(byte[] data, byte[] pattern, int from) {
        for (int i = Math.max(0, from); i <= data.length - pattern.length; i++) {
            if (startsWith(data, i, pattern)) return i;
        }
        return -1;
    }

    private static String printable(String label) {
        String clean = label.replaceAll("[^\\x20-\\x7e]", "?");
        return clean.length() > 40 ? clean.substring(0, 40) + "..." : clean;
    }
}
