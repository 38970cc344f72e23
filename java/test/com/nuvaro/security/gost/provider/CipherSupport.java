package com.nuvaro.security.gost.provider;

import java.nio.ByteBuffer;
import java.security.Provider;
import java.security.Security;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import javax.crypto.Cipher;
import javax.crypto.spec.SecretKeySpec;
import org.bouncycastle.crypto.engines.GOST28147Engine;
import org.bouncycastle.jce.provider.BouncyCastleProvider;

/** Providers, random inputs and the ways of feeding a Cipher for the provider tests. */
final class CipherSupport {
    private CipherSupport() {}

    static final Provider OURS;
    static final Provider BC;

    static {
        Provider ours = Security.getProvider("Sultra");
        if (ours == null) {
            ours = new SultraProvider();
            Security.addProvider(ours);
        }
        OURS = ours;
        Provider bc = Security.getProvider("BC");
        if (bc == null) {
            bc = new BouncyCastleProvider();
            Security.addProvider(bc);
        }
        BC = bc;
    }

    static final long SEED = 0x28147A1L;

    static final String[] SETS = {"Default", "E-TEST", "E-A", "E-B", "E-C", "E-D", "Param-Z", "D-TEST", "D-A"};

    static byte[] bytes(Random rng, int n) {
        byte[] b = new byte[n];
        rng.nextBytes(b);
        return b;
    }

    static SecretKeySpec key(Random rng) {
        return new SecretKeySpec(bytes(rng, 32), "GOST28147");
    }

    /** Chunk lengths summing to n, zero-length chunks included. */
    static List<Integer> splits(Random rng, int n) {
        List<Integer> parts = new ArrayList<>();
        while (n > 0) {
            int p = Math.min(n, rng.nextInt(29));
            parts.add(p);
            n -= p;
        }
        parts.add(0);
        return parts;
    }

    /** BouncyCastle's table in the packed layout: byte 4v + j is box 2j+1 at v, then box 2j+2 at v. */
    static byte[] pack(byte[] sbox128) {
        byte[] p = new byte[64];
        for (int v = 0; v < 16; v++) {
            for (int j = 0; j < 4; j++) p[4 * v + j] = (byte) ((sbox128[2 * j * 16 + v] << 4) | sbox128[(2 * j + 1) * 16 + v]);
        }
        return p;
    }

    static byte[] bcSbox(String name) {
        return GOST28147Engine.getSBox(name);
    }

    /** How data are fed to a cipher. */
    enum Feed { ONE_CALL, ARRAYS_WITH_OFFSETS, RETURNED_ARRAYS, HEAP_BUFFERS, DIRECT_BUFFERS }

    /** Runs data through an initialised cipher in the given chunks, fed the given way; returns all output. */
    static byte[] run(Cipher c, byte[] data, List<Integer> parts, Feed feed) throws Exception {
        switch (feed) {
            case ONE_CALL:
                return c.doFinal(data);
            case ARRAYS_WITH_OFFSETS: {
                byte[] src = new byte[data.length + 7];
                System.arraycopy(data, 0, src, 5, data.length);
                byte[] dst = new byte[c.getOutputSize(data.length) + 11];
                int in = 0;
                int out = 0;
                for (int p : parts) {
                    out += c.update(src, 5 + in, p, dst, 3 + out);
                    in += p;
                }
                out += c.doFinal(dst, 3 + out);
                return java.util.Arrays.copyOfRange(dst, 3, 3 + out);
            }
            case RETURNED_ARRAYS: {
                java.io.ByteArrayOutputStream all = new java.io.ByteArrayOutputStream();
                int in = 0;
                for (int p : parts) {
                    byte[] o = c.update(data, in, p);
                    if (o != null) all.write(o, 0, o.length);
                    in += p;
                }
                all.write(c.doFinal());
                return all.toByteArray();
            }
            default: {
                boolean direct = feed == Feed.DIRECT_BUFFERS;
                ByteBuffer src = direct ? ByteBuffer.allocateDirect(data.length + 9) : ByteBuffer.allocate(data.length + 9);
                src.position(4);
                src.put(data);
                src.flip();
                src.position(4);
                int size = c.getOutputSize(data.length);
                ByteBuffer dst = direct ? ByteBuffer.allocateDirect(size + 6) : ByteBuffer.allocate(size + 6);
                dst.position(2);
                int in = 0;
                for (int p : parts) {
                    ByteBuffer chunk = src.duplicate();
                    chunk.position(4 + in).limit(4 + in + p);
                    c.update(chunk, dst);
                    if (chunk.hasRemaining()) throw new AssertionError("update left input unread");
                    in += p;
                }
                ByteBuffer rest = src.duplicate();
                rest.position(4 + in);
                c.doFinal(rest, dst);
                dst.flip();
                dst.position(2);
                byte[] out = new byte[dst.remaining()];
                dst.get(out);
                return out;
            }
        }
    }
}
