package com.nuvaro.security.gost;

import static org.junit.jupiter.api.Assertions.*;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.math.BigInteger;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.HexFormat;
import org.bouncycastle.crypto.digests.GOST3411Digest;
import org.bouncycastle.crypto.engines.GOST28147Engine;
import org.bouncycastle.crypto.params.KeyParameter;
import org.bouncycastle.crypto.params.ParametersWithSBox;
import org.bouncycastle.math.ec.ECCurve;
import org.bouncycastle.math.ec.ECPoint;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

class NativeLibraryTest {

    private static final HexFormat HEX = HexFormat.of().withUpperCase();

    @Test
    void extractionMakesAPrivateDirectoryAndFile(@TempDir Path base) throws IOException {
        byte[] content = {1, 2, 3, 4, 5};
        Path file = NativeLibrary.extract(new ByteArrayInputStream(content), base);
        try {
            assertEquals(base, file.getParent().getParent());
            assertEquals("rwx------", PosixFilePermissions.toString(Files.getPosixFilePermissions(file.getParent())));
            assertEquals("rw-------", PosixFilePermissions.toString(Files.getPosixFilePermissions(file)));
            assertArrayEquals(content, Files.readAllBytes(file));
            // A second extraction never reuses the first one's directory.
            Path second = NativeLibrary.extract(new ByteArrayInputStream(content), base);
            assertNotEquals(file.getParent(), second.getParent());
            Files.delete(second);
            Files.delete(second.getParent());
        } finally {
            Files.deleteIfExists(file);
            Files.deleteIfExists(file.getParent());
        }
    }

    /** The self-test's 28147-89 and 34.11-94 answers are BouncyCastle's under the test parameters. */
    @Test
    void theSelfTestsSymmetricAnswersAreBouncyCastles() {
        GOST28147Engine engine = new GOST28147Engine();
        engine.init(true, new ParametersWithSBox(new KeyParameter(NativeLibrary.ECB_KEY), GOST28147Engine.getSBox("D-TEST")));
        byte[] cipher = new byte[NativeLibrary.MESSAGE.length];
        for (int i = 0; i < cipher.length; i += 8) engine.processBlock(NativeLibrary.MESSAGE, i, cipher, i);
        assertEquals(NativeLibrary.ECB_CIPHERTEXT, HEX.formatHex(cipher));

        GOST3411Digest digest = new GOST3411Digest(GOST28147Engine.getSBox("D-TEST"));
        digest.update(NativeLibrary.MESSAGE, 0, NativeLibrary.MESSAGE.length);
        byte[] out = new byte[32];
        digest.doFinal(out, 0);
        assertEquals(NativeLibrary.MESSAGE_DIGEST, HEX.formatHex(out));
    }

    /**
     * The self-test's curve is the 34.10-2001 example curve with the base
     * point negated, and its answer is the example public key negated, which
     * BouncyCastle's arithmetic gives for the example private key.
     */
    @Test
    void theSelfTestsCurveIsTheExampleCurveWithTheBasePointNegated() {
        BigInteger[] n = new BigInteger[NativeLibrary.CURVE.length];
        for (int i = 0; i < n.length; i++) n[i] = new BigInteger(NativeLibrary.CURVE[i], 16);
        BigInteger p = n[0];
        assertEquals(Gost3410Test.P, p);
        assertEquals(Gost3410Test.Q, n[1]);
        assertEquals(Gost3410Test.A, n[2]);
        assertEquals(Gost3410Test.B, n[3]);
        assertEquals(Gost3410Test.X, n[4]);
        assertEquals(p.subtract(Gost3410Test.Y), n[5]);

        ECCurve curve = new ECCurve.Fp(p, n[2], n[3], n[1], BigInteger.ONE);
        ECPoint q = curve.createPoint(n[4], n[5]).multiply(new BigInteger(NativeLibrary.PRIVATE_KEY, 16)).normalize();
        assertEquals(new BigInteger(NativeLibrary.PUBLIC_X, 16), q.getAffineXCoord().toBigInteger());
        assertEquals(new BigInteger(NativeLibrary.PUBLIC_Y, 16), q.getAffineYCoord().toBigInteger());
        assertEquals(new BigInteger(1, Gost3410Test.QX), q.getAffineXCoord().toBigInteger());
        assertEquals(p.subtract(new BigInteger(1, Gost3410Test.QY)), q.getAffineYCoord().toBigInteger());
        assertEquals(new BigInteger(1, Gost3410Test.D), new BigInteger(NativeLibrary.PRIVATE_KEY, 16));
    }
}
