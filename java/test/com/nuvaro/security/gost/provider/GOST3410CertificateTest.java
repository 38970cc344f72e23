package com.nuvaro.security.gost.provider;

import static org.junit.jupiter.api.Assertions.*;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.nuvaro.security.gost.provider.FreshJvm.Run;
import com.nuvaro.security.gost.provider.GOST3410OpenSslTest.Result;
import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The JDK's own X.509 classes with the provider installed and never named:
 * certificates made by OpenSSL's GOST engine, read, verified and validated
 * as a PKIX chain through our services (in a fresh virtual machine, so that
 * installing the provider changes nothing for the other tests).
 */
class GOST3410CertificateTest {

    private static final String CHILD = """
            import java.io.FileInputStream;
            import java.nio.file.*;
            import java.security.*;
            import java.security.cert.*;
            import java.util.*;
            public class Child {
                public static void main(String[] args) throws Exception {
                    Security.addProvider(new com.nuvaro.security.gost.provider.SultraProvider());
                    CertificateFactory cf = CertificateFactory.getInstance("X.509");
                    X509Certificate ca = (X509Certificate) cf.generateCertificate(new FileInputStream(System.getProperty("ca")));
                    X509Certificate leaf = (X509Certificate) cf.generateCertificate(new FileInputStream(System.getProperty("leaf")));
                    PublicKey key = ca.getPublicKey();
                    System.out.println("key " + key.getClass().getName() + " " + (key instanceof java.security.interfaces.ECPublicKey));
                    System.out.println("sigalg " + leaf.getSigAlgOID());
                    ca.verify(key);
                    leaf.verify(key);
                    System.out.println("verified");
                    try {
                        leaf.verify(leaf.getPublicKey());
                        System.out.println("wrong key accepted");
                    } catch (SignatureException e) {
                        System.out.println("wrong key refused");
                    }
                    byte[] tampered = leaf.getEncoded();
                    tampered[tampered.length - 1] ^= 1;   // the last byte of r
                    try {
                        X509Certificate t = (X509Certificate) cf.generateCertificate(new java.io.ByteArrayInputStream(tampered));
                        t.verify(key);
                        System.out.println("tampered accepted");
                    } catch (SignatureException | CertificateException e) {
                        System.out.println("tampered refused");
                    }
                    PKIXParameters params = new PKIXParameters(Set.of(new TrustAnchor(ca, null)));
                    params.setRevocationEnabled(false);
                    CertPathValidator.getInstance("PKIX").validate(cf.generateCertPath(List.of(leaf)), params);
                    System.out.println("pkix ok");
                }
            }
            """;

    @Test
    void certificateFactoryVerifyAndPkixUseOurServices(@TempDir Path dir) throws Exception {
        Result engine;
        try {
            engine = GOST3410OpenSslTest.openssl(dir, "engine", "gost");
        } catch (Exception e) {
            engine = new Result(1, e.toString());
        }
        assumeTrue(engine.exit() == 0, "OpenSSL's GOST engine is not installed");
        String[][] steps = {
            {"genpkey", "-engine", "gost", "-algorithm", "gost2001", "-pkeyopt", "paramset:A", "-out", "ca.key"},
            {"req", "-engine", "gost", "-x509", "-new", "-key", "ca.key", "-subj", "/CN=GOST CA", "-days", "30",
                "-md_gost94", "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign",
                "-out", "ca.crt"},
            {"genpkey", "-engine", "gost", "-algorithm", "gost2001", "-pkeyopt", "paramset:XB", "-out", "leaf.key"},
            {"req", "-engine", "gost", "-new", "-key", "leaf.key", "-subj", "/CN=GOST leaf", "-md_gost94", "-out", "leaf.csr"},
            {"x509", "-engine", "gost", "-req", "-in", "leaf.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-set_serial", "7",
                "-days", "10", "-md_gost94", "-out", "leaf.crt"},
        };
        for (String[] step : steps) GOST3410OpenSslTest.ok(dir, step);
        Path child = Files.createDirectories(dir.resolve("child"));
        Run run = FreshJvm.run(child, "Child", CHILD, FreshJvm.apiJar(),
                "-Dca=" + dir.resolve("ca.crt"), "-Dleaf=" + dir.resolve("leaf.crt"));
        assertEquals(0, run.exit(), run.lines().toString());
        assertEquals(GOST3410PublicKey.class.getName() + " true", run.line("key"));
        assertEquals("1.2.643.2.2.3", run.line("sigalg"));
        assertTrue(run.lines().contains("verified"), run.lines().toString());
        assertTrue(run.lines().contains("wrong key refused"), run.lines().toString());
        assertTrue(run.lines().contains("tampered refused"), run.lines().toString());
        assertTrue(run.lines().contains("pkix ok"), run.lines().toString());
    }
}
