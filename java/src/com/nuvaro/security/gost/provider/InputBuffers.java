package com.nuvaro.security.gost.provider;

import java.nio.ByteBuffer;
import java.util.Arrays;

/**
 * A {@code ByteBuffer}'s remaining bytes fed to a data engine (a digest or
 * the imitation insert): a heap buffer as its array range, a direct one in
 * place, a read-only heap one through a bounded chunk that is wiped
 * afterwards. The position moves to the limit.
 */
final class InputBuffers {
    private InputBuffers() {}

    /** Largest piece of a buffer without an accessible array copied into the heap at a time. */
    private static final int CHUNK = 8192;

    /** What takes the bytes: an array range, or a direct buffer at an absolute index. */
    interface Sink {
        void update(byte[] data, int off, int len);

        void updateDirect(ByteBuffer direct, int index, int len);
    }

    static void feed(ByteBuffer data, Sink sink) {
        int pos = data.position();
        int len = data.remaining();
        if (data.hasArray()) {
            sink.update(data.array(), data.arrayOffset() + pos, len);
        } else if (data.isDirect()) {
            if (len > 0) sink.updateDirect(data, pos, len);
        } else {
            byte[] chunk = new byte[Math.min(CHUNK, len)];
            try {
                for (int done = 0; done < len; ) {
                    int n = Math.min(chunk.length, len - done);
                    data.get(pos + done, chunk, 0, n);
                    sink.update(chunk, 0, n);
                    done += n;
                }
            } finally {
                Arrays.fill(chunk, (byte) 0);
            }
        }
        data.position(pos + len);
    }
}
