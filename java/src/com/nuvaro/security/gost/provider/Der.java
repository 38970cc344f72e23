package com.nuvaro.security.gost.provider;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.math.BigInteger;

/**
 * The little DER the provider needs: definite short and long lengths,
 * SEQUENCE, OCTET STRING, OBJECT IDENTIFIER, INTEGER and BIT STRING. The
 * reader accepts only the minimal encodings DER allows.
 *
 * <p>Hostile input costs time linear in its size: every length is checked
 * against what is left of its enclosing element before it is used, elements
 * are read in place (a nested reader shares the array), and identifiers are
 * bounded ({@link #MAX_OID_BYTES}, arcs of at most 64 bits). Messages quote
 * at most {@value #QUOTE_CHARS} characters of anything taken from the input
 * ({@link #quote}).
 */
final class Der {

    static final int SEQUENCE = 0x30;
    static final int OCTET_STRING = 0x04;
    static final int OBJECT_IDENTIFIER = 0x06;
    static final int INTEGER = 0x02;
    static final int BIT_STRING = 0x03;

    /** The longest OBJECT IDENTIFIER contents read; the longest the provider knows is 9 bytes. */
    static final int MAX_OID_BYTES = 64;
    /** How much of a text taken from an input a message quotes. */
    static final int QUOTE_CHARS = 32;

    private Der() {}

    /** One element: tag, length and contents. */
    static byte[] element(int tag, byte[] contents) {
        ByteArrayOutputStream out = new ByteArrayOutputStream(contents.length + 6);
        out.write(tag);
        int n = contents.length;
        if (n < 0x80) {
            out.write(n);
        } else {
            int bytes = (32 - Integer.numberOfLeadingZeros(n) + 7) / 8;
            out.write(0x80 | bytes);
            for (int i = bytes - 1; i >= 0; i--) out.write(n >>> (8 * i));
        }
        out.write(contents, 0, n);
        return out.toByteArray();
    }

    static byte[] sequence(byte[]... elements) {
        ByteArrayOutputStream body = new ByteArrayOutputStream();
        for (byte[] e : elements) body.write(e, 0, e.length);
        return element(SEQUENCE, body.toByteArray());
    }

    /** The contents of an OBJECT IDENTIFIER from its dotted form. */
    static byte[] oid(String dotted) {
        String[] arcs = dotted.split("\\.", -1);
        if (arcs.length < 2) throw new IllegalArgumentException("identifier needs two arcs: " + dotted);
        BigInteger first = new BigInteger(arcs[0]);
        BigInteger second = new BigInteger(arcs[1]);
        if (first.signum() < 0 || first.intValue() > 2 || second.signum() < 0
                || (first.intValue() < 2 && second.compareTo(BigInteger.valueOf(40)) >= 0)) {
            throw new IllegalArgumentException("bad identifier: " + dotted);
        }
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        base128(out, first.multiply(BigInteger.valueOf(40)).add(second));
        for (int i = 2; i < arcs.length; i++) {
            BigInteger arc = new BigInteger(arcs[i]);
            if (arc.signum() < 0) throw new IllegalArgumentException("bad identifier: " + dotted);
            base128(out, arc);
        }
        return out.toByteArray();
    }

    private static void base128(ByteArrayOutputStream out, BigInteger v) {
        int groups = Math.max(1, (v.bitLength() + 6) / 7);
        for (int i = groups - 1; i >= 0; i--) {
            int b = v.shiftRight(7 * i).intValue() & 0x7F;
            out.write(i == 0 ? b : b | 0x80);
        }
    }

    /** Reads elements one after another from an encoding. */
    static final class Reader {
        private final byte[] data;
        private int pos;
        private final int end;

        Reader(byte[] data) {
            this(data, 0, data.length);
        }

        private Reader(byte[] data, int start, int end) {
            this.data = data;
            this.pos = start;
            this.end = end;
        }

        boolean atEnd() {
            return pos == end;
        }

        /** The tag of the next element, or -1 at the end. */
        int peekTag() {
            return pos < end ? data[pos] & 0xFF : -1;
        }

        /** Bytes left before the end of this reader. */
        int remaining() {
            return end - pos;
        }

        /** A copy of everything left, which is consumed. */
        byte[] readRemaining() {
            byte[] out = new byte[end - pos];
            System.arraycopy(data, pos, out, 0, out.length);
            pos = end;
            return out;
        }

