package com.nuvaro.security.gost.provider;

import static org.junit.jupiter.api.Assertions.*;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.nuvaro.security.gost.provider.FreshJvm.Run;
import com.nuvaro.security.gost.provider.GOST3410OpenSslTest.Result;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import org.bouncycastle.asn1.cms.ContentInfo;
import org.bouncycastle.cms.CMSSignedData;
import org.bouncycastle.jce.provider.BouncyCastleProvider;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * BouncyCastle's PKIX and CMS API with "Sultra" as its only provider
 * (BouncyCastle's own provider is never installed), against OpenSSL's GOST
 * engine: certificate chains and SignedData built through
 * {@code JcaContentSignerBuilder} and {@code CMSSignedDataGenerator} verify
 * in {@code openssl verify} and {@code openssl cms -verify}; certificates
 * and SignedData made by OpenSSL verify through
 * {@code JcaContentVerifierProviderBuilder} and
 * {@code JcaSimpleSignerInfoVerifierBuilder}. Each side runs in a fresh
 * virtual machine with the provider installed, so that nothing changes for
 * the other tests.
 */
class GOST3410PkixCmsTest {

    @BeforeAll
    static void engineInstalled(@TempDir Path dir) {
        Result engine;
        try {
            engine = GOST3410OpenSslTest.openssl(dir, "engine", "gost");
        } catch (Exception e) {
            engine = new Result(1, e.toString());
        }
        assumeTrue(engine.exit() == 0, "OpenSSL's GOST engine is not installed");
    }

    /** The jar, then BouncyCastle's provider, ASN.1 and PKIX jars as this JVM found them. */
    private static String classPath() throws Exception {
        StringBuilder path = new StringBuilder(FreshJvm.apiJar());
        for (Class<?> c : List.of(BouncyCastleProvider.class, ContentInfo.class, CMSSignedData.class)) {
            path.append(':').append(Path.of(c.getProtectionDomain().getCodeSource().getLocation().toURI()));
        }
        return path.toString();
    }

    private static Result openssl(Path dir, String... args) throws Exception {
        return GOST3410OpenSslTest.openssl(dir, args);
    }

    private static void ok(Path dir, String... args) throws Exception {
        GOST3410OpenSslTest.ok(dir, args);
    }

    private static byte[] random(long seed, int n) {
        byte[] b = new byte[n];
        new Random(seed).nextBytes(b);
        return b;
    }

    /** The imports of both children. */
    private static final String IMPORTS = """
            import java.io.*;
            import java.math.BigInteger;
            import java.nio.file.*;
            import java.security.*;
            import java.security.cert.*;
            import java.security.spec.*;
            import java.util.*;
            import org.bouncycastle.asn1.x500.X500Name;
            import org.bouncycastle.asn1.x509.BasicConstraints;
            import org.bouncycastle.asn1.x509.Extension;
            import org.bouncycastle.asn1.x509.KeyUsage;
            import org.bouncycastle.cert.X509CertificateHolder;
            import org.bouncycastle.cert.jcajce.*;
            import org.bouncycastle.cms.*;
            import org.bouncycastle.cms.jcajce.*;
            import org.bouncycastle.operator.jcajce.*;
            """;

    // ---- Made by BouncyCastle through us, verified by OpenSSL -------------------

    /**
     * A chain of three: the root's key made by OpenSSL (read from its PKCS#8),
     * the intermediate's by BouncyCastle's provider (used through ours, never
     * installed), the leaf's by ours; every certificate signed through
     * {@code JcaContentSignerBuilder("GOST3411withECGOST3410").setProvider("Sultra")}.
     * SignedData: two signers over encapsulated data, a detached signature
     * of the empty content, and a signature without signed attributes.
     */
    private static final String MAKER = IMPORTS + """
            public class Child {
                static final Path DIR = Path.of(System.getProperty("dir"));
                static final long NOW = System.currentTimeMillis();
                static int serial = 1;
                static List<X509Certificate> chain;

                static byte[] pem(String name) throws Exception {
                    String text = Files.readString(DIR.resolve(name));
                    String body = text.substring(text.indexOf('\\n', text.indexOf("BEGIN")) + 1, text.indexOf("-----END"));
                    return Base64.getMimeDecoder().decode(body);
                }

                static void writePem(String name, byte[] der) throws Exception {
                    Files.writeString(DIR.resolve(name), "-----BEGIN CERTIFICATE-----\\n"
                            + Base64.getMimeEncoder(64, new byte[] {'\\n'}).encodeToString(der) + "\\n-----END CERTIFICATE-----\\n");
                }

                static X509Certificate issue(String name, String subject, PublicKey key, String issuer, PrivateKey by,
                                             boolean ca) throws Exception {
                    JcaX509v3CertificateBuilder b = new JcaX509v3CertificateBuilder(new X500Name(issuer),
                            BigInteger.valueOf(serial++), new Date(NOW - 3_600_000L), new Date(NOW + 86_400_000L),
                            new X500Name(subject), key);
                    if (ca) {
                        b.addExtension(Extension.basicConstraints, true, new BasicConstraints(true));
                        b.addExtension(Extension.keyUsage, true,
                                new KeyUsage(KeyUsage.keyCertSign | KeyUsage.digitalSignature));
                    }
                    X509CertificateHolder holder =
                            b.build(new JcaContentSignerBuilder("GOST3411withECGOST3410").setProvider("Sultra").build(by));
                    System.out.println("sigalg " + name + " " + holder.getSignatureAlgorithm().getAlgorithm()
                            + " " + holder.getSignatureAlgorithm().getParameters());
                    writePem(name, holder.getEncoded());
                    return new JcaX509CertificateConverter().getCertificate(holder);
                }

                static void signedData(String name, byte[] data, boolean encapsulate, boolean attributes,
                                       List<X509Certificate> certs, List<PrivateKey> keys) throws Exception {
                    CMSSignedDataGenerator gen = new CMSSignedDataGenerator();
                    for (int i = 0; i < keys.size(); i++) {
                        JcaSignerInfoGeneratorBuilder info = new JcaSignerInfoGeneratorBuilder(
                                new JcaDigestCalculatorProviderBuilder().setProvider("Sultra").build());
                        info.setDirectSignature(!attributes);
                        gen.addSignerInfoGenerator(info.build(new JcaContentSignerBuilder("GOST3411withECGOST3410")
                                .setProvider("Sultra").build(keys.get(i)), certs.get(i)));
                    }
                    gen.addCertificates(new JcaCertStore(chain));
                    CMSSignedData sd = gen.generate(new CMSProcessableByteArray(data), encapsulate);
                    for (SignerInformation si : sd.getSignerInfos().getSigners()) {
                        System.out.println("signer " + name + " " + si.getDigestAlgOID() + " " + si.getEncryptionAlgOID());
                    }
                    Files.write(DIR.resolve(name), sd.getEncoded());
                }

                public static void main(String[] args) throws Exception {
                    Security.addProvider(new com.nuvaro.security.gost.provider.SultraProvider());
                    System.out.println("bc installed " + (Security.getProvider("BC") != null));
                    KeyFactory kf = KeyFactory.getInstance("ECGOST3410", "Sultra");
                    PrivateKey rootKey = kf.generatePrivate(new PKCS8EncodedKeySpec(pem("root.key")));
                    PublicKey rootPublic = kf.generatePublic(new X509EncodedKeySpec(pem("root.pub")));
                    KeyPairGenerator bc = KeyPairGenerator.getInstance("ECGOST3410",
                            new org.bouncycastle.jce.provider.BouncyCastleProvider());
                    bc.initialize(new ECGenParameterSpec("GostR3410-2001-CryptoPro-B"));
                    KeyPair inter = bc.generateKeyPair();
                    KeyPairGenerator ours = KeyPairGenerator.getInstance("ECGOST3410", "Sultra");
                    ours.initialize(new ECGenParameterSpec("GostR3410-2001-CryptoPro-XchB"));
                    KeyPair leaf = ours.generateKeyPair();

                    X509Certificate root = issue("root.crt", "CN=Root", rootPublic, "CN=Root", rootKey, true);
                    X509Certificate mid = issue("inter.crt", "CN=Intermediate", inter.getPublic(), "CN=Root", rootKey, true);
                    X509Certificate end = issue("leaf.crt", "CN=Leaf", leaf.getPublic(), "CN=Intermediate", inter.getPrivate(), false);

                    // The JDK's PKIX over the same chain, no provider named.
                    PKIXParameters params = new PKIXParameters(Set.of(new TrustAnchor(root, null)));
                    params.setRevocationEnabled(false);
                    CertPathValidator.getInstance("PKIX").validate(
                            CertificateFactory.getInstance("X.509").generateCertPath(List.of(end, mid)), params);
                    System.out.println("pkix ok");

                    chain = List.of(end, mid);
                    byte[] data = Files.readAllBytes(DIR.resolve("data"));
                    signedData("two.p7s", data, true, true, List.of(end, mid), List.of(leaf.getPrivate(), inter.getPrivate()));
                    signedData("empty.p7s", new byte[0], false, true, List.of(end), List.of(leaf.getPrivate()));
                    signedData("direct.p7s", data, true, false, List.of(end), List.of(leaf.getPrivate()));
                    System.out.println("done");
                }
            }
            """;

    @Test
    void chainsAndSignedDataMadeThroughUsVerifyInOpenSsl(@TempDir Path dir) throws Exception {
        byte[] data = random(0x3410_0CA5L, 5000);
        Files.write(dir.resolve("data"), data);
        Files.write(dir.resolve("empty"), new byte[0]);
        ok(dir, "genpkey", "-engine", "gost", "-algorithm", "gost2001", "-pkeyopt", "paramset:A", "-out", "root.key");
        ok(dir, "pkey", "-engine", "gost", "-in", "root.key", "-pubout", "-out", "root.pub");
        Run run = FreshJvm.run(Files.createDirectories(dir.resolve("child")), "Child", MAKER, classPath(),
                "-Ddir=" + dir);
        assertEquals(0, run.exit(), run.lines().toString());
        assertTrue(run.lines().contains("done"), run.lines().toString());
        assertEquals("false", run.line("bc installed"));
        for (String cert : new String[] {"root.crt", "inter.crt", "leaf.crt"}) {
            assertEquals("1.2.643.2.2.3 null", run.line("sigalg " + cert));
        }
        assertTrue(run.lines().contains("pkix ok"), run.lines().toString());
        assertEquals(4, run.count("signer"), run.lines().toString());
        for (String line : run.lines()) {
            if (line.startsWith("signer ")) assertTrue(line.endsWith(" 1.2.643.2.2.9 1.2.643.2.2.19"), line);
        }

        // The chain, each certificate checked by OpenSSL.
        Result chain = openssl(dir, "verify", "-engine", "gost", "-CAfile", "root.crt", "-untrusted", "inter.crt",
                "inter.crt", "leaf.crt");
        assertEquals(0, chain.exit(), chain.output());
        assertTrue(chain.output().contains("inter.crt: OK") && chain.output().contains("leaf.crt: OK"), chain.output());
        // A flipped bit in the leaf's signature is caught: OpenSSL really checked ours.
        byte[] leaf = GOST3410OpenSslTest.pem(dir.resolve("leaf.crt"));
        leaf[leaf.length - 1] ^= 1;
        GOST3410OpenSslTest.writePem(dir.resolve("bad.crt"), "CERTIFICATE", leaf);
        Result bad = openssl(dir, "verify", "-engine", "gost", "-CAfile", "root.crt", "-untrusted", "inter.crt", "bad.crt");
        assertNotEquals(0, bad.exit(), bad.output());
        assertTrue(bad.output().contains("signature failure"), bad.output());

        // SignedData: both signers, the empty content detached, no signed attributes.
        String[][] cms = {
            {"two.p7s", "data"},
            {"empty.p7s", "empty", "-content", "empty"},
            {"direct.p7s", "data"},
        };
        for (String[] c : cms) {
            List<String> args = new ArrayList<>(List.of("cms", "-verify", "-engine", "gost", "-binary",
                    "-inform", "DER", "-in", c[0], "-CAfile", "root.crt", "-out", c[0] + ".out"));
            args.addAll(List.of(c).subList(2, c.length));
            Result r = openssl(dir, args.toArray(String[]::new));
            assertEquals(0, r.exit(), c[0] + "\n" + r.output());
            assertTrue(r.output().contains("Verification successful"), r.output());
            assertArrayEquals(Files.readAllBytes(dir.resolve(c[1])), Files.readAllBytes(dir.resolve(c[0] + ".out")), c[0]);
        }
        // Other content under the detached signature fails.
        Result other = openssl(dir, "cms", "-verify", "-engine", "gost", "-binary", "-inform", "DER", "-in", "empty.p7s",
                "-CAfile", "root.crt", "-content", "data", "-out", "other.out");
        assertNotEquals(0, other.exit(), other.output());
    }

    // ---- Made by OpenSSL, verified by BouncyCastle through us -------------------

    /**
     * Each SignedData named in the property {@code cases} (as file or
     * file=detached content, separated by commas) has every signer checked through
     * {@code JcaSimpleSignerInfoVerifierBuilder().setProvider("Sultra")}
     * with the signer's certificate from the SignedData; the certificates
     * through {@code JcaContentVerifierProviderBuilder().setProvider("Sultra")}.
     */
    private static final String CHECKER = IMPORTS + """
            public class Child {
                static final Path DIR = Path.of(System.getProperty("dir"));

                static X509Certificate cert(String name) throws Exception {
                    try (InputStream in = Files.newInputStream(DIR.resolve(name))) {
                        return (X509Certificate) CertificateFactory.getInstance("X.509").generateCertificate(in);
                    }
                }

                static String verify(SignerInformation si, X509Certificate cert) {
                    try {
                        boolean byCert = si.verify(new JcaSimpleSignerInfoVerifierBuilder().setProvider("Sultra").build(cert));
                        X509CertificateHolder holder = new JcaX509CertificateHolder(cert);
                        boolean byHolder = si.verify(new JcaSimpleSignerInfoVerifierBuilder().setProvider("Sultra").build(holder));
                        if (byCert != byHolder) return "certificate " + byCert + ", holder " + byHolder;
                        return Boolean.toString(byCert);
                    } catch (Exception e) {
                        return e.getClass().getSimpleName();
                    }
                }

                @SuppressWarnings("unchecked")   // SignerId is a raw Selector
                public static void main(String[] args) throws Exception {
                    Security.addProvider(new com.nuvaro.security.gost.provider.SultraProvider());
                    System.out.println("bc installed " + (Security.getProvider("BC") != null));
                    X509Certificate ca = cert("ca.crt");
                    X509Certificate leaf = cert("leaf.crt");
                    JcaContentVerifierProviderBuilder verifiers = new JcaContentVerifierProviderBuilder().setProvider("Sultra");
                    System.out.println("cert ca " + new JcaX509CertificateHolder(ca).isSignatureValid(verifiers.build(ca)));
                    System.out.println("cert leaf " + new JcaX509CertificateHolder(leaf).isSignatureValid(verifiers.build(ca)));
                    System.out.println("cert leaf-by-itself " + new JcaX509CertificateHolder(leaf).isSignatureValid(verifiers.build(leaf)));
                    for (String arg : System.getProperty("cases").split(",")) {
                        String[] parts = arg.split("=");
                        byte[] encoded = Files.readAllBytes(DIR.resolve(parts[0]));
                        CMSSignedData sd = parts.length == 1 ? new CMSSignedData(encoded)
                                : new CMSSignedData(new CMSProcessableByteArray(Files.readAllBytes(DIR.resolve(parts[1]))), encoded);
                        for (SignerInformation si : sd.getSignerInfos().getSigners()) {
                            X509CertificateHolder holder = (X509CertificateHolder) sd.getCertificates().getMatches(si.getSID())
                                    .iterator().next();
                            X509Certificate cert = new JcaX509CertificateConverter().getCertificate(holder);
                            System.out.println("cms " + arg + " " + cert.getSubjectX500Principal().getName() + " "
                                    + verify(si, cert));
                        }
                    }
                }
            }
            """;

    @Test
    void certificatesAndSignedDataMadeByOpenSslVerifyThroughUs(@TempDir Path dir) throws Exception {
        Files.write(dir.resolve("data"), random(0x3411_0CA5L, 3000));
        Files.write(dir.resolve("other"), random(0x3412_0CA5L, 3000));
        Files.write(dir.resolve("empty"), new byte[0]);
        String[][] steps = {
            {"genpkey", "-engine", "gost", "-algorithm", "gost2001", "-pkeyopt", "paramset:A", "-out", "ca.key"},
            {"req", "-engine", "gost", "-x509", "-new", "-key", "ca.key", "-subj", "/CN=OpenSSL CA", "-days", "30",
                "-md_gost94", "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,digitalSignature", "-out", "ca.crt"},
            {"genpkey", "-engine", "gost", "-algorithm", "gost2001", "-pkeyopt", "paramset:XB", "-out", "leaf.key"},
            {"req", "-engine", "gost", "-new", "-key", "leaf.key", "-subj", "/CN=OpenSSL leaf", "-md_gost94",
                "-out", "leaf.csr"},
            {"x509", "-engine", "gost", "-req", "-in", "leaf.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                "-set_serial", "9", "-days", "10", "-md_gost94", "-out", "leaf.crt"},
            // Two signers (leaf on XchB, CA on CryptoPro-A) over encapsulated data, with signed attributes.
            {"cms", "-sign", "-engine", "gost", "-md", "md_gost94", "-binary", "-nodetach", "-in", "data",
                "-signer", "leaf.crt", "-inkey", "leaf.key", "-signer", "ca.crt", "-inkey", "ca.key",
                "-outform", "DER", "-out", "two.p7s"},
            // Detached, no signed attributes: the signature is over the content itself.
            {"cms", "-sign", "-engine", "gost", "-md", "md_gost94", "-binary", "-noattr", "-in", "data",
                "-signer", "leaf.crt", "-inkey", "leaf.key", "-outform", "DER", "-out", "noattr.p7s"},
            // Detached, the empty content (where BouncyCastle's own GOST3411 would disagree).
            {"cms", "-sign", "-engine", "gost", "-md", "md_gost94", "-binary", "-in", "empty",
                "-signer", "leaf.crt", "-inkey", "leaf.key", "-outform", "DER", "-out", "empty.p7s"},
        };
        for (String[] step : steps) ok(dir, step);
        // The signer written last ends the file with its signature: flip its last bit.
        byte[] two = Files.readAllBytes(dir.resolve("two.p7s"));
        two[two.length - 1] ^= 1;
        Files.write(dir.resolve("two-bad.p7s"), two);

        Run run = FreshJvm.run(Files.createDirectories(dir.resolve("child")), "Child", CHECKER, classPath(),
                "-Ddir=" + dir, "-Dcases=two.p7s,noattr.p7s=data,empty.p7s=empty,two-bad.p7s,noattr.p7s=other,empty.p7s=data");
        assertEquals(0, run.exit(), run.lines().toString());
        assertEquals("false", run.line("bc installed"));
        assertEquals("true", run.line("cert ca"), run.lines().toString());
        assertEquals("true", run.line("cert leaf"), run.lines().toString());
        assertEquals("false", run.line("cert leaf-by-itself"), run.lines().toString());

        String leaf = " CN=OpenSSL leaf ";
        String ca = " CN=OpenSSL CA ";
        String[][] expected = {
            {"two.p7s" + leaf, "true"}, {"two.p7s" + ca, "true"},
            {"noattr.p7s=data" + leaf, "true"},
            {"empty.p7s=empty" + leaf, "true"},
            // Other content: our Signature refuses it; with signed attributes BouncyCastle's digest check does.
            {"noattr.p7s=other" + leaf, "false"},
            {"empty.p7s=data" + leaf, "CMSSignerDigestMismatchException"},
        };
        for (String[] e : expected) {
            String prefix = "cms " + e[0].substring(0, e[0].length() - 1);
            assertEquals(1, run.count(prefix), prefix + "\n" + run.lines());
            assertEquals(e[1], run.line(prefix), prefix);
        }
        // Tampered: the last signer's signature refused by our Signature, the other untouched.
        String tampered = run.line("cms two-bad.p7s" + leaf.stripTrailing()) + " " + run.line("cms two-bad.p7s" + ca.stripTrailing());
        assertTrue(tampered.equals("true false") || tampered.equals("false true"), run.lines().toString());
        assertEquals(expected.length + 2, run.count("cms"), run.lines().toString());
    }
}
