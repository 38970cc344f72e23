package com.nuvaro.security.gost.provider;

import static com.nuvaro.security.gost.provider.CipherSupport.*;
import static org.junit.jupiter.api.Assertions.*;

import java.nio.ByteBuffer;
import java.security.AlgorithmParameters;
import java.security.GeneralSecurityException;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HexFormat;
import java.util.List;
import java.util.Random;
import java.util.concurrent.Callable;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import javax.crypto.BadPaddingException;
import javax.crypto.Cipher;
import javax.crypto.IllegalBlockSizeException;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.Test;

class GOST28147CipherTest {

    static final String[] TRANSFORMS = {
        "GOST28147/ECB/PKCS5Padding", "GOST28147/ECB/NoPadding", "GOST28147/GOFB/NoPadding", "GOST28147/CFB/NoPadding"};

    static boolean ecb(String t) {
        return t.contains("ECB");
    }

    static boolean noPadding(String t) {
        return t.endsWith("NoPadding") && ecb(t);
    }

    static byte[] data(Random rng, String t, int max) {
        int n = rng.nextInt(max + 1);
        return bytes(rng, noPadding(t) ? n & -8 : n);
    }

    static IvParameterSpec iv(Random rng, String t) {
        return ecb(t) ? null : new IvParameterSpec(bytes(rng, 8));
    }

    static Cipher ours(String t, int mode, SecretKeySpec key, java.security.spec.AlgorithmParameterSpec setParams) throws Exception {
        Cipher c = Cipher.getInstance(t, OURS);
        c.init(mode, key, setParams);
        return c;
    }

    static org.bouncycastle.jcajce.spec.GOST28147ParameterSpec bcSpec(String set, byte[] synchro) {
        return synchro == null ? new org.bouncycastle.jcajce.spec.GOST28147ParameterSpec(set)
                               : new org.bouncycastle.jcajce.spec.GOST28147ParameterSpec(set, synchro);
    }

    static byte[] bc(String t, int mode, SecretKeySpec key, java.security.spec.AlgorithmParameterSpec setParams, byte[] data) throws Exception {
        Cipher c = Cipher.getInstance(t, BC);
        c.init(mode, key, setParams);
        return c.doFinal(data);
    }

    /**
     * An input whose output length would not fit an int is refused before
     * anything changes: the buffered byte survives and the cipher goes on.
     */
    @Test
    void anInputTooLongForOneCallLeavesTheStateAlone() throws Exception {
        SecretKeySpec key = new SecretKeySpec(new byte[32], "GOST28147");
        Cipher c = Cipher.getInstance("GOST28147/ECB/NoPadding", OURS);
        c.init(Cipher.ENCRYPT_MODE, key);
        assertNull(c.update(new byte[1]));
        ByteBuffer huge = ByteBuffer.allocateDirect(Integer.MAX_VALUE);
        ByteBuffer small = ByteBuffer.allocateDirect(16);
        assertThrows(IllegalArgumentException.class, () -> c.update(huge, small));
        assertEquals(0, huge.position());
        assertEquals(0, small.position());
        Cipher reference = Cipher.getInstance("GOST28147/ECB/NoPadding", OURS);
        reference.init(Cipher.ENCRYPT_MODE, key);
        assertArrayEquals(reference.doFinal(new byte[8]), c.doFinal(new byte[7]));
    }

    /** Every transformation, every way of feeding, random keys, synchros, data and split points. */
    @Test
    void matchesBouncyCastleFedEveryWay() throws Exception {
        Random rng = new Random(SEED);
        for (String t : TRANSFORMS) {
            for (int trial = 0; trial < 40; trial++) {
                Feed feed = Feed.values()[trial % Feed.values().length];
                Feed back = Feed.values()[(trial + 2) % Feed.values().length];
                SecretKeySpec key = key(rng);
                IvParameterSpec iv = iv(rng, t);
                byte[] data = data(rng, t, trial < 30 ? 200 : 3000);
                String where = t + " trial " + trial + " " + feed + "/" + back + " seed " + SEED;
                byte[] expected = bc(t, Cipher.ENCRYPT_MODE, key, iv, data);
                assertArrayEquals(expected, run(ours(t, Cipher.ENCRYPT_MODE, key, iv), data, splits(rng, data.length), feed), where);
                assertArrayEquals(data, run(ours(t, Cipher.DECRYPT_MODE, key, iv), expected, splits(rng, expected.length), back), where);
            }
        }
    }