        /** The next element's contents copied into {@code out}, which must be exactly their size. */
        void readExactly(int tag, byte[] out) throws IOException {
            int[] bounds = next(tag);
            if (bounds[1] - bounds[0] != out.length) {
                throw new IOException("DER: element of " + (bounds[1] - bounds[0]) + " bytes where "
                        + out.length + " were expected");
            }
            System.arraycopy(data, bounds[0], out, 0, out.length);
        }

        /** The contents of the next element, which must carry this tag. */
        byte[] read(int tag) throws IOException {
            int[] bounds = next(tag);
            byte[] out = new byte[bounds[1] - bounds[0]];
            System.arraycopy(data, bounds[0], out, 0, out.length);
            return out;
        }

        /**
         * The dotted form of the next element, an OBJECT IDENTIFIER; its
         * length is checked before anything is copied or computed.
         */
        String readOid() throws IOException {
            int[] bounds = next(OBJECT_IDENTIFIER);
            return oidString(data, bounds[0], bounds[1]);
        }

        /** A reader over the contents of the next element, which must carry this tag. */
        Reader enter(int tag) throws IOException {
            int[] bounds = next(tag);
            return new Reader(data, bounds[0], bounds[1]);
        }

        private int[] next(int tag) throws IOException {
            if (pos >= end) throw new IOException("DER: element with tag 0x" + Integer.toHexString(tag) + " missing");
            int got = data[pos++] & 0xFF;
            if (got != tag) {
                throw new IOException("DER: tag 0x" + Integer.toHexString(got) + " where 0x" + Integer.toHexString(tag) + " was expected");
            }
            if (pos >= end) throw new IOException("DER: length missing");
            int first = data[pos++] & 0xFF;
            long length;
            if (first < 0x80) {
                length = first;
            } else {
                int bytes = first & 0x7F;
                if (bytes == 0 || bytes > 4) throw new IOException("DER: indefinite or oversized length");
                if (end - pos < bytes) throw new IOException("DER: truncated length");
                length = 0;
                for (int i = 0; i < bytes; i++) length = (length << 8) | (data[pos++] & 0xFF);
                if (length < 0x80 || (data[pos - bytes] & 0xFF) == 0) throw new IOException("DER: length not minimal");
            }
            if (length > end - pos) throw new IOException("DER: length " + length + " runs past the end");
            int start = pos;
            pos += (int) length;
            return new int[] {start, pos};
        }
    }

    /**
     * The dotted form of OBJECT IDENTIFIER contents. Refused before any
     * arithmetic: contents longer than {@link #MAX_OID_BYTES}, an arc that
     * does not fit 64 bits, an arc not in its shortest form, a truncated
     * last arc. Each arc is read into a {@code long}, so the cost is linear.
     */
    static String oidString(byte[] contents) throws IOException {
        return oidString(contents, 0, contents.length);
    }

    private static String oidString(byte[] data, int start, int end) throws IOException {
        int length = end - start;
        if (length == 0) throw new IOException("DER: empty identifier");
        if (length > MAX_OID_BYTES) {
            throw new IOException("DER: identifier of " + length + " bytes (at most " + MAX_OID_BYTES + ")");
        }
        StringBuilder sb = new StringBuilder(4 * length);
        long v = 0;
        boolean first = true;
        boolean arcStart = true;
        for (int i = start; i < end; i++) {
            int b = data[i] & 0xFF;
            if (arcStart && b == 0x80) throw new IOException("DER: identifier arc not minimal");
            if ((v >>> 57) != 0) throw new IOException("DER: identifier arc longer than 64 bits");
            arcStart = false;
            v = (v << 7) | (b & 0x7F);
            if ((b & 0x80) != 0) continue;
            if (first) {
                if (Long.compareUnsigned(v, 80) >= 0) {
                    sb.append("2.").append(Long.toUnsignedString(v - 80));
                } else {
                    sb.append(v / 40).append('.').append(v % 40);
                }
                first = false;
            } else {
                sb.append('.').append(Long.toUnsignedString(v));
            }
            v = 0;
            arcStart = true;
        }
        if (!arcStart) throw new IOException("DER: identifier truncated");
        return sb.toString();
    }

    /**
     * Text taken from an input, as a message quotes it: its first
     * {@value #QUOTE_CHARS} characters, then "..." when there are more.
     */
    static String quote(String s) {
        if (s == null) return "null";
        return s.length() <= QUOTE_CHARS ? s : s.substring(0, QUOTE_CHARS) + "...";
    }
}
