package com.nuvaro.security.gost.fuzz;

import com.nuvaro.security.gost.provider.GOSTPrivateKey;
import com.nuvaro.security.gost.provider.SultraProvider;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.math.BigInteger;
import java.security.AlgorithmParameters;
import java.security.GeneralSecurityException;
import java.security.InvalidKeyException;
import java.security.KeyFactory;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.NoSuchAlgorithmException;
import java.security.PrivateKey;
import java.security.Provider;
import java.security.PublicKey;
import java.security.SecureRandom;
import java.security.Security;
import java.security.SignatureException;
import java.security.cert.CertificateException;
import java.security.cert.CertificateFactory;
import java.security.cert.X509Certificate;
import java.security.interfaces.ECKey;
import java.security.spec.ECGenParameterSpec;
import java.security.spec.ECParameterSpec;
import java.security.spec.ECPrivateKeySpec;
import java.security.spec.InvalidKeySpecException;
import java.security.spec.PKCS8EncodedKeySpec;
import java.security.spec.X509EncodedKeySpec;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Date;
import java.util.EnumMap;
import java.util.HexFormat;
import java.util.List;
import java.util.Map;
import java.util.Random;
import javax.crypto.spec.IvParameterSpec;
import javax.security.auth.DestroyFailedException;
import javax.security.auth.Destroyable;
import org.bouncycastle.asn1.x500.X500Name;
import org.bouncycastle.asn1.x509.BasicConstraints;
import org.bouncycastle.asn1.x509.Extension;
import org.bouncycastle.asn1.x509.KeyUsage;
import org.bouncycastle.asn1.x509.SubjectPublicKeyInfo;
import org.bouncycastle.cert.X509v3CertificateBuilder;
import org.bouncycastle.jce.provider.BouncyCastleProvider;
import org.bouncycastle.operator.ContentSigner;
import org.bouncycastle.operator.jcajce.JcaContentSignerBuilder;

/**
 * A mutation fuzzer over the provider's DER readers, in plain Java: public
 * keys (X.509), private keys (PKCS#8) through our KeyFactory, GOST 28147-89
 * AlgorithmParameters encodings, and certificates through the JDK's own
 * CertificateFactory with our provider installed (which hands their GOST
 * keys to our KeyFactory, and their signatures to our Signature).
 *
 * <p>The seeds are valid encodings made here with the provider and
 * BouncyCastle from fixed values, so a run is a function of its seed: the
 * same seed gives the same inputs in the same order. Each input is one to
 * four mutations (bit flips, byte changes, insertions, deletions, length
 * fields rewritten, elements spliced from another seed, duplicated or
 * blown up) of a corpus entry; inputs that are accepted join the corpus.
 *
 * <p>A finding is an exception other than the documented checked ones of
 * the call, an accepted input whose re-encoding does not read back the same,
 * or an input that takes more than a second (measured twice). The finding's
 * kind, input in hex and stack trace are printed and the exit status is 1.
 *
 * <pre>
 *   java ... DerFuzz [seconds (15)] [seed]
 *   java ... DerFuzz --replay KIND HEX      (KIND: X509, PKCS8, PARAMS, CERT)
 * </pre>
 */
public final class DerFuzz {

    enum Kind { X509, PKCS8, PARAMS, CERT }

    private static final long SLOW_NANOS = 1_000_000_000L;
    private static final long HANG_NANOS = 20_000_000_000L;
    private static final int MAX_INPUT = 256 << 10;
    /** The longest message a refusal may carry: a sentence, not the input. */
    private static final int MAX_MESSAGE = 512;
    /** Accepted inputs kept per kind, beside the seeds. */
    private static final int MAX_KEPT = 300;
    /** The largest accepted input kept: larger ones are tried, not bred from. */
    private static final int MAX_KEPT_INPUT = 16 << 10;
    private static final HexFormat HEX = HexFormat.of();

    private final Provider sultra = new SultraProvider();
    private final Provider bc = new BouncyCastleProvider();
    private final KeyFactory keys;
    private final CertificateFactory certificates;

    private record Input(Kind kind, byte[] bytes) {}

    private final List<Input> corpus = new ArrayList<>();           // seeds first, then accepted inputs
    private final Map<Kind, List<Input>> byKind = new EnumMap<>(Kind.class);
    private final Map<Kind, long[]> counts = new EnumMap<>(Kind.class);   // runs, accepted

