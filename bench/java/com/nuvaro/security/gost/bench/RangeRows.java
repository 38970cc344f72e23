package com.nuvaro.security.gost.bench;

import com.nuvaro.security.gost.provider.SultraProvider;
import java.nio.ByteBuffer;
import java.security.MessageDigest;
import java.security.Provider;
import java.util.Arrays;
import javax.crypto.Cipher;
import javax.crypto.Mac;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;
import org.bouncycastle.jce.provider.BouncyCastleProvider;

/**
 * Small updates inside a large buffer: 4 KiB updates walking through a
 * 16 MiB heap array ({@code _4KiB_of_16MiB_heap}) and through a 16 MiB direct
 * ByteBuffer ({@code _4KiB_of_16MiB_direct}, position and limit set per
 * update), beside the same 4 KiB updates from arrays of exactly 4 KiB: one
 * array, always in cache ({@code _4KiB_of_4KiB_array}), and 4096 of them
 * taken in turn, 16 MiB in all as the large buffers, so with the same cache
 * misses ({@code _4KiB_of_4096_arrays}); for Cipher GOST28147 (ECB/NoPadding, GOFB,
 * CFB, encrypting into a buffer of the same size at the same offset),
 * MessageDigest GOST3411 and Mac GOST28147MAC, each beside BouncyCastle's
 * provider doing the same. One operation is one 4 KiB update (the stream
 * runs on, it is never finished while timed); the rates are MB/s of data.
 * Only the public JCA API is used, so these rows run unchanged against any
 * build of the provider.
 */
final class RangeRows {
    private RangeRows() {}

    static final int CHUNK = 4096;
    static final int BIG = 16 << 20;
    // Updates cross-checked against BouncyCastle before timing.
    private static final int CHECKED = 16;
    private static final String[] PEERS = {"bc-provider"};
    private static final String[] CIPHERS = {"ecb", "gofb", "cfb"};

    /** Every operation name, for JniBench's filter. */
    static String names() {
        StringBuilder sb = new StringBuilder();
        for (String kind : new String[] {"ecb", "gofb", "cfb", "digest", "mac"}) {
            for (String n : rowNames(kind)) sb.append(n).append(' ');
        }
        return sb.toString();
    }

    private static String[] rowNames(String kind) {
        String p = "provider_" + kind + "_4KiB_of_";
        return new String[] {p + "4KiB_array", p + "16MiB_heap", p + "16MiB_direct", p + "4096_arrays"};
    }

    /** The offset of the next update: 4 KiB further on, wrapping at 16 MiB. */
    private static final class Walk {
        private int offset;

        int next() {
            int o = offset;
            offset = (o + CHUNK) & (BIG - 1);
            return o;
        }
    }

    /** The index of the next small array: one further on, wrapping at 4096. */
    private static final class Turn {
        private int index;

        int next() {
            int i = index;
            index = (i + 1) & (BIG / CHUNK - 1);
            return i;
        }
    }

    /** The buffer's window [offset, offset + CHUNK). */
    private static ByteBuffer window(ByteBuffer b, int offset) {
        b.clear();
        b.limit(offset + CHUNK).position(offset);
        return b;
    }

