package com.nuvaro.security.gost;

import static com.nuvaro.security.gost.SultraC.*;
import static org.junit.jupiter.api.Assertions.*;

import java.math.BigInteger;
import java.nio.charset.StandardCharsets;
import java.security.SecureRandom;
import java.util.Arrays;
import java.util.Random;
import org.bouncycastle.asn1.cryptopro.ECGOST3410NamedCurves;
import org.bouncycastle.asn1.x9.X9ECParameters;
import org.bouncycastle.crypto.digests.GOST3411Digest;
import org.bouncycastle.crypto.engines.GOST28147Engine;
import org.bouncycastle.crypto.params.ECDomainParameters;
import org.bouncycastle.crypto.params.ECPrivateKeyParameters;
import org.bouncycastle.crypto.params.ECPublicKeyParameters;
import org.bouncycastle.crypto.params.ParametersWithRandom;
import org.bouncycastle.crypto.signers.ECGOST3410Signer;
import org.bouncycastle.math.ec.ECCurve;
import org.bouncycastle.math.ec.ECPoint;
import org.junit.jupiter.api.Test;

/** Key pairs, signing and verification through the natives, and against BouncyCastle. */
class Gost3410Test {

    // The example of GOST R 34.10-2001 (RFC 5832, section 7.1).
    static final BigInteger P = hexInt("8000000000000000000000000000000000000000000000000000000000000431");
    static final BigInteger Q = hexInt("8000000000000000000000000000000150FE8A1892976154C59CFC193ACCF5B3");
    static final BigInteger A = BigInteger.valueOf(7);
    static final BigInteger B = hexInt("5FBFF498AA938CE739B8E022FBAFEF40563F6E6A3472FC2A514C0CE9DAE23B7E");
    static final BigInteger X = BigInteger.TWO;
    static final BigInteger Y = hexInt("08E2A8A0E65147D4BD6316030E16D19C85C97F0A9CA267122B96ABBCEA7E8FC8");
    static final byte[] D = Hex.bytes("7A929ADE789BB9BE10ED359DD39A72C11B60961F49397EEE1D19CE9891EC3B28");
    static final byte[] QX = Hex.bytes("7F2B49E270DB6D90D8595BEC458B50C58585BA1D4E9B788F6689DBD8E56FD80B");
    static final byte[] QY = Hex.bytes("26F1B489D6701DD185C8413A977B3CBBAF64D1C593D26627DFFB101A87FF77DA");
    static final byte[] E = Hex.bytes("2DFBC1B372D89A1188C09C52E0EEC61FCE52032AB1022E8E67ECE6672B043EE5");
    static final byte[] RS = Hex.bytes("41AA28D2F1AB148280CD9ED56FEDA41974053554A42767B83AD043FD39DC0493"
            + "01456C64BA4642A1653C235A98A60249BCD6D3F746B631DF928014F6C5BF9C40");

    static final int SHARES = 24;  // offset of key_a; key_b follows at 56
    static final int CONTEXT_SIZE = 1624;

    static BigInteger hexInt(String s) {
        return new BigInteger(s, 16);
    }

    /** A non-negative number below 2^256 as 32 bytes, most significant first. */
    static byte[] be32(BigInteger v) {
        byte[] raw = v.toByteArray();
        byte[] out = new byte[32];
        int n = Math.min(raw.length, 32);
        System.arraycopy(raw, raw.length - n, out, 32 - n, n);
        return out;
    }

    static byte[] reversed(byte[] b) {
        byte[] out = new byte[b.length];
        for (int i = 0; i < b.length; i++) out[i] = b[b.length - 1 - i];
        return out;
    }