    /** Each named set through our GOST28147ParameterSpec against BouncyCastle's of the same name, and explicit tables. */
    @Test
    void everySubstitutionSetMatchesBouncyCastle() throws Exception {
        Random rng = new Random(SEED + 1);
        for (String t : TRANSFORMS) {
            for (String set : SETS) {
                SecretKeySpec key = key(rng);
                byte[] synchro = ecb(t) ? null : bytes(rng, 8);
                byte[] data = data(rng, t, 100);
                byte[] expected = bc(t, Cipher.ENCRYPT_MODE, key, bcSpec(set, synchro), data);
                assertArrayEquals(expected, ours(t, Cipher.ENCRYPT_MODE, key, new GOST28147ParameterSpec(set, synchro)).doFinal(data), t + " " + set);
                assertArrayEquals(expected, ours(t, Cipher.ENCRYPT_MODE, key, new GOST28147ParameterSpec(pack(bcSbox(set)), synchro)).doFinal(data), t + " " + set + " explicit");
            }
            // A random table of eight permutations, explicit on both sides.
            byte[] sbox = new byte[128];
            for (int k = 0; k < 8; k++) {
                List<Byte> perm = new ArrayList<>();
                for (int v = 0; v < 16; v++) perm.add((byte) v);
                java.util.Collections.shuffle(perm, rng);
                for (int v = 0; v < 16; v++) sbox[16 * k + v] = perm.get(v);
            }
            SecretKeySpec key = key(rng);
            byte[] synchro = ecb(t) ? null : bytes(rng, 8);
            byte[] data = data(rng, t, 100);
            assertArrayEquals(bc(t, Cipher.ENCRYPT_MODE, key, (synchro == null ? new org.bouncycastle.jcajce.spec.GOST28147ParameterSpec(sbox) : new org.bouncycastle.jcajce.spec.GOST28147ParameterSpec(sbox, synchro)), data),
                              ours(t, Cipher.ENCRYPT_MODE, key, new GOST28147ParameterSpec(pack(sbox), synchro)).doFinal(data), t + " random table");
        }
    }

    /** The bare name is ECB/PKCS5Padding with the Default set, under each alias. */
    @Test
    void bareNameAndAliases() throws Exception {
        Random rng = new Random(SEED + 2);
        SecretKeySpec key = key(rng);
        byte[] data = bytes(rng, 21);
        byte[] expected = bc("GOST28147/ECB/PKCS5Padding", Cipher.ENCRYPT_MODE, key, null, data);
        for (String name : new String[] {"GOST28147", "GOST", "GOST-28147"}) {
            Cipher c = Cipher.getInstance(name, OURS);
            c.init(Cipher.ENCRYPT_MODE, key);
            assertArrayEquals(expected, c.doFinal(data), name);
        }
    }

