package com.nuvaro.security.gost.provider;

import static com.nuvaro.security.gost.provider.CipherSupport.*;
import static org.junit.jupiter.api.Assertions.*;

import java.nio.ByteBuffer;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.spec.AlgorithmParameterSpec;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import javax.crypto.Mac;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.Test;

class GOST28147MacTest {

    static byte[] bc(SecretKeySpec key, AlgorithmParameterSpec setParams, byte[] data) throws Exception {
        Mac m = Mac.getInstance("GOST28147MAC", BC);
        m.init(key, setParams);
        return m.doFinal(data);
    }

    /** BouncyCastle's MAC with an explicit set: its provider's Mac takes no set. */
    static byte[] bcLightweight(SecretKeySpec key, byte[] iv, byte[] sbox, byte[] data) {
        org.bouncycastle.crypto.macs.GOST28147Mac m = new org.bouncycastle.crypto.macs.GOST28147Mac();
        m.init(new org.bouncycastle.crypto.params.ParametersWithSBox(
                new org.bouncycastle.crypto.params.ParametersWithIV(new org.bouncycastle.crypto.params.KeyParameter(key.getEncoded()), iv), sbox));
        m.update(data, 0, data.length);
        byte[] out = new byte[4];
        m.doFinal(out, 0);
        return out;
    }

    /** Feeds data in the given chunks, cycling through byte arrays with offsets, single bytes and heap and direct buffers. */
    static byte[] ours(Mac m, byte[] data, List<Integer> parts) {
        byte[] src = new byte[data.length + 6];
        System.arraycopy(data, 0, src, 6, data.length);
        int off = 0;
        int i = 0;
        for (int p : parts) {
            switch (i++ % 4) {
                case 0: m.update(src, 6 + off, p); break;
                case 1: for (int k = 0; k < p; k++) m.update(data[off + k]); break;
                case 2: m.update(ByteBuffer.wrap(src, 6 + off, p)); break;
                default: {
                    ByteBuffer d = ByteBuffer.allocateDirect(p);
                    d.put(data, off, p).flip();
                    m.update(d);
                }
            }
            off += p;
        }
        return m.doFinal();
    }

    /**
     * The default set (E-A, as BouncyCastle's), with and without an initial
     * value, over random splits; the object reused after each doFinal. With
     * an initial value the inserts agree from 9 bytes on, without from 1.
     */
    @Test
    void matchesBouncyCastleAndReusesAfterDoFinal() throws Exception {
        Random rng = new Random(SEED + 20);
        Mac m = Mac.getInstance("GOST28147MAC", OURS);
        assertEquals(4, m.getMacLength());
        for (int trial = 0; trial < 60; trial++) {
            SecretKeySpec key = key(rng);
            IvParameterSpec iv = trial % 2 == 0 ? new IvParameterSpec(bytes(rng, 8)) : null;
            m.init(key, iv);
            for (int message = 0; message < 3; message++) {
                byte[] data = bytes(rng, (iv != null ? 9 : 1) + rng.nextInt(trial < 50 ? 100 : 2000));
                assertArrayEquals(bc(key, iv, data), ours(m, data, splits(rng, data.length)), "trial " + trial + " message " + message);
            }
        }
        Mac alias = Mac.getInstance("GOST28147", OURS);
        SecretKeySpec key = key(rng);
        byte[] data = bytes(rng, 33);
        alias.init(key);
        assertArrayEquals(bc(key, null, data), alias.doFinal(data), "alias GOST28147");
    }

    /** Every named set and an explicit table through our GOST28147ParameterSpec, against BouncyCastle's of the same name. */
    @Test
    void everySubstitutionSet() throws Exception {
        Random rng = new Random(SEED + 21);
        Mac m = Mac.getInstance("GOST28147MAC", OURS);
        for (String set : SETS) {
            SecretKeySpec key = key(rng);
            byte[] iv = bytes(rng, 8);
            byte[] data = bytes(rng, 9 + rng.nextInt(80));
            byte[] expected = bcLightweight(key, iv, bcSbox(set), data);
            m.init(key, new GOST28147ParameterSpec(set, iv));
            assertArrayEquals(expected, m.doFinal(data), set);
            m.init(key, new GOST28147ParameterSpec(pack(bcSbox(set)), iv));
            assertArrayEquals(expected, m.doFinal(data), set + " explicit");
        }
        // A key alone returns to E-A.
        SecretKeySpec key = key(rng);
        byte[] data = bytes(rng, 30);
        m.init(key, new GOST28147ParameterSpec("D-A"));
        m.init(key);
        assertArrayEquals(bc(key, null, data), m.doFinal(data));
    }

    /** reset drops a partial message; the empty message gives the initial value (zero without one), unlike BouncyCastle. */
    @Test
    void resetAndTheEmptyMessage() throws Exception {
        Random rng = new Random(SEED + 22);
        SecretKeySpec key = key(rng);
        byte[] iv = bytes(rng, 8);
        byte[] data = bytes(rng, 40);
        Mac m = Mac.getInstance("GOST28147MAC", OURS);
        m.init(key, new IvParameterSpec(iv));
        m.update(bytes(rng, 21));
        m.reset();
        assertArrayEquals(bc(key, new IvParameterSpec(iv), data), m.doFinal(data));
        assertArrayEquals(Arrays.copyOf(iv, 4), m.doFinal());
        m.init(key);
        assertArrayEquals(new byte[4], m.doFinal());
        assertFalse(Arrays.equals(new byte[4], bc(key, null, new byte[0])), "BouncyCastle transforms a zero block");
    }

    @Test
    void badInputs() throws Exception {
        Random rng = new Random(SEED + 23);
        byte[] raw = bytes(rng, 32);
        SecretKeySpec key = new SecretKeySpec(raw, "GOST28147");
        Mac m = Mac.getInstance("GOST28147MAC", OURS);
        assertThrows(IllegalStateException.class, () -> m.update(new byte[3]));
        GOST28147Mac spi = new GOST28147Mac();
        assertThrows(IllegalStateException.class, () -> spi.engineUpdate(new byte[3], 0, 3));
        assertThrows(IllegalStateException.class, spi::engineDoFinal);
        for (int n : new int[] {1, 16, 31, 33}) {
            InvalidKeyException e = assertThrows(InvalidKeyException.class, () -> m.init(new SecretKeySpec(Arrays.copyOf(raw, n), "GOST28147")));
            assertTrue(e.getMessage().contains("32") && !e.getMessage().contains(Arrays.toString(raw)), e.getMessage());
        }
        for (int n : new int[] {0, 4, 7, 9}) {
            assertThrows(InvalidAlgorithmParameterException.class, () -> m.init(key, new IvParameterSpec(new byte[n])), "initial value of " + n);
            assertThrows(InvalidAlgorithmParameterException.class, () -> m.init(key, new GOST28147ParameterSpec("E-A", new byte[n])));
        }
        assertThrows(InvalidAlgorithmParameterException.class, () -> m.init(key, new GOST28147ParameterSpec("nope")));
        assertThrows(InvalidAlgorithmParameterException.class, () -> m.init(key, new javax.crypto.spec.PBEParameterSpec(new byte[8], 1)));
        m.init(key);
        byte[] data = bytes(rng, 17);
        assertArrayEquals(bc(key, null, data), m.doFinal(data), "usable after the refused inits");
    }
}
