package com.nuvaro.security.gost.provider;

import static org.junit.jupiter.api.Assertions.*;

import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidParameterException;
import java.security.Provider;
import java.security.SecureRandom;
import java.util.Arrays;
import java.util.HashSet;
import java.util.HexFormat;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import javax.crypto.Cipher;
import javax.crypto.KeyGenerator;
import javax.crypto.SecretKey;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;
import org.bouncycastle.jce.provider.BouncyCastleProvider;
import org.junit.jupiter.api.Test;

class KeyAndRandomTest {

    private static final Provider SULTRA = new SultraProvider();

    @Test
    void generatedKeysAreFreshRaw256BitGostKeys() throws Exception {
        Set<String> seen = new HashSet<>();
        for (String name : new String[] {"GOST28147", "GOST", "GOST-28147", "1.2.643.2.2.21"}) {
            KeyGenerator kg = KeyGenerator.getInstance(name, SULTRA);
            if (name.equals("GOST")) kg.init(256);
            if (name.equals("GOST-28147")) kg.init(new SecureRandom());
            for (int i = 0; i < 50; i++) {
                SecretKey key = kg.generateKey();
                assertEquals("GOST28147", key.getAlgorithm());
                assertEquals("RAW", key.getFormat());
                byte[] encoded = key.getEncoded();
                assertEquals(32, encoded.length);
                assertTrue(seen.add(HexFormat.of().formatHex(encoded)), "a key repeated");
            }
        }
    }

    @Test
    void keyGeneratorRefusesOtherSizesAndParameters() throws Exception {
        KeyGenerator kg = KeyGenerator.getInstance("GOST28147", SULTRA);
        for (int bits : new int[] {0, 128, 255, 257, 512, -256}) {
            InvalidParameterException e = assertThrows(InvalidParameterException.class, () -> kg.init(bits));
            assertTrue(e.getMessage().contains(Integer.toString(bits)), e.getMessage());
        }
        assertThrows(InvalidAlgorithmParameterException.class, () -> kg.init(new IvParameterSpec(new byte[8])));
        assertEquals(32, kg.generateKey().getEncoded().length, "still usable after refusals");
    }

    @Test
    void generatedKeyEqualsTheSameBytesAsSpecAndWorksWithBouncyCastle() throws Exception {
        SecretKey key = KeyGenerator.getInstance("GOST28147", SULTRA).generateKey();
        SecretKeySpec sameKey = new SecretKeySpec(key.getEncoded(), "GOST28147");
        assertEquals(sameKey, key);
        assertEquals(key, sameKey);
        // Equal objects hash alike, whichever class each is.
        assertEquals(sameKey.hashCode(), key.hashCode());
        assertNotEquals(key, new SecretKeySpec(new byte[32], "GOST28147"));
        assertNotEquals(key, new SecretKeySpec(key.getEncoded(), "AES"));

        // Any JCA consumer of raw GOST28147 keys takes it.
        byte[] block = new byte[8];
        Cipher bc = Cipher.getInstance("GOST28147/ECB/NoPadding", new BouncyCastleProvider());
        bc.init(Cipher.ENCRYPT_MODE, key);
        byte[] a = bc.doFinal(block);
        bc.init(Cipher.ENCRYPT_MODE, sameKey);
        assertArrayEquals(a, bc.doFinal(block));
    }

    @Test
    void destroyWipesTheKey() throws Exception {
        SecretKey key = KeyGenerator.getInstance("GOST28147", SULTRA).generateKey();
        SecretKeySpec sameKey = new SecretKeySpec(key.getEncoded(), "GOST28147");
        byte[] copy = key.getEncoded();
        copy[0] ^= 1;  // the caller's copy is its own
        assertEquals(sameKey, key);
        assertFalse(key.isDestroyed());
        key.destroy();
        assertTrue(key.isDestroyed());
        assertNull(key.getEncoded());
        assertNotEquals(key, sameKey);
        assertNotEquals(sameKey, key);
        key.destroy();  // again: nothing happens
    }

