package com.nuvaro.security.gost.tool;

import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Base64;

/**
 * PEM files of one DER structure. Parsing works on the file's bytes and
 * never makes a String of the body, so every copy of a private key is in an
 * array the caller can wipe; the arrays made here are wiped before return.
 */
final class Pem {

    /** Key files are small; anything larger is not a key and is not read whole. */
    static final int MAX_FILE = 1 << 20;

    private static final byte[] DASHES = "-----".getBytes(StandardCharsets.US_ASCII);
    private static final byte[] BEGIN = "-----BEGIN ".getBytes(StandardCharsets.US_ASCII);

    private Pem() {}

    /** The DER inside the first block labelled {@code label} of {@code path}; the caller wipes it. */
    static byte[] read(Path path, String label) throws ToolException {
        byte[] file = null;
        try {
            file = readSmall(path);
            return decode(file, label, path.toString());
        } finally {
            if (file != null) Arrays.fill(file, (byte) 0);
        }
    }

    static byte[] decode(byte[] file, String label, String name) throws ToolException {
        String firstLabel = null;
        int at = 0;
        while ((at = indexOf(file, BEGIN, at)) >= 0) {
            int labelStart = at + BEGIN.length;
            int labelEnd = indexOf(file, DASHES, labelStart);
            if (labelEnd < 0) break;
            String found = new String(file, labelStart, labelEnd - labelStart, StandardCharsets.US_ASCII);
            if (firstLabel == null) firstLabel = found;
            int bodyStart = labelEnd + DASHES.length;
            at = bodyStart;
            if (!found.equals(label)) continue;
            byte[] end = ("-----END " + label + "-----").getBytes(StandardCharsets.US_ASCII);
            int bodyEnd = indexOf(file, end, bodyStart);
            if (bodyEnd < 0) throw new ToolException(name + ": the PEM block " + label + " has no END line");
            return base64(file, bodyStart, bodyEnd, name);
        }
        if (firstLabel == null) {
            throw new ToolException(name + ": not a PEM file (expected -----BEGIN " + label + "-----)");
        }
        if (firstLabel.equals("ENCRYPTED PRIVATE KEY")) {
            throw new ToolException(name + ": encrypted private keys are not supported"
                    + " (decrypt it with openssl pkey -engine gost)");
        }
        throw new ToolException(name + ": expected a " + label + " PEM block, found " + printable(firstLabel));
    }

    /** {@code der} as a PEM block with 64-character lines; the caller wipes the result. */
    static byte[] encode(String label, byte[] der) {
        byte[] head = ("-----BEGIN " + label + "-----\n").getBytes(StandardCharsets.US_ASCII);
        byte[] tail = ("-----END " + label + "-----\n").getBytes(StandardCharsets.US_ASCII);
        byte[] body = Base64.getEncoder().encode(der);
        try {
            int lines = (body.length + 63) / 64;
            byte[] out = new byte[head.length + body.length + lines + tail.length];
            System.arraycopy(head, 0, out, 0, head.length);
            int o = head.length;
            for (int i = 0; i < body.length; i += 64) {
                int n = Math.min(64, body.length - i);
                System.arraycopy(body, i, out, o, n);
                o += n;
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
        int n = 0;
        try {
            for (int i = from; i < to; i++) {
                byte b = file[i];
                if (b == ' ' || b == '\t' || b == '\r' || b == '\n') continue;
                if (b == ':') {
                    throw new ToolException(name + ": PEM headers (an encrypted key?) are not supported");
                }
                text[n++] = b;
            }
            try {
                exact = Arrays.copyOf(text, n);
                byte[] der = Base64.getDecoder().decode(exact);
                if (der.length == 0) throw new ToolException(name + ": the PEM block is empty");
                return der;
            } catch (IllegalArgumentException e) {
                throw new ToolException(name + ": the PEM block is not valid base64");
            }
        } finally {
            Arrays.fill(text, (byte) 0);
            if (exact != null) Arrays.fill(exact, (byte) 0);
        }
    }

    private static byte[] readSmall(Path path) throws ToolException {
        if (Files.isDirectory(path)) throw new ToolException(path + ": is a directory");
        try (InputStream in = Files.newInputStream(path)) {
            byte[] file = in.readNBytes(MAX_FILE + 1);
            if (file.length > MAX_FILE) {
                Arrays.fill(file, (byte) 0);
                throw new ToolException(path + ": too large for a key file");
            }
            return file;
        } catch (java.io.IOException e) {
            throw Main.ioFailure(path.toString(), e);
        }
    }

    private static int indexOf(byte[] data, byte[] pattern, int from) {
        outer:
        for (int i = Math.max(0, from); i <= data.length - pattern.length; i++) {
            for (int j = 0; j < pattern.length; j++) {
                if (data[i + j] != pattern[j]) continue outer;
            }
            return i;
        }
        return -1;
    }

    private static String printable(String label) {
        String clean = label.replaceAll("[^\\x20-\\x7e]", "?");
        return clean.length() > 40 ? clean.substring(0, 40) + "..." : clean;
    }
}