    /**
     * Input and output in one array, the output starting before, at or after
     * the input, in one call and in pieces; and the same through overlapping
     * heap and direct ByteBuffers. Each gives the separate-array result.
     */
    @Test
    void overlappingBuffersInEitherDirection() throws Exception {
        Random rng = new Random(SEED + 3);
        int[] shifts = {-17, -9, -8, -3, -1, 0, 1, 3, 7, 8, 9, 17};
        for (String t : TRANSFORMS) {
            SecretKeySpec key = key(rng);
            IvParameterSpec iv = iv(rng, t);
            byte[] data = data(rng, t, 150);
            byte[] cipherText = bc(t, Cipher.ENCRYPT_MODE, key, iv, data);
            for (int mode : new int[] {Cipher.ENCRYPT_MODE, Cipher.DECRYPT_MODE}) {
                byte[] in = mode == Cipher.ENCRYPT_MODE ? data : cipherText;
                byte[] want = mode == Cipher.ENCRYPT_MODE ? cipherText : data;
                for (int shift : shifts) {
                    String where = t + " mode " + mode + " shift " + shift;
                    // In pieces, output ahead of the input would overwrite input not yet handed over.
                    for (boolean pieces : shift <= 0 ? new boolean[] {false, true} : new boolean[] {false}) {
                        byte[] big = new byte[in.length + 64];
                        System.arraycopy(in, 0, big, 24, in.length);
                        Cipher c = ours(t, mode, key, iv);
                        int out = 0;
                        if (pieces) {
                            int done = 0;
                            for (int p : splits(rng, in.length)) {
                                out += c.update(big, 24 + done, p, big, 24 + shift + out);
                                done += p;
                            }
                            out += c.doFinal(big, 24 + shift + out);
                        } else {
                            out = c.doFinal(big, 24, in.length, big, 24 + shift);
                        }
                        assertArrayEquals(want, Arrays.copyOfRange(big, 24 + shift, 24 + shift + out), where + (pieces ? " pieces" : ""));
                    }
                    for (boolean direct : new boolean[] {false, true}) {
                        ByteBuffer buf = direct ? ByteBuffer.allocateDirect(in.length + 64) : ByteBuffer.allocate(in.length + 64);
                        buf.position(24);
                        buf.put(in);
                        ByteBuffer src = buf.duplicate();
                        src.position(24).limit(24 + in.length);
                        ByteBuffer dst = buf.duplicate();
                        dst.clear().position(24 + shift);
                        int n = ours(t, mode, key, iv).doFinal(src, dst);
                        byte[] got = new byte[n];
                        buf.duplicate().position(24 + shift).get(got);
                        assertArrayEquals(want, got, where + (direct ? " direct" : " heap"));
                    }
                }
            }
        }
    }

    /**
     * getIV hands out a copy; getParameters, directly and through its
     * encoding, decrypts exactly, for every set and a generated synchro.
     */
    @Test
    void ivAndParametersDecryptExactly() throws Exception {
        Random rng = new Random(SEED + 4);
        for (String t : TRANSFORMS) {
            for (String set : SETS) {
                SecretKeySpec key = key(rng);
                Cipher c = ours(t, Cipher.ENCRYPT_MODE, key, new GOST28147ParameterSpec(set));
                byte[] data = data(rng, t, 60);
                byte[] enc = c.doFinal(data);
                if (ecb(t)) {
                    assertNull(c.getIV());
                } else {
                    byte[] iv = c.getIV();
                    assertEquals(8, iv.length);
                    iv[0] ^= 1;
                    assertFalse(Arrays.equals(iv, c.getIV()), "getIV must return a copy");
                }
                AlgorithmParameters params = c.getParameters();
                if (ecb(t) && set.equals("Default")) {
                    assertNull(params);
                    continue;
                }
                Cipher d = Cipher.getInstance(t, OURS);
                d.init(Cipher.DECRYPT_MODE, key, params);
                assertArrayEquals(data, d.doFinal(enc), t + " " + set);
                if (!ecb(t)) {
                    AlgorithmParameters decoded = AlgorithmParameters.getInstance("GOST28147", OURS);
                    decoded.init(params.getEncoded());
                    d.init(Cipher.DECRYPT_MODE, key, decoded);
                    assertArrayEquals(data, d.doFinal(enc), t + " " + set + " encoded");
                }
            }
        }
    }