    private volatile long busySince;
    private volatile Input current;

    private DerFuzz() throws GeneralSecurityException {
        Security.addProvider(sultra);
        keys = KeyFactory.getInstance("ECGOST3410", sultra);
        certificates = CertificateFactory.getInstance("X.509", "SUN");
        for (Kind k : Kind.values()) {
            counts.put(k, new long[2]);
            byKind.put(k, new ArrayList<>());
        }
    }

    public static void main(String[] args) throws Exception {
        DerFuzz fuzz = new DerFuzz();
        if (args.length == 3 && args[0].equals("--replay")) {
            Input input = new Input(Kind.valueOf(args[1]), HEX.parseHex(args[2]));
            String problem = fuzz.check(input);
            System.out.println(problem == null ? "no finding" : problem);
            System.exit(problem == null ? 0 : 1);
        }
        int seconds = args.length > 0 ? Integer.parseInt(args[0]) : 15;
        long seed = args.length > 1 ? Long.parseLong(args[1]) : new SecureRandom().nextLong();
        System.out.println("DerFuzz: seed " + seed + ", " + seconds + " s (repeat with: DerFuzz " + seconds + " " + seed + ")");
        System.exit(fuzz.run(seconds, seed));
    }

    // ---- The loop -------------------------------------------------------------------

    private int run(int seconds, long seed) throws Exception {
        seeds();
        int seedCount = corpus.size();
        for (Input input : corpus) byKind.get(input.kind).add(input);
        Map<Kind, Integer> seedsOf = new EnumMap<>(Kind.class);
        for (Kind k : Kind.values()) seedsOf.put(k, byKind.get(k).size());
        startWatchdog();
        for (int i = 0; i < seedCount; i++) {
            Input input = corpus.get(i);
            String problem = check(input);
            if (problem == null && !lastAccepted) problem = "a seed is refused";
            if (problem != null) return report("seed " + i, input, problem);
        }
        Random rng = new Random(seed);
        long deadline = System.nanoTime() + seconds * 1_000_000_000L;
        long n = 0;
        while (System.nanoTime() < deadline) {
            List<Input> pool = byKind.get(Kind.values()[rng.nextInt(Kind.values().length)]);
            Input parent = pool.get(rng.nextInt(pool.size()));
            Kind kind = rng.nextInt(10) == 0 ? Kind.values()[rng.nextInt(Kind.values().length)] : parent.kind;
            byte[] bytes = parent.bytes;
            int rounds = 1 + rng.nextInt(4);
            for (int r = 0; r < rounds; r++) bytes = mutate(rng, bytes);
            Input input = new Input(kind, bytes);
            long start = System.nanoTime();
            String problem = check(input);
            if (problem == null && System.nanoTime() - start > SLOW_NANOS) {
                long again = System.nanoTime();
                problem = check(input);
                long took = System.nanoTime() - again;
                if (problem == null && took > SLOW_NANOS) problem = "slow: " + took / 1_000_000 + " ms for " + bytes.length + " bytes";
            }
            if (problem != null) return report("input " + n + " of seed " + seed, input, problem);
            if (lastAccepted && bytes.length <= MAX_KEPT_INPUT) keep(rng, input, seedsOf.get(kind));
            n++;
        }
        System.out.printf("DerFuzz: %d inputs in %d s, no finding; corpus %d (%d seeds)%n", n, seconds, corpus.size(), seedCount);
        for (Kind k : Kind.values()) {
            System.out.printf("  %-6s %9d runs %7d accepted%n", k, counts.get(k)[0], counts.get(k)[1]);
        }
        return 0;
    }

    /** An accepted input joins its kind's pool, replacing a kept one at random once the pool is full. */
    private void keep(Random rng, Input input, int seeds) {
        List<Input> pool = byKind.get(input.kind);
        if (pool.size() < seeds + MAX_KEPT) {
            pool.add(input);
            corpus.add(input);
        } else if (rng.nextInt(8) == 0) {
            pool.set(seeds + rng.nextInt(MAX_KEPT), input);
        }
    }

    private int report(String where, Input input, String problem) {
        System.out.println("DerFuzz: FINDING at " + where + " (" + input.kind + ", " + input.bytes.length + " bytes)");
        System.out.println(problem);
        System.out.println("input: " + HEX.formatHex(input.bytes));
        System.out.println("replay: DerFuzz --replay " + input.kind + " <input>");
        return 1;
    }

