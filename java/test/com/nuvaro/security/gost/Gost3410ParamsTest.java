package com.nuvaro.security.gost;

import static com.nuvaro.security.gost.SultraC.*;
import static org.junit.jupiter.api.Assertions.*;

import java.math.BigInteger;
import org.bouncycastle.asn1.cryptopro.ECGOST3410NamedCurves;
import org.bouncycastle.asn1.x9.X9ECParameters;
import org.bouncycastle.math.ec.ECPoint;
import org.junit.jupiter.api.Test;

/** Curve parameter contexts, checked against BouncyCastle's GOST curves. */
class Gost3410ParamsTest {

    static final String P = "8000000000000000000000000000000000000000000000000000000000000431";
    static final String Q = "8000000000000000000000000000000150FE8A1892976154C59CFC193ACCF5B3";
    static final String A = "0000000000000000000000000000000000000000000000000000000000000007";
    static final String B = "5FBFF498AA938CE739B8E022FBAFEF40563F6E6A3472FC2A514C0CE9DAE23B7E";
    static final String X = "0000000000000000000000000000000000000000000000000000000000000002";
    static final String Y = "08E2A8A0E65147D4BD6316030E16D19C85C97F0A9CA267122B96ABBCEA7E8FC8";

    static final int BASE_TABLE = 276;
    static final int POINT = 96;
    static final int A_IS_MINUS_3 = 272;

    static byte[] be32(BigInteger v) {
        byte[] raw = v.toByteArray();
        byte[] out = new byte[32];
        int n = Math.min(raw.length, 32);
        System.arraycopy(raw, raw.length - n, out, 32 - n, n);
        return out;
    }

    static BigInteger num(byte[] be) {
        return new BigInteger(1, be);
    }

    /** An int256 as stored: eight words, least significant first, each little-endian. */
    static BigInteger stored(long block, int offset) {
        byte[] le = NativeBlocks.read(block, offset, 32);
        byte[] be = new byte[32];
        for (int i = 0; i < 32; i++) be[i] = le[31 - i];
        return num(be);
    }

    static byte[][] example() {
        return new byte[][] {Hex.bytes(P), Hex.bytes(Q), Hex.bytes(A), Hex.bytes(B), Hex.bytes(X), Hex.bytes(Y)};
    }

    static byte[][] fromBouncyCastle(X9ECParameters c) {
        BigInteger p = c.getCurve().getField().getCharacteristic();
        ECPoint g = c.getG().normalize();
        return new byte[][] {be32(p), be32(c.getN()), be32(c.getCurve().getA().toBigInteger()),
                be32(c.getCurve().getB().toBigInteger()), be32(g.getAffineXCoord().toBigInteger()),
                be32(g.getAffineYCoord().toBigInteger())};
    }

    static int set(long ctx, byte[][] v) {
        return sultra_GOST_R3410_params_set(ctx, v[0], v[1], v[2], v[3], v[4], v[5]);
    }

    static byte[][] get(long ctx) {
        byte[][] out = new byte[6][32];
        assertEquals(0, sultra_GOST_R3410_params_get(ctx, out[0], out[1], out[2], out[3], out[4], out[5]));
        return out;
    }

    @Test
    void exampleCurveRoundTrips() {
        long ctx = sultra_GOST_R3410_Params();
        byte[][] in = example();
        assertEquals(0, set(ctx, in));
        byte[][] out = get(ctx);
        for (int i = 0; i < 6; i++) assertArrayEquals(in[i], out[i], "number " + i);
        assertEquals(0, NativeBlocks.readInt(ctx, A_IS_MINUS_3));
        mem_free(ctx);
    }

    /** Every entry of the fixed-base table is (2i + 1) G, as BouncyCastle computes it. */
    @Test
    void bouncyCastleCurvesGiveTheSameTables() {
        for (String name : new String[] {"GostR3410-2001-CryptoPro-A", "GostR3410-2001-CryptoPro-B",
                "GostR3410-2001-CryptoPro-C", "GostR3410-2001-CryptoPro-XchB"}) {
            X9ECParameters c = ECGOST3410NamedCurves.getByNameX9(name);
            byte[][] in = fromBouncyCastle(c);
            long ctx = sultra_GOST_R3410_Params();
            assertEquals(0, set(ctx, in), name);
            byte[][] out = get(ctx);
            for (int i = 0; i < 6; i++) assertArrayEquals(in[i], out[i], name + " number " + i);

            BigInteger p = num(in[0]);
            boolean minus3 = num(in[2]).equals(p.subtract(BigInteger.valueOf(3)));
            assertEquals(minus3 ? 1 : 0, NativeBlocks.readInt(ctx, A_IS_MINUS_3), name);
            BigInteger rInverse = BigInteger.ONE.shiftLeft(256).modInverse(p);
            ECPoint g = c.getG();
            ECPoint twice = g.twice();
            ECPoint multiple = g;
            for (int i = 0; i < 64; i++) {
                ECPoint expected = multiple.normalize();
                int at = BASE_TABLE + POINT * i;
                BigInteger x = stored(ctx, at).multiply(rInverse).mod(p);
                BigInteger y = stored(ctx, at + 32).multiply(rInverse).mod(p);
                BigInteger z = stored(ctx, at + 64).multiply(rInverse).mod(p);
                assertEquals(expected.getAffineXCoord().toBigInteger(), x, name + " entry " + i);
                assertEquals(expected.getAffineYCoord().toBigInteger(), y, name + " entry " + i);
                assertEquals(BigInteger.ONE, z, name + " entry " + i);
                multiple = multiple.add(twice);
            }
            mem_free(ctx);
        }
    }

