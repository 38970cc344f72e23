package com.nuvaro.security.gost.provider;

import static org.junit.jupiter.api.Assertions.*;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyFactory;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.PrivateKey;
import java.security.Provider;
import java.security.PublicKey;
import java.security.Signature;
import java.security.spec.ECGenParameterSpec;
import java.security.spec.PKCS8EncodedKeySpec;
import java.security.spec.X509EncodedKeySpec;
import java.util.ArrayList;
import java.util.Base64;
import java.util.List;
import java.util.Random;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Keys and signatures exchanged with OpenSSL's GOST engine, when it is installed. */
class GOST3410OpenSslTest {

    static final Provider SULTRA = new SultraProvider();

    record Result(int exit, String output) {}

    static Result openssl(Path dir, String... args) throws Exception {
        List<String> command = new ArrayList<>(List.of("openssl"));
        command.addAll(List.of(args));
        Process p = new ProcessBuilder(command).directory(dir.toFile()).redirectErrorStream(true).start();
        p.getOutputStream().close();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(p.waitFor(60, TimeUnit.SECONDS), "openssl did not finish");
        return new Result(p.exitValue(), out);
    }

    static void ok(Path dir, String... args) throws Exception {
        Result r = openssl(dir, args);
        assertEquals(0, r.exit(), String.join(" ", args) + "\n" + r.output());
    }

    @BeforeAll
    static void engineInstalled(@TempDir Path dir) {
        boolean present;
        try {
            present = openssl(dir, "engine", "gost").exit() == 0;
        } catch (Exception e) {
            present = false;
        }
        assumeTrue(present, "OpenSSL's GOST engine is not installed");
    }

    static byte[] pem(Path file) throws Exception {
        String text = Files.readString(file);
        String body = text.substring(text.indexOf("-----", text.indexOf("BEGIN")) + 5, text.indexOf("-----END"));
        return Base64.getMimeDecoder().decode(body.trim());
    }

    static void writePem(Path file, String label, byte[] der) throws Exception {
        Files.writeString(file, "-----BEGIN " + label + "-----\n"
                + Base64.getMimeEncoder(64, new byte[] {'\n'}).encodeToString(der)
                + "\n-----END " + label + "-----\n");
    }

    static byte[] sign(PrivateKey key, byte[] message) throws Exception {
        Signature s = Signature.getInstance("GOST3411withECGOST3410", SULTRA);
        s.initSign(key);
        s.update(message);
        return s.sign();
    }

    static boolean verify(PublicKey key, byte[] message, byte[] sig) throws Exception {
        Signature s = Signature.getInstance("GOST3411withECGOST3410", SULTRA);
        s.initVerify(key);
        s.update(message);
        return s.verify(sig);
    }

    @ParameterizedTest
    @CsvSource({"A, GostR3410-2001-CryptoPro-A", "B, GostR3410-2001-CryptoPro-B", "C, GostR3410-2001-CryptoPro-C",
            "XA, GostR3410-2001-CryptoPro-XchA", "XB, GostR3410-2001-CryptoPro-XchB"})
    void keysAndSignaturesTravelBothWays(String paramset, String curve, @TempDir Path dir) throws Exception {
        KeyFactory kf = KeyFactory.getInstance("ECGOST3410", SULTRA);
        Random rnd = new Random(paramset.hashCode());
        byte[] message = new byte[1 + rnd.nextInt(3000)];
        rnd.nextBytes(message);
        Files.write(dir.resolve("message"), message);
        Files.write(dir.resolve("empty"), new byte[0]);

        // OpenSSL's key read by us: the private key (raw little-endian form) derives OpenSSL's public key.
        ok(dir, "genpkey", "-engine", "gost", "-algorithm", "gost2001", "-pkeyopt", "paramset:" + paramset, "-out", "theirs.pem");
        ok(dir, "pkey", "-engine", "gost", "-in", "theirs.pem", "-pubout", "-out", "theirs.pub.pem");
        PrivateKey theirs = kf.generatePrivate(new PKCS8EncodedKeySpec(pem(dir.resolve("theirs.pem"))));
        PublicKey theirsPublic = kf.generatePublic(new X509EncodedKeySpec(pem(dir.resolve("theirs.pub.pem"))));
        assertArrayEquals(pem(dir.resolve("theirs.pub.pem")), ((GOST3410PrivateKey) theirs).publicKey().getEncoded());
        assertEquals(curve, ((GOST3410NamedCurveSpec) ((GOST3410PrivateKey) theirs).getParams()).getName());

        // Our key read by OpenSSL: it derives our public key from our PKCS#8.
        KeyPairGenerator g = KeyPairGenerator.getInstance("ECGOST3410", SULTRA);
        g.initialize(new ECGenParameterSpec(curve));
        KeyPair ours = g.generateKeyPair();
        writePem(dir.resolve("ours.pem"), "PRIVATE KEY", ours.getPrivate().getEncoded());
        writePem(dir.resolve("ours.pub.pem"), "PUBLIC KEY", ours.getPublic().getEncoded());
        ok(dir, "pkey", "-engine", "gost", "-in", "ours.pem", "-pubout", "-out", "ours.derived.pem");
        assertArrayEquals(ours.getPublic().getEncoded(), pem(dir.resolve("ours.derived.pem")));

        for (String file : new String[] {"message", "empty"}) {
            byte[] data = Files.readAllBytes(dir.resolve(file));
            // OpenSSL signs with both keys; we verify.
            for (String key : new String[] {"theirs", "ours"}) {
                ok(dir, "dgst", "-engine", "gost", "-md_gost94", "-sign", key + ".pem", "-out", key + ".sig", file);
                byte[] sig = Files.readAllBytes(dir.resolve(key + ".sig"));
                PublicKey pub = key.equals("theirs") ? theirsPublic : ours.getPublic();
                assertTrue(verify(pub, data, sig), curve + " " + key + " " + file);
            }
            // We sign with both keys; OpenSSL verifies, and refuses a flipped bit.
            for (String key : new String[] {"theirs", "ours"}) {
                byte[] sig = sign(key.equals("theirs") ? theirs : ours.getPrivate(), data);
                Files.write(dir.resolve("by-us.sig"), sig);
                Result r = openssl(dir, "dgst", "-engine", "gost", "-md_gost94", "-verify", key + ".pub.pem",
                        "-signature", "by-us.sig", file);
                assertEquals(0, r.exit(), curve + " " + key + " " + file + "\n" + r.output());
                assertTrue(r.output().contains("Verified OK"), r.output());
                sig[rnd.nextInt(64)] ^= (byte) (1 << rnd.nextInt(8));
                Files.write(dir.resolve("by-us.sig"), sig);
                r = openssl(dir, "dgst", "-engine", "gost", "-md_gost94", "-verify", key + ".pub.pem",
                        "-signature", "by-us.sig", file);
                assertNotEquals(0, r.exit(), r.output());
            }
        }
    }
}