    static void rows(Harness h) throws Exception {
        Provider sultra = new SultraProvider();
        Provider bc = new BouncyCastleProvider();
        byte[] keyBytes = new byte[32];
        for (int i = 0; i < keyBytes.length; i++) keyBytes[i] = (byte) (0x81 + i * 7);
        SecretKeySpec key = new SecretKeySpec(keyBytes, "GOST28147");
        IvParameterSpec iv = new IvParameterSpec(new byte[] {1, 2, 3, 4, 5, 6, 7, 8});

        byte[] bigIn = new byte[BIG];
        for (int i = 0; i < BIG; i++) bigIn[i] = (byte) (i * 131 + 7);
        byte[] bigOut = new byte[BIG];
        ByteBuffer directIn = ByteBuffer.allocateDirect(BIG);
        directIn.put(bigIn).clear();
        ByteBuffer directOut = ByteBuffer.allocateDirect(BIG);
        byte[] smallIn = Arrays.copyOf(bigIn, CHUNK);
        byte[] smallOut = new byte[CHUNK];
        byte[][] smallIns = new byte[BIG / CHUNK][];
        byte[][] smallOuts = new byte[BIG / CHUNK][CHUNK];
        for (int k = 0; k < smallIns.length; k++) smallIns[k] = Arrays.copyOfRange(bigIn, k * CHUNK, (k + 1) * CHUNK);

        for (String kind : CIPHERS) {
            String[] names = rowNames(kind);
            if (!JniBench.selected(String.join(" ", names))) continue;
            String transformation = "GOST28147/" + kind.toUpperCase(java.util.Locale.ROOT) + "/NoPadding";
            Cipher ours = Cipher.getInstance(transformation, sultra);
            Cipher peer = Cipher.getInstance(transformation, bc);
            Runnable init = () -> {
                try {
                    if (kind.equals("ecb")) {
                        ours.init(Cipher.ENCRYPT_MODE, key);
                        peer.init(Cipher.ENCRYPT_MODE, key);
                    } else {
                        ours.init(Cipher.ENCRYPT_MODE, key, iv);
                        peer.init(Cipher.ENCRYPT_MODE, key, iv);
                    }
                } catch (java.security.GeneralSecurityException e) {
                    throw new IllegalStateException(e);
                }
            };
            ByteBuffer peerIn = directIn.duplicate();
            ByteBuffer peerOut = directOut.duplicate();

            // The three ways agree with BouncyCastle on the first updates.
            init.run();
            byte[] expected = new byte[CHECKED * CHUNK];
            for (int k = 0; k < CHECKED; k++) peer.update(bigIn, k * CHUNK, CHUNK, expected, k * CHUNK);
            for (int k = 0; k < CHECKED; k++) ours.update(bigIn, k * CHUNK, CHUNK, bigOut, k * CHUNK);
            check(Arrays.copyOf(bigOut, expected.length), expected, kind + " in a heap array");
            init.run();
            for (int k = 0; k < CHECKED; k++) {
                ours.update(window(directIn, k * CHUNK), window(directOut, k * CHUNK));
            }
            byte[] got = new byte[expected.length];
            directOut.clear();
            directOut.get(got);
            check(got, expected, kind + " in a direct buffer");
            init.run();
            for (int k = 0; k < CHECKED; k++) {
                System.arraycopy(bigIn, k * CHUNK, smallIn, 0, CHUNK);
                ours.update(smallIn, 0, CHUNK, smallOut, 0);
                System.arraycopy(smallOut, 0, got, k * CHUNK, CHUNK);
            }
            check(got, expected, kind + " in 4 KiB arrays");
            init.run();
            for (int k = 0; k < CHECKED; k++) {
                ours.update(smallIns[k], 0, CHUNK, smallOuts[k], 0);
                System.arraycopy(smallOuts[k], 0, got, k * CHUNK, CHUNK);
            }
            check(got, expected, kind + " in 4096 arrays");
            init.run();

            h.compare(names[0], CHUNK,
                    () -> ours.update(smallIn, 0, CHUNK, smallOut, 0) + smallOut[0], PEERS,
                    () -> peer.update(smallIn, 0, CHUNK, smallOut, 0) + smallOut[0]);
            Walk w = new Walk();
            Walk pw = new Walk();
            h.compare(names[1], CHUNK,
                    () -> {
                        int o = w.next();
                        return ours.update(bigIn, o, CHUNK, bigOut, o) + bigOut[o];
                    }, PEERS,
                    () -> {
                        int o = pw.next();
                        return peer.update(bigIn, o, CHUNK, bigOut, o) + bigOut[o];
                    });
            h.compare(names[2], CHUNK,
                    () -> {
                        int o = w.next();
                        return ours.update(window(directIn, o), window(directOut, o)) + directOut.get(o);
                    }, PEERS,
                    () -> {
                        int o = pw.next();
                        return peer.update(window(peerIn, o), window(peerOut, o)) + peerOut.get(o);
                    });
            Turn t = new Turn();
            Turn pt = new Turn();
            h.compare(names[3], CHUNK,
                    () -> {
                        int i = t.next();
                        return ours.update(smallIns[i], 0, CHUNK, smallOuts[i], 0) + smallOuts[i][0];
                    }, PEERS,
                    () -> {
                        int i = pt.next();
                        return peer.update(smallIns[i], 0, CHUNK, smallOuts[i], 0) + smallOuts[i][0];
                    });
        }

        String[] names = rowNames("digest");
        if (JniBench.selected(String.join(" ", names))) {
            MessageDigest ours = MessageDigest.getInstance("GOST3411", sultra);
            MessageDigest peer = MessageDigest.getInstance("GOST3411", bc);
            for (int k = 0; k < CHECKED; k++) peer.update(bigIn, k * CHUNK, CHUNK);
            byte[] expected = peer.digest();
            for (int k = 0; k < CHECKED; k++) ours.update(bigIn, k * CHUNK, CHUNK);
            check(ours.digest(), expected, "digest in a heap array");
            for (int k = 0; k < CHECKED; k++) ours.update(window(directIn, k * CHUNK));
            check(ours.digest(), expected, "digest in a direct buffer");
            for (int k = 0; k < CHECKED; k++) {
                System.arraycopy(bigIn, k * CHUNK, smallIn, 0, CHUNK);
                ours.update(smallIn, 0, CHUNK);
            }
            check(ours.digest(), expected, "digest in 4 KiB arrays");
            for (int k = 0; k < CHECKED; k++) ours.update(smallIns[k], 0, CHUNK);
            check(ours.digest(), expected, "digest in 4096 arrays");
            digestRows(h, names, bigIn, directIn, smallIn, smallIns,
                    ours::update, ours::update, peer::update, peer::update);
        }

        names = rowNames("mac");
        if (JniBench.selected(String.join(" ", names))) {
            Mac ours = Mac.getInstance("GOST28147MAC", sultra);
            Mac peer = Mac.getInstance("GOST28147MAC", bc);
            ours.init(key);
            peer.init(key);
            for (int k = 0; k < CHECKED; k++) peer.update(bigIn, k * CHUNK, CHUNK);
            byte[] expected = peer.doFinal();
            for (int k = 0; k < CHECKED; k++) ours.update(bigIn, k * CHUNK, CHUNK);
            check(ours.doFinal(), expected, "MAC in a heap array");
            for (int k = 0; k < CHECKED; k++) ours.update(window(directIn, k * CHUNK));
            check(ours.doFinal(), expected, "MAC in a direct buffer");
            for (int k = 0; k < CHECKED; k++) {
                System.arraycopy(bigIn, k * CHUNK, smallIn, 0, CHUNK);
                ours.update(smallIn, 0, CHUNK);
            }
            check(ours.doFinal(), expected, "MAC in 4 KiB arrays");
            for (int k = 0; k < CHECKED; k++) ours.update(smallIns[k], 0, CHUNK);
            check(ours.doFinal(), expected, "MAC in 4096 arrays");
            digestRows(h, names, bigIn, directIn, smallIn, smallIns,
                    ours::update, ours::update, peer::update, peer::update);
        }
    }