    /**
     * Our parameters read by BouncyCastle's cipher and BouncyCastle's read by
     * ours, where both name the set the same way; BouncyCastle labels output
     * made with Default as E-A, so those parameters do not decrypt it.
     */
    @Test
    void parametersAcrossProviders() throws Exception {
        Random rng = new Random(SEED + 5);
        String t = "GOST28147/GOFB/NoPadding";
        for (String set : new String[] {"E-A", "E-B", "E-C", "E-D", "Param-Z"}) {
            SecretKeySpec key = key(rng);
            byte[] data = bytes(rng, 50);
            Cipher c = ours(t, Cipher.ENCRYPT_MODE, key, new GOST28147ParameterSpec(set));
            byte[] enc = c.doFinal(data);
            AlgorithmParameters theirs = AlgorithmParameters.getInstance("GOST28147", BC);
            theirs.init(c.getParameters().getEncoded());
            Cipher b = Cipher.getInstance(t, BC);
            b.init(Cipher.DECRYPT_MODE, key, theirs);
            assertArrayEquals(data, b.doFinal(enc), set + " ours read by BouncyCastle");
            Cipher d = Cipher.getInstance(t, OURS);
            d.init(Cipher.DECRYPT_MODE, key, theirs);
            assertArrayEquals(data, d.doFinal(enc), set + " BouncyCastle's parameters object given to ours");
        }
        SecretKeySpec key = key(rng);
        byte[] data = bytes(rng, 50);
        Cipher b = Cipher.getInstance(t, BC);
        b.init(Cipher.ENCRYPT_MODE, key);
        byte[] enc = b.doFinal(data);
        Cipher d = Cipher.getInstance(t, OURS);
        d.init(Cipher.DECRYPT_MODE, key, b.getParameters());
        assertEquals("E-A", d.getParameters().getParameterSpec(GOST28147ParameterSpec.class).getSet());
        assertFalse(Arrays.equals(data, d.doFinal(enc)), "BouncyCastle's label says E-A, its output used Default");
        d.init(Cipher.DECRYPT_MODE, key, new IvParameterSpec(b.getIV()));
        assertArrayEquals(data, d.doFinal(enc));
    }

    /** A later init with a key (and synchro) alone returns to Default, unlike BouncyCastle. */
    @Test
    void reinitWithKeyAloneReturnsToDefault() throws Exception {
        Random rng = new Random(SEED + 6);
        for (String t : TRANSFORMS) {
            SecretKeySpec key = key(rng);
            IvParameterSpec iv = iv(rng, t);
            byte[] data = data(rng, t, 40);
            Cipher c = ours(t, Cipher.ENCRYPT_MODE, key, new GOST28147ParameterSpec("E-B", iv == null ? null : iv.getIV()));
            c.doFinal(data);
            c.init(Cipher.ENCRYPT_MODE, key, iv);
            assertArrayEquals(bc(t, Cipher.ENCRYPT_MODE, key, iv, data), c.doFinal(data), t);
        }
    }

    /** doFinal returns to the state after init: the same message gives the same output, also after a partial one. */
    @Test
    void doFinalResetsToTheStateAfterInit() throws Exception {
        Random rng = new Random(SEED + 7);
        for (String t : TRANSFORMS) {
            SecretKeySpec key = key(rng);
            IvParameterSpec iv = iv(rng, t);
            byte[] data = data(rng, t, 100);
            Cipher c = ours(t, Cipher.ENCRYPT_MODE, key, iv);
            byte[] first = c.doFinal(data);
            c.update(bytes(rng, 13));
            if (noPadding(t)) c.update(bytes(rng, 3));
            c.doFinal();
            assertArrayEquals(first, c.doFinal(data), t);
        }
    }

    static void assertMessageFree(Exception e, byte[] key) {
        String m = String.valueOf(e.getMessage());
        String hex = HexFormat.of().formatHex(key);
        assertFalse(m.toLowerCase().contains(hex.substring(0, 8)) || m.contains(Arrays.toString(key)), m);
    }