    @Test
    void coefficientsAreReadBackReducedAndModuliExactly() {
        byte[][] in = example();
        BigInteger p = num(in[0]);
        in[2] = be32(num(in[2]).add(p));
        in[3] = be32(num(in[3]).add(p));
        long ctx = sultra_GOST_R3410_Params();
        assertEquals(0, set(ctx, in));
        byte[][] out = get(ctx);
        assertArrayEquals(Hex.bytes(A), out[2]);
        assertArrayEquals(Hex.bytes(B), out[3]);
        assertArrayEquals(in[0], out[0]);
        assertArrayEquals(in[1], out[1]);
        mem_free(ctx);
    }

    @Test
    void getWritesOnlyTheOutputsAsked() {
        long ctx = sultra_GOST_R3410_Params();
        assertEquals(0, set(ctx, example()));
        byte[] p = new byte[32], q = new byte[32], a = new byte[32], b = new byte[32], y = new byte[32];
        java.util.Arrays.fill(y, (byte) 0x5A);
        assertEquals(0, sultra_GOST_R3410_params_get(ctx, p, q, a, b, null, y));
        assertArrayEquals(Hex.bytes(P), p);
        assertArrayEquals(Hex.bytes(B), b);
        for (byte v : y) assertEquals((byte) 0x5A, v);
        assertEquals(0, sultra_GOST_R3410_params_get(ctx, null, null, null, null, null, null));
        mem_free(ctx);
    }

    @Test
    void lifecycleAndBadArguments() {
        byte[][] v = example();
        long ctx = sultra_GOST_R3410_Params();
        byte[] out = new byte[32];
        assertEquals(14, sultra_GOST_R3410_params_get(ctx, out, null, null, null, null, null));
        assertEquals(15, sultra_GOST_R3410_params_set(ctx, v[0], v[1], v[2], null, v[4], v[5]));
        assertEquals(0x6ABCDEF7, NativeBlocks.readInt(ctx, 0));
        assertEquals(0, NativeBlocks.readInt(ctx, 4));
        assertEquals(2, sultra_GOST_R3410_params_get(ctx, out, null, null, null, null, null));

        // An array shorter than a number is refused before the core runs.
        assertEquals(15, sultra_GOST_R3410_params_set(ctx, v[0], v[1], v[2], new byte[31], v[4], v[5]));
        assertEquals(15, sultra_GOST_R3410_params_set(ctx, new byte[32], v[1], v[2], v[3], v[4], v[5]),
                "a zero p is unusable");

        assertEquals(0, set(ctx, v));
        assertEquals(1, set(ctx, v));
        assertEquals(15, sultra_GOST_R3410_params_get(ctx, new byte[8], null, null, null, null, null));
        assertEquals(0, sultra_GOST_R3410_params_clear(ctx));
        assertEquals(2, sultra_GOST_R3410_params_get(ctx, out, null, null, null, null, null));
        byte[][] a = fromBouncyCastle(ECGOST3410NamedCurves.getByNameX9("GostR3410-2001-CryptoPro-A"));
        assertEquals(0, set(ctx, a));
        assertArrayEquals(a[0], get(ctx)[0]);

        assertEquals(15, set(0, v));
        assertEquals(15, sultra_GOST_R3410_params_get(0, out, null, null, null, null, null));
        assertEquals(15, sultra_GOST_R3410_params_clear(0));
        long other = sultra_GOST_R3410();
        NativeBlocks.writeInt(other, 0, 0x6ABCDEF8);
        assertEquals(14, set(other, v));
        assertEquals(14, sultra_GOST_R3410_params_clear(other));
        mem_free(other);
        mem_free(ctx);
    }

    @Test
    void basePointOffTheCurveIsAccepted() {
        byte[][] v = example();
        v[5] = Hex.bytes("0000000000000000000000000000000000000000000000000000000000000005");
        long ctx = sultra_GOST_R3410_Params();
        assertEquals(0, set(ctx, v));
        assertArrayEquals(v[5], get(ctx)[5]);
        mem_free(ctx);
    }
}
