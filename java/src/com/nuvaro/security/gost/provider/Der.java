package com.nuvaro.security.gost.provider;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.math.BigInteger;

/**
 * The little DER the provider needs: definite short and long lengths,
 * SEQUENCE, OCTET STRING, OBJECT IDENTIFIER, INTEGER and BIT STRING. The
 * reader accepts only the minimal encodings DER allows.
 */
final class Der {

    static final int SEQUENCE = 0x30;
    static final int OCTET_STRING = 0x04;
    static final int OBJECT_IDENTIFIER = 0x06;
    static final int INTEGER = 0x02;
    static final int BIT_STRING = 0x03;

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

    /** The dotted form of OBJECT IDENTIFIER contents. */
    static String oidString(byte[] contents) throws IOException {
        if (contents.length == 0) throw new IOException("DER: empty identifier");
        StringBuilder sb = new StringBuilder();
        BigInteger v = BigInteger.ZERO;
        boolean first = true;
        boolean start = true;
        for (int i = 0; i < contents.length; i++) {
            int b = contents[i] & 0xFF;
            if (start && b == 0x80) throw new IOException("DER: identifier arc not minimal");
            start = false;
            v = v.shiftLeft(7).or(BigInteger.valueOf(b & 0x7F));
            if ((b & 0x80) == 0) {
                if (first) {
                    int top = v.compareTo(BigInteger.valueOf(80)) >= 0 ? 2 : v.intValue() / 40;
                    sb.append(top).append('.').append(v.subtract(BigInteger.valueOf(40L * top)));
                    first = false;
                } else {
                    sb.append('.').append(v);
                }
                v = BigInteger.ZERO;
                start = true;
            } else if (i == contents.length - 1) {
                throw new IOException("DER: identifier truncated");
            }
        }
        return sb.toString();
    }
}