    /** Each bad input gives its exception, with a message that names it and no key bytes, and the object works after a new init. */
    @Test
    void badInputsAndRecovery() throws Exception {
        Random rng = new Random(SEED + 8);
        byte[] raw = bytes(rng, 32);
        SecretKeySpec key = new SecretKeySpec(raw, "GOST28147");
        for (String t : TRANSFORMS) {
            Cipher c = Cipher.getInstance(t, OURS);
            assertThrows(IllegalStateException.class, () -> c.update(new byte[8]), t);
            for (int n : new int[] {1, 16, 31, 33, 64}) {
                SecretKeySpec wrong = new SecretKeySpec(Arrays.copyOf(raw, n), "GOST28147");
                InvalidKeyException e = assertThrows(InvalidKeyException.class, () -> c.init(Cipher.ENCRYPT_MODE, wrong), t);
                assertTrue(e.getMessage().contains("32"), e.getMessage());
                assertMessageFree(e, raw);
                assertThrows(IllegalStateException.class, () -> c.doFinal(new byte[8]), "failed init leaves it unusable");
            }
            if (ecb(t)) {
                assertThrows(InvalidAlgorithmParameterException.class, () -> c.init(Cipher.ENCRYPT_MODE, key, new IvParameterSpec(new byte[8])));
            } else {
                for (int n : new int[] {0, 4, 7, 9, 16}) {
                    InvalidAlgorithmParameterException e = assertThrows(InvalidAlgorithmParameterException.class,
                            () -> c.init(Cipher.ENCRYPT_MODE, key, new IvParameterSpec(new byte[n])), t + " " + n);
                    assertTrue(e.getMessage().contains("8 bytes"), e.getMessage());
                    assertThrows(InvalidAlgorithmParameterException.class,
                            () -> c.init(Cipher.ENCRYPT_MODE, key, new GOST28147ParameterSpec("E-A", new byte[n])));
                }
                assertThrows(InvalidKeyException.class, () -> c.init(Cipher.DECRYPT_MODE, key));
                assertThrows(InvalidAlgorithmParameterException.class, () -> c.init(Cipher.DECRYPT_MODE, key, new GOST28147ParameterSpec("E-A")));
            }
            InvalidAlgorithmParameterException unknown = assertThrows(InvalidAlgorithmParameterException.class,
                    () -> c.init(Cipher.ENCRYPT_MODE, key, new GOST28147ParameterSpec("E-Q")));
            assertTrue(unknown.getMessage().contains("E-Q"));
            assertThrows(InvalidAlgorithmParameterException.class, () -> c.init(Cipher.ENCRYPT_MODE, key, new GOST28147ParameterSpec(new byte[63])));
            assertThrows(InvalidAlgorithmParameterException.class, () -> c.init(Cipher.ENCRYPT_MODE, key, new javax.crypto.spec.GCMParameterSpec(128, new byte[8])));
        }

        Cipher noPad = ours("GOST28147/ECB/NoPadding", Cipher.ENCRYPT_MODE, key, null);
        noPad.update(new byte[3]);
        IllegalBlockSizeException ibs = assertThrows(IllegalBlockSizeException.class, () -> noPad.doFinal(new byte[10]));
        assertTrue(ibs.getMessage().contains("13"), ibs.getMessage());
        byte[] block = bytes(rng, 16);
        assertArrayEquals(bc("GOST28147/ECB/NoPadding", Cipher.ENCRYPT_MODE, key, null, block), noPad.doFinal(block), "usable after the exception");

        Cipher pad = ours("GOST28147/ECB/PKCS5Padding", Cipher.DECRYPT_MODE, key, null);
        assertThrows(IllegalBlockSizeException.class, () -> pad.doFinal(new byte[12]));
        assertThrows(IllegalBlockSizeException.class, () -> pad.doFinal(new byte[0]));
        // Plain blocks whose last bytes are no PKCS#5 padding.
        for (String tail : new String[] {"00", "09", "FF", "0302", "04040403", "0808080808080807"}) {
            byte[] plain = bytes(rng, 16);
            byte[] t = HexFormat.of().parseHex(tail);
            System.arraycopy(t, 0, plain, 16 - t.length, t.length);
            byte[] enc = bc("GOST28147/ECB/NoPadding", Cipher.ENCRYPT_MODE, key, null, plain);
            assertThrows(BadPaddingException.class, () -> pad.doFinal(enc), tail);
        }
        byte[] ok = bytes(rng, 11);
        assertArrayEquals(ok, pad.doFinal(bc("GOST28147/ECB/PKCS5Padding", Cipher.ENCRYPT_MODE, key, null, ok)), "usable after bad padding");
        // A short output buffer is refused and the call can be repeated.
        byte[] enc = bc("GOST28147/ECB/PKCS5Padding", Cipher.ENCRYPT_MODE, key, null, ok);
        assertThrows(javax.crypto.ShortBufferException.class, () -> pad.doFinal(enc, 0, enc.length, new byte[10], 0));
        byte[] out = new byte[11];
        assertEquals(11, pad.doFinal(enc, 0, enc.length, out, 0));
        assertArrayEquals(ok, out);

        assertThrows(GeneralSecurityException.class, () -> Cipher.getInstance("GOST28147/CBC/NoPadding", OURS));
        assertThrows(GeneralSecurityException.class, () -> Cipher.getInstance("GOST28147/GOFB/PKCS5Padding", OURS));
    }