    /** Ends the process when one input runs far too long to be measured afterwards. */
    private void startWatchdog() {
        Thread t = new Thread(() -> {
            while (true) {
                try {
                    Thread.sleep(200);
                } catch (InterruptedException e) {
                    return;
                }
                long since = busySince;
                Input input = current;
                if (since != 0 && input != null && System.nanoTime() - since > HANG_NANOS) {
                    report("a hang", input, "no answer after " + HANG_NANOS / 1_000_000_000L + " s");
                    System.out.flush();
                    Runtime.getRuntime().halt(1);
                }
            }
        }, "DerFuzz watchdog");
        t.setDaemon(true);
        t.start();
    }

    // ---- One input ------------------------------------------------------------------

    /** Whether the last input checked was accepted (read without an exception). */
    private boolean lastAccepted;

    /** Runs one input; null when all went as documented, else what went wrong. */
    private String check(Input input) {
        current = input;
        busySince = System.nanoTime();
        lastAccepted = false;
        counts.get(input.kind)[0]++;
        try {
            String problem = switch (input.kind) {
                case X509 -> publicKey(input.bytes);
                case PKCS8 -> privateKey(input.bytes);
                case PARAMS -> parameters(input.bytes);
                case CERT -> certificate(input.bytes);
            };
            if (lastAccepted) counts.get(input.kind)[1]++;
            return problem;
        } catch (Throwable t) {
            return stackTrace(t);
        } finally {
            busySince = 0;
        }
    }

    /** A documented refusal: a finding only if a message in its chain runs long (quoting the input). */
    private static String refused(Throwable e) {
        for (Throwable t = e; t != null; t = t.getCause()) {
            String m = t.getMessage();
            if (m != null && m.length() > MAX_MESSAGE) {
                return "a message of " + m.length() + " characters (quoting the input?):\n" + stackTrace(e);
            }
        }
        return null;
    }

    private static String stackTrace(Throwable t) {
        java.io.StringWriter w = new java.io.StringWriter();
        t.printStackTrace(new java.io.PrintWriter(w));
        return w.toString();
    }

    private String publicKey(byte[] bytes) throws GeneralSecurityException {
        PublicKey key;
        try {
            key = keys.generatePublic(new X509EncodedKeySpec(bytes));
        } catch (InvalidKeySpecException expected) {
            return refused(expected);
        }
        lastAccepted = true;
        byte[] again = key.getEncoded();
        if (again == null || !keys.generatePublic(new X509EncodedKeySpec(again)).equals(key)) {
            return "an accepted public key does not read back from its encoding";
        }
        return null;
    }

    private String privateKey(byte[] bytes) throws GeneralSecurityException, DestroyFailedException {
        PrivateKey key;
        try {
            key = keys.generatePrivate(new PKCS8EncodedKeySpec(bytes));
        } catch (InvalidKeySpecException expected) {
            return refused(expected);
        }
        lastAccepted = true;
        try {
            byte[] again = ((GOSTPrivateKey) key).getEncodedWithPublicKey();
            PrivateKey back = keys.generatePrivate(new PKCS8EncodedKeySpec(again));
            Arrays.fill(again, (byte) 0);
            boolean same = back.equals(key)
                    && ((GOSTPrivateKey) back).getPublicKey().equals(((GOSTPrivateKey) key).getPublicKey());
            ((Destroyable) back).destroy();
            return same ? null : "an accepted private key does not read back from its encoding";
        } finally {
            ((Destroyable) key).destroy();
        }
    }

    private String parameters(byte[] bytes) throws GeneralSecurityException, IOException {
        AlgorithmParameters params = AlgorithmParameters.getInstance("GOST28147", sultra);
        try {
            params.init(bytes);
        } catch (IOException expected) {
            return refused(expected);
        }
        lastAccepted = true;
        byte[] again = params.getEncoded();
        AlgorithmParameters back = AlgorithmParameters.getInstance("GOST28147", sultra);
        back.init(again);
        if (!Arrays.equals(back.getEncoded(), again)
                || !Arrays.equals(params.getParameterSpec(IvParameterSpec.class).getIV(),
                        back.getParameterSpec(IvParameterSpec.class).getIV())) {
            return "accepted parameters do not read back from their encoding";
        }
        return null;
    }