    static byte[] concat(byte[] a, byte[] b) {
        byte[] out = Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, out, a.length, b.length);
        return out;
    }

    /** A key-pair context on the built-in curve with a fresh random state. */
    static final class Pair implements AutoCloseable {
        final long random = sultra_Random_State();
        final long ctx = sultra_GOST_R3410();
        final long params;

        Pair() {
            this(0);
        }

        Pair(long params) {
            this.params = params;
            assertEquals(STATUS_OK, sultra_GOST_R3410_init(ctx, params, random));
        }

        Pair withExampleKeys() {
            assertEquals(STATUS_OK, sultra_GOST_R3410_set_private_key(ctx, D));
            assertEquals(STATUS_OK, sultra_GOST_R3410_gen_public_key(ctx));
            return this;
        }

        byte[] sign(byte[] digest) {
            byte[] sig = new byte[64];
            assertEquals(STATUS_OK, sultra_GOST_R3410_sign(ctx, digest, sig));
            return sig;
        }

        int verify(byte[] digest, byte[] sig) {
            return sultra_GOST_R3410_verify(ctx, digest, sig);
        }

        byte[][] publicKey() {
            byte[] x = new byte[32], y = new byte[32];
            assertEquals(STATUS_OK, sultra_GOST_R3410_get_public_key(ctx, x, y));
            return new byte[][] {x, y};
        }

        byte[] memory() {
            return NativeBlocks.read(ctx, 0, CONTEXT_SIZE);
        }

        @Override
        public void close() {
            assertEquals(STATUS_OK, sultra_GOST_R3410_clear(ctx));
            mem_free(ctx);
            mem_free(random);
        }
    }

    // ---- The natives on the built-in curve -------------------------------

    @Test
    void exampleKeysAndSignature() {
        try (Pair pair = new Pair().withExampleKeys()) {
            byte[][] q = pair.publicKey();
            assertEquals(Hex.of(QX), Hex.of(q[0]));
            assertEquals(Hex.of(QY), Hex.of(q[1]));
            byte[] d = new byte[32];
            assertEquals(STATUS_OK, sultra_GOST_R3410_get_private_key(pair.ctx, d));
            assertArrayEquals(D, d);
            assertEquals(STATUS_OK, pair.verify(E, RS));
            assertEquals(STATUS_OK, pair.verify(E, pair.sign(E)));
        }
    }

    @Test
    void privateKeyReadsBackReducedAndStableWhileTheSharesMove() {
        try (Pair pair = new Pair()) {
            assertEquals(STATUS_OK, sultra_GOST_R3410_set_private_key(pair.ctx, be32(Q.add(BigInteger.valueOf(5)))));
            byte[] first = new byte[32], second = new byte[32];
            byte[] shares0 = NativeBlocks.read(pair.ctx, SHARES, 64);
            assertEquals(STATUS_OK, sultra_GOST_R3410_get_private_key(pair.ctx, first));
            byte[] shares1 = NativeBlocks.read(pair.ctx, SHARES, 64);
            assertEquals(STATUS_OK, sultra_GOST_R3410_get_private_key(pair.ctx, second));
            byte[] shares2 = NativeBlocks.read(pair.ctx, SHARES, 64);
            assertArrayEquals(be32(BigInteger.valueOf(5)), first);
            assertArrayEquals(first, second);
            assertFalse(Arrays.equals(shares0, shares1));
            assertFalse(Arrays.equals(shares1, shares2));
        }
    }

    @Test
    void keyStatesThroughTheNatives() {
        try (Pair pair = new Pair()) {
            byte[] x = new byte[32], y = new byte[32];
            assertEquals(STATUS_KEY_ABSENT, sultra_GOST_R3410_gen_public_key(pair.ctx));
            assertEquals(STATUS_KEY_ABSENT, sultra_GOST_R3410_get_public_key(pair.ctx, x, y));
            assertEquals(STATUS_OK, sultra_GOST_R3410_set_public_key(pair.ctx, QX, QY));
            assertEquals(STATUS_KEY_PRESENT, sultra_GOST_R3410_gen_private_key(pair.ctx));
            assertEquals(STATUS_KEY_PRESENT, sultra_GOST_R3410_set_private_key(pair.ctx, D));
            assertEquals(STATUS_OK, sultra_GOST_R3410_verify(pair.ctx, E, RS));
            byte[] sig = new byte[64];
            assertEquals(STATUS_KEY_ABSENT, sultra_GOST_R3410_sign(pair.ctx, E, sig));
            assertArrayEquals(new byte[64], sig, "a failed signature writes nothing");
            assertEquals(STATUS_OK, sultra_GOST_R3410_clear_public_key(pair.ctx));
            assertEquals(STATUS_OK, sultra_GOST_R3410_gen_private_key(pair.ctx));
            assertEquals(STATUS_OK, sultra_GOST_R3410_gen_public_key(pair.ctx));
            assertEquals(STATUS_KEY_PRESENT, sultra_GOST_R3410_set_public_key(pair.ctx, QX, QY));
            assertEquals(STATUS_OK, pair.verify(E, pair.sign(E)));
            assertEquals(STATUS_ALREADY_INITIALIZED, sultra_GOST_R3410_init(pair.ctx, 0, 0));
        }
    }

    @Test
    void argumentsAndContextsAreCheckedFirst() {
        long fresh = sultra_GOST_R3410();
        byte[] b32 = new byte[32], b64 = new byte[64];
        // Null arrays, arrays too short and the 0 handle: 15 without calling further.
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_R3410_set_private_key(fresh, null));
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_R3410_get_public_key(fresh, b32, null));
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_R3410_sign(fresh, b32, new byte[63]));
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_R3410_verify(fresh, new byte[31], b64));
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_R3410_set_public_key(0, b32, b32));
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_R3410_clear(0));
        // Fresh memory: 14 from every use, clear and init take it over.
        assertEquals(STATUS_WRONG_CONTEXT, sultra_GOST_R3410_gen_private_key(fresh));
        assertEquals(STATUS_WRONG_CONTEXT, sultra_GOST_R3410_clear_private_key(fresh));
        assertEquals(STATUS_WRONG_CONTEXT, sultra_GOST_R3410_verify(fresh, b32, b64));
        assertEquals(STATUS_OK, sultra_GOST_R3410_clear(fresh));
        assertEquals(STATUS_NOT_INITIALIZED, sultra_GOST_R3410_clear_public_key(fresh));
        assertEquals(STATUS_NOT_INITIALIZED, sultra_GOST_R3410_sign(fresh, b32, b64));
        // Another kind is refused by every operation.
        long hash = sultra_GOST_R3411();
        assertEquals(STATUS_OK, sultra_GOST_R3411_init(hash, 0, 0, null));
        assertEquals(STATUS_WRONG_CONTEXT, sultra_GOST_R3410_init(hash, 0, 0));
        assertEquals(STATUS_WRONG_CONTEXT, sultra_GOST_R3410_clear(hash));
        // A key-pair handle is not a parameters context.
        assertEquals(STATUS_BAD_ARGUMENT, sultra_GOST_R3410_init(fresh, hash, 0));
        mem_free(hash);
        mem_free(fresh);
    }

    @Test
    void parametersClearedAfterBindingGiveTwoExceptFromTheClears() {
        long params = sultra_GOST_R3410_Params();
        assertEquals(STATUS_OK, sultra_GOST_R3410_params_set(params, be32(P), be32(Q), be32(A), be32(B), be32(X), be32(Y)));
        try (Pair pair = new Pair(params).withExampleKeys()) {
            assertEquals(STATUS_OK, sultra_GOST_R3410_params_clear(params));
            byte[] b32 = new byte[32], b64 = new byte[64];
            int[] statuses = {
                sultra_GOST_R3410_gen_private_key(pair.ctx), sultra_GOST_R3410_gen_public_key(pair.ctx),
                sultra_GOST_R3410_set_private_key(pair.ctx, D), sultra_GOST_R3410_set_public_key(pair.ctx, QX, QY),
                sultra_GOST_R3410_get_private_key(pair.ctx, b32), sultra_GOST_R3410_get_public_key(pair.ctx, b32, b32),
                sultra_GOST_R3410_sign(pair.ctx, E, b64), sultra_GOST_R3410_verify(pair.ctx, E, RS),
            };
            for (int s : statuses) assertEquals(STATUS_NOT_INITIALIZED, s);
            assertArrayEquals(new byte[32], b32);
            assertArrayEquals(new byte[64], b64);
            assertEquals(STATUS_OK, sultra_GOST_R3410_clear_public_key(pair.ctx));
            assertEquals(STATUS_OK, sultra_GOST_R3410_clear_private_key(pair.ctx));
        }
        mem_free(params);
    }

    @Test
    void verificationTouchesNeitherContextNorRandomState() {
        try (Pair pair = new Pair().withExampleKeys()) {
            byte[] sig = pair.sign(E);
            byte[] context = pair.memory();
            byte[] random = NativeBlocks.read(pair.random, 0, 44);
            assertEquals(STATUS_OK, pair.verify(E, sig));
            assertEquals(STATUS_SIGNATURE_MISMATCH, pair.verify(D, sig));
            assertArrayEquals(context, pair.memory());
            assertArrayEquals(random, NativeBlocks.read(pair.random, 0, 44));
        }
    }

    @Test
    void changedBytesAndSwappedHalvesDoNotVerify() {
        try (Pair pair = new Pair().withExampleKeys()) {
            byte[] sig = pair.sign(E);
            for (int i = 0; i < 32; i++) {
                byte[] digest = E.clone();
                digest[i] ^= 0x40;
                assertEquals(STATUS_SIGNATURE_MISMATCH, pair.verify(digest, sig), "digest byte " + i);
            }
            for (int i = 0; i < 64; i++) {
                byte[] bad = sig.clone();
                bad[i] ^= 0x01;
                int status = pair.verify(E, bad);
                assertTrue(status == STATUS_SIGNATURE_MISMATCH || status == STATUS_SIGNATURE_R_RANGE
                        || status == STATUS_SIGNATURE_S_RANGE, "signature byte " + i + ": " + status);
            }
            byte[] swapped = concat(Arrays.copyOfRange(sig, 32, 64), Arrays.copyOfRange(sig, 0, 32));
            assertNotEquals(STATUS_OK, pair.verify(E, swapped));
            // r tested before s.
            assertEquals(STATUS_SIGNATURE_R_ZERO, pair.verify(E, concat(new byte[32], be32(Q))));
            assertEquals(STATUS_SIGNATURE_R_RANGE, pair.verify(E, concat(be32(Q), new byte[32])));
            assertEquals(STATUS_SIGNATURE_S_ZERO, pair.verify(E, concat(be32(BigInteger.ONE), new byte[32])));
            assertEquals(STATUS_SIGNATURE_S_RANGE, pair.verify(E, concat(be32(BigInteger.ONE), be32(Q))));
        }
    }

    @Test
    void defaultRandomStateSignsToo() {
        long ctx = sultra_GOST_R3410();
        assertEquals(STATUS_OK, sultra_GOST_R3410_init(ctx, 0, 0));
        assertEquals(STATUS_OK, sultra_GOST_R3410_gen_private_key(ctx));
        assertEquals(STATUS_OK, sultra_GOST_R3410_gen_public_key(ctx));
        byte[] sig = new byte[64];
        assertEquals(STATUS_OK, sultra_GOST_R3410_sign(ctx, E, sig));
        assertEquals(STATUS_OK, sultra_GOST_R3410_verify(ctx, E, sig));
        assertEquals(STATUS_OK, sultra_GOST_R3410_clear(ctx));
        assertArrayEquals(new byte[64], NativeBlocks.read(ctx, SHARES, 64), "clear wipes the shares");
        mem_free(ctx);
    }

    // ---- Interoperability with BouncyCastle ------------------------------

    /** A curve as BouncyCastle's domain and as our parameters context. */
    record Curve(String name, ECDomainParameters domain) {
        long ours() {
            ECPoint g = domain.getG().normalize();
            long params = sultra_GOST_R3410_Params();
            assertEquals(STATUS_OK, sultra_GOST_R3410_params_set(params, be32(domain.getCurve().getField().getCharacteristic()),
                    be32(domain.getN()), be32(domain.getCurve().getA().toBigInteger()),
                    be32(domain.getCurve().getB().toBigInteger()), be32(g.getAffineXCoord().toBigInteger()),
                    be32(g.getAffineYCoord().toBigInteger())));
            return params;
        }
    }

    static Curve example() {
        ECCurve.Fp curve = new ECCurve.Fp(P, A, B, Q, BigInteger.ONE);
        return new Curve("example", new ECDomainParameters(curve, curve.createPoint(X, Y), Q));
    }

    static Curve named(String name) {
        X9ECParameters x9 = ECGOST3410NamedCurves.getByNameX9(name);
        return new Curve(name, new ECDomainParameters(x9.getCurve(), x9.getG(), x9.getN()));
    }

    static final Curve[] CURVES = {
        example(), named("GostR3410-2001-CryptoPro-A"), named("GostR3410-2001-CryptoPro-B"),
    };

    static ECGOST3410Signer bcSigner(ECDomainParameters domain, BigInteger d, SecureRandom random) {
        ECGOST3410Signer signer = new ECGOST3410Signer();
        signer.init(true, new ParametersWithRandom(new ECPrivateKeyParameters(d, domain), random));
        return signer;
    }

    static boolean bcVerify(ECDomainParameters domain, byte[][] q, byte[] message, byte[] sig) {
        ECPoint point = domain.getCurve().createPoint(new BigInteger(1, q[0]), new BigInteger(1, q[1]));
        ECGOST3410Signer verifier = new ECGOST3410Signer();
        verifier.init(false, new ECPublicKeyParameters(point, domain));
        return verifier.verifySignature(message, new BigInteger(1, Arrays.copyOfRange(sig, 0, 32)),
                new BigInteger(1, Arrays.copyOfRange(sig, 32, 64)));
    }

    @Test
    void theExampleCurveMatchesTheBuiltInOne() {
        // The example key gives the same public key on parameters set from BouncyCastle's domain.
        long params = example().ours();
        try (Pair pair = new Pair(params).withExampleKeys()) {
            assertArrayEquals(QX, pair.publicKey()[0]);
        }
        mem_free(params);
    }

    /**
     * Ours signs, BouncyCastle verifies, and the other way round, with random keys and digests.
     * BouncyCastle reads the message bytes least significant first (it reverses them before
     * forming e); we read the digest most significant first, so BouncyCastle gets the reversed bytes.
     */
    @Test
    void signaturesInteroperateWithBouncyCastle() {
        SecureRandom bcRandom = new SecureRandom();
        Random digests = new Random(20240501L);
        for (Curve curve : CURVES) {
            long params = curve.ours();
            try (Pair ours = new Pair(params); Pair theirs = new Pair(params)) {
                assertEquals(STATUS_OK, sultra_GOST_R3410_gen_private_key(ours.ctx));
                assertEquals(STATUS_OK, sultra_GOST_R3410_gen_public_key(ours.ctx));
                byte[][] ourQ = ours.publicKey();

                BigInteger bcD = new BigInteger(curve.domain().getN().bitLength() - 1, bcRandom).add(BigInteger.ONE);
                ECPoint bcQ = curve.domain().getG().multiply(bcD).normalize();
                byte[][] theirQ = {be32(bcQ.getAffineXCoord().toBigInteger()), be32(bcQ.getAffineYCoord().toBigInteger())};
                assertEquals(STATUS_OK, sultra_GOST_R3410_set_public_key(theirs.ctx, theirQ[0], theirQ[1]));
                ECGOST3410Signer signer = bcSigner(curve.domain(), bcD, bcRandom);

                for (int round = 0; round < 16; round++) {
                    String where = curve.name() + " round " + round;
                    byte[] digest = new byte[32];
                    digests.nextBytes(digest);
                    byte[] sig = ours.sign(digest);
                    assertTrue(bcVerify(curve.domain(), ourQ, reversed(digest), sig), where);
                    assertFalse(bcVerify(curve.domain(), ourQ, digest, sig), where + ": byte order matters");

                    BigInteger[] rs = signer.generateSignature(reversed(digest));
                    byte[] bcSig = concat(be32(rs[0]), be32(rs[1]));
                    assertEquals(STATUS_OK, theirs.verify(digest, bcSig), where);
                    assertEquals(STATUS_SIGNATURE_MISMATCH, theirs.verify(reversed(digest), bcSig), where);
                }

                // BouncyCastle has no e = 0 -> 1 rule: digests that are 0 mod q are checked as the digest 1.
                byte[] one = be32(BigInteger.ONE);
                for (byte[] zeroModQ : new byte[][] {new byte[32], be32(curve.domain().getN())}) {
                    byte[] sig = ours.sign(zeroModQ);
                    assertTrue(bcVerify(curve.domain(), ourQ, reversed(one), sig), curve.name());
                    BigInteger[] rs = signer.generateSignature(reversed(one));
                    assertEquals(STATUS_OK, theirs.verify(zeroModQ, concat(be32(rs[0]), be32(rs[1]))), curve.name());
                }
            }
            mem_free(params);
        }
    }

    /**
     * The signature from end to end: our hash emits its digest least significant byte first, the
     * signature reads most significant first, so the Java side reverses the digest. BouncyCastle,
     * given the same message, hashes it and signs the digest as it stands.
     */
    @Test
    void hashThenSignInteroperatesWithBouncyCastle() {
        byte[] message = "Suppose the original message has length = 50 bytes".getBytes(StandardCharsets.US_ASCII);
        long hash = sultra_GOST_R3411();
        assertEquals(STATUS_OK, sultra_GOST_R3411_init(hash, 0, 0, null));
        assertEquals(STATUS_OK, sultra_GOST_R3411_update(hash, message, 0, message.length));
        byte[] digest = new byte[32];
        assertEquals(STATUS_OK, sultra_GOST_R3411_final(hash, digest));
        mem_free(hash);

        GOST3411Digest bcHash = new GOST3411Digest(GOST28147Engine.getSBox("D-TEST"));
        bcHash.update(message, 0, message.length);
        byte[] bcDigest = new byte[32];
        bcHash.doFinal(bcDigest, 0);
        assertArrayEquals(bcDigest, digest);

        try (Pair pair = new Pair().withExampleKeys()) {
            byte[] sig = pair.sign(reversed(digest));
            assertTrue(bcVerify(example().domain(), pair.publicKey(), bcDigest, sig));
            assertEquals(STATUS_OK, pair.verify(reversed(digest), sig));
        }
    }
}