    /**
     * getOutputSize bounds every update and doFinal, and is exact for
     * doFinal except where padding is removed.
     */
    @Test
    void outputSizes() throws Exception {
        Random rng = new Random(SEED + 9);
        for (String t : TRANSFORMS) {
            for (int mode : new int[] {Cipher.ENCRYPT_MODE, Cipher.DECRYPT_MODE}) {
                SecretKeySpec key = key(rng);
                IvParameterSpec iv = iv(rng, t);
                byte[] input = bytes(rng, 48);
                if (mode == Cipher.DECRYPT_MODE && !noPadding(t) && ecb(t)) {
                    input = bc(t, Cipher.ENCRYPT_MODE, key, iv, bytes(rng, 42));
                }
                Cipher c = ours(t, mode, key, iv);
                int done = 0;
                int produced = 0;
                for (int p : new int[] {0, 3, 5, 8, 1, 15, 0}) {
                    int size = c.getOutputSize(p);
                    byte[] o = c.update(input, done, p);
                    produced += o == null ? 0 : o.length;
                    assertTrue((o == null ? 0 : o.length) <= size, t + " update " + p + " mode " + mode);
                    done += p;
                }
                int size = c.getOutputSize(input.length - done);
                int n = c.doFinal(input, done, input.length - done).length;
                if (mode == Cipher.DECRYPT_MODE && !noPadding(t) && ecb(t)) assertTrue(n <= size && produced + n == 42, t + " " + n + " " + size);
                else assertEquals(size, n, t + " mode " + mode);
            }
        }
    }

    /** Many ciphers at once on many threads, on the shared sets, each against BouncyCastle. */
    @Test
    void threadsOnSharedSets() throws Exception {
        int threads = 8;
        ExecutorService pool = Executors.newFixedThreadPool(threads);
        CountDownLatch start = new CountDownLatch(1);
        try {
            List<Future<Void>> results = new ArrayList<>();
            for (int i = 0; i < threads; i++) {
                int id = i;
                Callable<Void> task = () -> {
                    Random rng = new Random(SEED + 100 + id);
                    String t = TRANSFORMS[id % TRANSFORMS.length];
                    String set = SETS[id % SETS.length];
                    Cipher c = Cipher.getInstance(t, OURS);
                    Cipher b = Cipher.getInstance(t, BC);
                    start.await();
                    for (int round = 0; round < 150; round++) {
                        SecretKeySpec key = key(rng);
                        byte[] synchro = ecb(t) ? null : bytes(rng, 8);
                        byte[] data = data(rng, t, 700);
                        c.init(Cipher.ENCRYPT_MODE, key, new GOST28147ParameterSpec(set, synchro));
                        b.init(Cipher.ENCRYPT_MODE, key, bcSpec(set, synchro));
                        assertArrayEquals(b.doFinal(data), c.doFinal(data), t + " " + set + " round " + round);
                    }
                    return null;
                };
                results.add(pool.submit(task));
            }
            start.countDown();
            for (Future<Void> f : results) f.get();
        } finally {
            pool.shutdownNow();
        }
    }

    /** Wrapping a key and unwrapping it gives it back. */
    @Test
    void wrapAndUnwrap() throws Exception {
        Random rng = new Random(SEED + 10);
        SecretKeySpec kek = key(rng);
        SecretKeySpec key = key(rng);
        Cipher c = Cipher.getInstance("GOST28147/ECB/NoPadding", OURS);
        c.init(Cipher.WRAP_MODE, kek);
        byte[] wrapped = c.wrap(key);
        assertArrayEquals(bc("GOST28147/ECB/NoPadding", Cipher.ENCRYPT_MODE, kek, null, key.getEncoded()), wrapped);
        c.init(Cipher.UNWRAP_MODE, kek);
        assertArrayEquals(key.getEncoded(), c.unwrap(wrapped, "GOST28147", Cipher.SECRET_KEY).getEncoded());
    }
}