    @FunctionalInterface
    private interface ArrayUpdate {
        void update(byte[] in, int off, int len) throws Exception;
    }

    @FunctionalInterface
    private interface BufferUpdate {
        void update(ByteBuffer in) throws Exception;
    }

    /** The three rows of a digest or a MAC: updates only, never finished while timed. */
    private static void digestRows(Harness h, String[] names, byte[] bigIn, ByteBuffer directIn, byte[] smallIn,
            byte[][] smallIns, ArrayUpdate ours, BufferUpdate oursBuffer, ArrayUpdate peer, BufferUpdate peerBuffer) throws Exception {
        ByteBuffer peerIn = directIn.duplicate();
        h.compare(names[0], CHUNK,
                () -> {
                    ours.update(smallIn, 0, CHUNK);
                    return smallIn[0];
                }, PEERS,
                () -> {
                    peer.update(smallIn, 0, CHUNK);
                    return smallIn[0];
                });
        Walk w = new Walk();
        Walk pw = new Walk();
        h.compare(names[1], CHUNK,
                () -> {
                    int o = w.next();
                    ours.update(bigIn, o, CHUNK);
                    return o;
                }, PEERS,
                () -> {
                    int o = pw.next();
                    peer.update(bigIn, o, CHUNK);
                    return o;
                });
        h.compare(names[2], CHUNK,
                () -> {
                    int o = w.next();
                    oursBuffer.update(window(directIn, o));
                    return o;
                }, PEERS,
                () -> {
                    int o = pw.next();
                    peerBuffer.update(window(peerIn, o));
                    return o;
                });
        Turn t = new Turn();
        Turn pt = new Turn();
        h.compare(names[3], CHUNK,
                () -> {
                    int i = t.next();
                    ours.update(smallIns[i], 0, CHUNK);
                    return i;
                }, PEERS,
                () -> {
                    int i = pt.next();
                    peer.update(smallIns[i], 0, CHUNK);
                    return i;
                });
    }

    private static void check(byte[] ours, byte[] peer, String what) {
        if (!Arrays.equals(ours, peer)) throw new AssertionError("provider " + what + " differs from BC");
    }
}