    private String certificate(byte[] bytes) throws GeneralSecurityException {
        X509Certificate cert;
        try {
            cert = (X509Certificate) certificates.generateCertificate(new ByteArrayInputStream(bytes));
        } catch (CertificateException expected) {
            return refused(expected);
        }
        lastAccepted = true;
        PublicKey key = cert.getPublicKey();
        try {
            cert.verify(key);   // self-signed seeds: our Signature on the (mutated) signature and body
        } catch (SignatureException | InvalidKeyException | NoSuchAlgorithmException | CertificateException expected) {
            return refused(expected);
        }
        return null;
    }

    // ---- Mutations ------------------------------------------------------------------

    private static final byte[] INTERESTING = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x30, 0x31, 0x7F,
        (byte) 0x80, (byte) 0x81, (byte) 0x82, (byte) 0x84, (byte) 0xA0, (byte) 0xFF};

    private byte[] mutate(Random rng, byte[] in) {
        byte[] out = switch (rng.nextInt(11)) {
            case 0 -> flipBits(rng, in);
            case 1 -> setByte(rng, in);
            case 2 -> insert(rng, in);
            case 3 -> delete(rng, in);
            case 4, 5 -> rewriteLength(rng, in);
            case 6, 7 -> splice(rng, in);
            case 8 -> duplicate(rng, in);
            case 9 -> longArc(rng, in);
            default -> blowUp(rng, in);
        };
        return out.length > MAX_INPUT ? Arrays.copyOf(out, MAX_INPUT) : out;
    }

    private static byte[] flipBits(Random rng, byte[] in) {
        if (in.length == 0) return new byte[] {(byte) rng.nextInt(256)};
        byte[] out = in.clone();
        for (int i = 1 + rng.nextInt(4); i > 0; i--) out[rng.nextInt(out.length)] ^= (byte) (1 << rng.nextInt(8));
        return out;
    }

    private static byte[] setByte(Random rng, byte[] in) {
        if (in.length == 0) return new byte[] {INTERESTING[rng.nextInt(INTERESTING.length)]};
        byte[] out = in.clone();
        out[rng.nextInt(out.length)] = rng.nextBoolean() ? INTERESTING[rng.nextInt(INTERESTING.length)] : (byte) rng.nextInt(256);
        return out;
    }

    private static byte[] insert(Random rng, byte[] in) {
        byte[] piece = new byte[1 + rng.nextInt(8)];
        for (int i = 0; i < piece.length; i++) {
            piece[i] = rng.nextBoolean() ? INTERESTING[rng.nextInt(INTERESTING.length)] : (byte) rng.nextInt(256);
        }
        return edit(rng, in, rng.nextInt(in.length + 1), 0, piece, null);
    }

    private static byte[] delete(Random rng, byte[] in) {
        if (in.length == 0) return in;
        int at = rng.nextInt(in.length);
        return edit(rng, in, at, Math.min(in.length - at, 1 + rng.nextInt(8)), new byte[0], null);
    }

    /** A new length field for a random element: off by one, zero, huge, long form, non-minimal, indefinite. */
    private static byte[] rewriteLength(Random rng, byte[] in) {
        List<int[]> elements = elements(in);
        if (elements.isEmpty()) return flipBits(rng, in);
        int[] e = elements.get(rng.nextInt(elements.size()));   // tag at, contents at, contents end
        int lengthAt = e[0] + 1;
        int length = e[2] - e[1];
        int[] choices = {length + 1, length - 1, 0, 0x7F, 0x80, 0xFF, 0x100, 0x7FFFFFFF, -1, length + 2, length * 2};
        int choice = choices[rng.nextInt(choices.length)];
        byte[] field = switch (rng.nextInt(5)) {
            case 0 -> new byte[] {(byte) 0x80};                                              // indefinite
            case 1 -> new byte[] {(byte) 0x84, (byte) (choice >>> 24), (byte) (choice >>> 16), (byte) (choice >>> 8), (byte) choice};
            case 2 -> new byte[] {(byte) (0x80 | (1 + rng.nextInt(8))), (byte) rng.nextInt(256)};  // odd long forms
            case 3 -> new byte[] {(byte) 0x82, (byte) (length >>> 8), (byte) length};          // the same, not minimal
            default -> lengthField(choice);
        };
        return replace(in, lengthAt, e[1] - lengthAt, field);
    }

    private static byte[] lengthField(int n) {
        if (n >= 0 && n < 0x80) return new byte[] {(byte) n};
        if (n >= 0 && n < 0x100) return new byte[] {(byte) 0x81, (byte) n};
        if (n >= 0 && n < 0x10000) return new byte[] {(byte) 0x82, (byte) (n >>> 8), (byte) n};
        return new byte[] {(byte) 0x84, (byte) (n >>> 24), (byte) (n >>> 16), (byte) (n >>> 8), (byte) n};
    }

    /** A random element replaced by, or preceded by, one of another corpus entry. */
    private byte[] splice(Random rng, byte[] in) {
        byte[] donor = corpus.get(rng.nextInt(corpus.size())).bytes;
        List<int[]> ours = elements(in);
        List<int[]> theirs = elements(donor);
        if (ours.isEmpty() || theirs.isEmpty()) return insert(rng, in);
        int[] a = ours.get(rng.nextInt(ours.size()));
        int[] b = theirs.get(rng.nextInt(theirs.size()));
        byte[] piece = Arrays.copyOfRange(donor, b[0], b[2]);
        return rng.nextBoolean() ? edit(rng, in, a[0], a[2] - a[0], piece, a) : edit(rng, in, a[0], 0, piece, a);
    }

    private static byte[] duplicate(Random rng, byte[] in) {
        List<int[]> elements = elements(in);
        if (elements.isEmpty()) return insert(rng, in);
        int[] e = elements.get(rng.nextInt(elements.size()));
        byte[] copy = Arrays.copyOfRange(in, e[0], e[2]);
        int times = rng.nextInt(4) == 0 ? 1 + rng.nextInt(2000) : 1;
        times = Math.max(1, Math.min(times, (MAX_INPUT - in.length) / Math.max(1, copy.length)));
        byte[] piece = new byte[copy.length * times];
        for (int i = 0; i < times; i++) System.arraycopy(copy, 0, piece, i * copy.length, copy.length);
        return edit(rng, in, e[2], 0, piece, e);
    }

    /** One element's contents repeated into many kilobytes. */
    private static byte[] blowUp(Random rng, byte[] in) {
        List<int[]> elements = elements(in);
        if (elements.isEmpty()) return insert(rng, in);
        int[] e = elements.get(rng.nextInt(elements.size()));
        int unit = Math.max(1, Math.min(16, e[2] - e[1]));
        byte[] contents = new byte[size(rng)];
        for (int i = 0; i < contents.length; i++) contents[i] = e[2] > e[1] ? in[e[1] + i % unit] : (byte) 0xFF;
        return edit(rng, in, e[0], e[2] - e[0], element(in[e[0]], contents), e);
    }

    /** Inside an identifier (or anywhere, if there is none), a run of continuation bytes: one arc of many bytes. */
    private static byte[] longArc(Random rng, byte[] in) {
        List<int[]> oids = new ArrayList<>();
        for (int[] e : elements(in)) if (in[e[0]] == 0x06 && e[2] > e[1]) oids.add(e);
        byte[] run = new byte[rng.nextInt(3) == 0 ? 1 + rng.nextInt(16) : size(rng)];
        for (int i = 0; i < run.length; i++) run[i] = (byte) (0x80 | (rng.nextBoolean() ? 0x7F : rng.nextInt(128)));
        if (oids.isEmpty()) return edit(rng, in, rng.nextInt(in.length + 1), 0, run, null);
        int[] e = oids.get(rng.nextInt(oids.size()));
        byte[] contents = replace(Arrays.copyOfRange(in, e[1], e[2]), rng.nextInt(e[2] - e[1]), 0, run);
        return edit(rng, in, e[0], e[2] - e[0], element(in[e[0]], contents), e);
    }

    /** A size from 1 KiB to 128 KiB, smaller ones likelier. */
    private static int size(Random rng) {
        return (1 << 10) << rng.nextInt(8) >>> rng.nextInt(2);
    }

    private static byte[] element(byte tag, byte[] contents) {
        byte[] field = lengthField(contents.length);
        byte[] out = new byte[1 + field.length + contents.length];
        out[0] = tag;
        System.arraycopy(field, 0, out, 1, field.length);
        System.arraycopy(contents, 0, out, 1 + field.length, contents.length);
        return out;
    }

    /**
     * {@code removed} bytes at {@code at} replaced by {@code piece}; three
     * times in four the lengths of every element around the edit (around
     * {@code target}, the element replaced or followed, when there is one)
     * are made to match, so that the edit is read rather than refused at
     * the top.
     */
    private static byte[] edit(Random rng, byte[] in, int at, int removed, byte[] piece, int[] target) {
        if (rng.nextInt(4) == 0) return replace(in, at, removed, piece);
        List<int[]> around = new ArrayList<>();
        for (int[] e : elements(in)) {
            boolean encloses = target != null ? e[0] != target[0] && e[1] <= target[0] && target[2] <= e[2]
                    : e[1] <= at && at + removed <= e[2];
            if (encloses) around.add(e);
        }
        byte[] out = replace(in, at, removed, piece);
        int delta = piece.length - removed;
        around.sort((x, y) -> Integer.compare(y[0], x[0]));   // innermost first: the outer headers stay in place
        for (int[] e : around) {
            int fieldAt = e[0] + 1;
            int oldField = e[1] - fieldAt;
            byte[] field = lengthField(e[2] - e[1] + delta);
            out = replace(out, fieldAt, oldField, field);
            delta += field.length - oldField;
        }
        return out;
    }

    private static byte[] replace(byte[] in, int at, int removed, byte[] piece) {
        byte[] out = new byte[in.length - removed + piece.length];
        System.arraycopy(in, 0, out, 0, at);
        System.arraycopy(piece, 0, out, at, piece.length);
        System.arraycopy(in, at + removed, out, at + piece.length, in.length - at - removed);
        return out;
    }

    /**
     * The elements of an encoding found by a tolerant walk (definite
     * lengths, constructed tags and BIT STRINGs entered): each as tag
     * position, contents start and contents end.
     */
    private static List<int[]> elements(byte[] in) {
        List<int[]> out = new ArrayList<>();
        walk(in, 0, in.length, out, 0);
        return out;
    }

    private static void walk(byte[] in, int pos, int end, List<int[]> out, int depth) {
        while (pos + 2 <= end && out.size() < 512 && depth < 32) {
            int tag = in[pos] & 0xFF;
            int first = in[pos + 1] & 0xFF;
            int at = pos + 2;
            long length;
            if (first < 0x80) {
                length = first;
            } else {
                int n = first & 0x7F;
                if (n == 0 || n > 4 || at + n > end) return;
                length = 0;
                for (int i = 0; i < n; i++) length = (length << 8) | (in[at++] & 0xFF);
            }
            if (length > end - at) return;
            int contentsEnd = at + (int) length;
            out.add(new int[] {pos, at, contentsEnd});
            if ((tag & 0x20) != 0) walk(in, at, contentsEnd, out, depth + 1);
            else if (tag == 0x03 && length > 1) walk(in, at + 1, contentsEnd, out, depth + 1);
            else if (tag == 0x04) walk(in, at, contentsEnd, out, depth + 1);
            pos = contentsEnd;
        }
    }

    // ---- Seeds ----------------------------------------------------------------------

    private static final String[] CURVES = {"GostR3410-2001-CryptoPro-A", "GostR3410-2001-CryptoPro-B",
        "GostR3410-2001-CryptoPro-C", "GostR3410-2001-CryptoPro-XchA", "GostR3410-2001-CryptoPro-XchB",
        "GostR3410-2001-TestParamSet"};

    /** A SecureRandom of fixed output, so that BouncyCastle's signatures in the seeds are the same every run. */
    private static final class FixedRandom extends SecureRandom {
        private static final long serialVersionUID = 1L;
        private final Random random;

        FixedRandom(long seed) {
            random = new Random(seed);
        }

        @Override
        public void nextBytes(byte[] bytes) {
            random.nextBytes(bytes);
        }

        @Override
        public byte[] generateSeed(int n) {
            byte[] b = new byte[n];
            random.nextBytes(b);
            return b;
        }
    }

    private void seeds() throws Exception {
        KeyFactory bcKeys = KeyFactory.getInstance("ECGOST3410", bc);
        KeyPairGenerator generator = KeyPairGenerator.getInstance("ECGOST3410", sultra);
        FixedRandom fixed = new FixedRandom(3410);
        for (int c = 0; c < CURVES.length; c++) {
            generator.initialize(new ECGenParameterSpec(CURVES[c]));
            KeyPair throwaway = generator.generateKeyPair();
            ECParameterSpec params = ((ECKey) throwaway.getPublic()).getParams();
            ((Destroyable) throwaway.getPrivate()).destroy();
            BigInteger d = new BigInteger(250, new Random(c)).setBit(248);
            GOSTPrivateKey key = (GOSTPrivateKey) keys.generatePrivate(new ECPrivateKeySpec(d, params));
            PublicKey pub = key.getPublicKey();
            byte[] v1 = key.getEncoded();
            corpus.add(new Input(Kind.X509, pub.getEncoded()));
            corpus.add(new Input(Kind.PKCS8, v1));
            corpus.add(new Input(Kind.PKCS8, key.getEncodedWithPublicKey()));
            String hex = HEX.formatHex(v1);
            String le = hex.substring(hex.length() - 64);
            // The raw form (OpenSSL's GOST engine) and the INTEGER form of the same value.
            corpus.add(new Input(Kind.PKCS8, HEX.parseHex(relength(hex.replace("04220420" + le, "0420" + le)))));
            String be = HEX.formatHex(d.toByteArray());
            corpus.add(new Input(Kind.PKCS8, HEX.parseHex(relength(hex.replace("04220420" + le,
                    String.format("04%02x02%02x", be.length() / 2 + 2, be.length() / 2) + be)))));
            // BouncyCastle's encodings of the same keys, where it knows the curve.
            try {
                PrivateKey bcKey = bcKeys.generatePrivate(new PKCS8EncodedKeySpec(v1));
                corpus.add(new Input(Kind.PKCS8, bcKey.getEncoded()));
                corpus.add(new Input(Kind.X509, bcKeys.generatePublic(new X509EncodedKeySpec(pub.getEncoded())).getEncoded()));
                corpus.add(new Input(Kind.CERT, certificate(pub, bcKey, c, fixed)));
            } catch (InvalidKeySpecException unknownToBouncyCastle) {
                System.out.println("DerFuzz: BouncyCastle does not read " + CURVES[c] + " keys; no seeds of its own for it");
            }
            key.destroy();
        }
        String[] sets = {"Default", "E-TEST", "E-A", "E-B", "E-C", "E-D", "Param-Z", "D-TEST", "D-A"};
        for (int i = 0; i < sets.length; i++) {
            byte[] iv = new byte[8];
            new Random(i).nextBytes(iv);
            AlgorithmParameters ours = AlgorithmParameters.getInstance("GOST28147", sultra);
            ours.init(new com.nuvaro.security.gost.provider.GOST28147ParameterSpec(sets[i], iv));
            corpus.add(new Input(Kind.PARAMS, ours.getEncoded()));
        }
        for (String bcSet : new String[] {"E-A", "E-B", "E-C", "E-D", "Param-Z"}) {
            AlgorithmParameters theirs = AlgorithmParameters.getInstance("GOST28147", bc);
            theirs.init(new org.bouncycastle.jcajce.spec.GOST28147ParameterSpec(bcSet, new byte[8]));
            corpus.add(new Input(Kind.PARAMS, theirs.getEncoded()));
        }
    }

    /** The SEQUENCE's length recomputed after a replacement inside (hex of a DER SEQUENCE with a short or 0x81 length). */
    private static String relength(String hex) {
        String body = hex.startsWith("3081") ? hex.substring(6) : hex.substring(4);
        int n = body.length() / 2;
        return (n < 0x80 ? String.format("30%02x", n) : String.format("3081%02x", n)) + body;
    }

    /** A self-signed certificate of the key, signed by BouncyCastle with fixed randomness, with a few extensions. */
    private byte[] certificate(PublicKey pub, PrivateKey signer, int serial, SecureRandom random) throws Exception {
        X500Name name = new X500Name("CN=GOST fuzz " + serial + ", O=kelvadsultra");
        X509v3CertificateBuilder builder = new X509v3CertificateBuilder(name, BigInteger.valueOf(1000 + serial),
                new Date(1_700_000_000_000L), new Date(2_000_000_000_000L), name,
                SubjectPublicKeyInfo.getInstance(pub.getEncoded()));
        builder.addExtension(Extension.basicConstraints, true, new BasicConstraints(true));
        builder.addExtension(Extension.keyUsage, true, new KeyUsage(KeyUsage.keyCertSign | KeyUsage.digitalSignature));
        ContentSigner contentSigner = new JcaContentSignerBuilder("GOST3411withECGOST3410").setProvider(bc)
                .setSecureRandom(random).build(signer);
        return builder.build(contentSigner).getEncoded();
    }
}