    /** Every byte array reachable from the key object through our own classes' fields; none may hold the key. */
    private static void collectArrays(Object o, java.util.Set<Object> seen, java.util.List<byte[]> arrays) throws Exception {
        if (o == null || !seen.add(o)) return;
        if (o instanceof byte[] b) {
            arrays.add(b);
            return;
        }
        Class<?> c = o.getClass();
        if (!c.getName().startsWith("com.nuvaro.")) return;
        for (; c != null && c.getName().startsWith("com.nuvaro."); c = c.getSuperclass()) {
            for (java.lang.reflect.Field f : c.getDeclaredFields()) {
                if (java.lang.reflect.Modifier.isStatic(f.getModifiers()) || f.getType().isPrimitive()) continue;
                f.setAccessible(true);
                collectArrays(f.get(o), seen, arrays);
            }
        }
    }

    /**
     * The key's bytes live in native memory only: no array the key object
     * reaches holds them, each getEncoded is a fresh equal copy, destroy
     * leaves nothing to read or use, and serialisation is refused.
     */
    @Test
    void generatedKeyKeepsNoBytesInTheHeap() throws Exception {
        SecretKey key = KeyGenerator.getInstance("GOST28147", SULTRA).generateKey();
        byte[] a = key.getEncoded();
        byte[] b = key.getEncoded();
        assertNotSame(a, b);
        assertArrayEquals(a, b);
        assertEquals(key, new SecretKeySpec(a, "GOST28147"), "equals compares the bytes");
        java.util.List<byte[]> arrays = new java.util.ArrayList<>();
        collectArrays(key, java.util.Collections.newSetFromMap(new java.util.IdentityHashMap<>()), arrays);
        for (byte[] held : arrays) {
            for (int i = 0; i + 8 <= held.length; i++) {
                assertFalse(Arrays.equals(a, 0, 8, held, i, i + 8), "the key object holds its bytes");
            }
        }

        java.io.ObjectOutputStream out = new java.io.ObjectOutputStream(new java.io.ByteArrayOutputStream());
        assertThrows(java.io.NotSerializableException.class, () -> out.writeObject(key));

        key.destroy();
        assertNull(key.getEncoded());
        Cipher c = Cipher.getInstance("GOST28147/ECB/NoPadding", SULTRA);
        assertThrows(java.security.InvalidKeyException.class, () -> c.init(Cipher.ENCRYPT_MODE, key));
    }

    @Test
    void secureRandomGivesFreshBytesWhateverTheSeed() throws Exception {
        SecureRandom a = SecureRandom.getInstance("GOST28147PRNG", SULTRA);
        SecureRandom b = SecureRandom.getInstance("GOST28147PRNG", SULTRA);
        assertEquals("GOST28147PRNG", a.getAlgorithm());
        // Seeding two instances alike, before and after use, never makes them repeat each other.
        byte[] seed = new byte[32];
        a.setSeed(seed);
        b.setSeed(seed);
        a.setSeed(42L);
        b.setSeed(42L);
        byte[] x = new byte[64];
        byte[] y = new byte[64];
        a.nextBytes(x);
        b.nextBytes(y);
        assertFalse(Arrays.equals(x, y));
        assertFalse(Arrays.equals(new byte[64], x));
        a.nextBytes(y);
        assertFalse(Arrays.equals(x, y));

        assertEquals(0, a.generateSeed(0).length);
        assertEquals(100, a.generateSeed(100).length);
        assertThrows(IllegalArgumentException.class, () -> a.generateSeed(-1));
        a.nextBytes(new byte[0]);
        int n = a.nextInt(10);
        assertTrue(n >= 0 && n < 10);

        // Bytes are spread over all values (a gross bias or a stuck byte shows here).
        int[] counts = new int[256];
        byte[] many = new byte[256 * 400];
        a.nextBytes(many);
        for (byte v : many) counts[v & 0xFF]++;
        for (int v = 0; v < 256; v++) assertTrue(counts[v] > 250 && counts[v] < 550, "value " + v + ": " + counts[v]);
    }

    @Test
    void oneSecureRandomSharedByManyThreadsNeverRepeats() throws Exception {
        SecureRandom shared = SecureRandom.getInstance("GOST28147PRNG", SULTRA);
        Set<String> seen = ConcurrentHashMap.newKeySet();
        Thread[] threads = new Thread[4];
        for (int t = 0; t < threads.length; t++) {
            threads[t] = new Thread(() -> {
                byte[] b = new byte[16];
                for (int i = 0; i < 500; i++) {
                    shared.nextBytes(b);
                    seen.add(HexFormat.of().formatHex(b));
                }
            });
            threads[t].start();
        }
        for (Thread t : threads) t.join();
        assertEquals(threads.length * 500, seen.size());
    }
}
