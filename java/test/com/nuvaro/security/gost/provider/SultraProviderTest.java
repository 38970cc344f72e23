package com.nuvaro.security.gost.provider;

import static org.junit.jupiter.api.Assertions.*;

import com.nuvaro.security.gost.provider.FreshJvm.Run;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.security.Provider;
import java.util.ArrayList;
import java.util.List;
import java.util.ServiceLoader;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

class SultraProviderTest {

    private static final Provider SULTRA = new SultraProvider();

    /** type, algorithm, class, aliases: BouncyCastle's spellings. */
    private static final String[][] SERVICES = {
        {"MessageDigest", "GOST3411", "GOST3411Digest", "GOST", "GOST-3411", "1.2.643.2.2.9"},
        {"Cipher", "GOST28147", "GOST28147Cipher", "GOST", "GOST-28147"},
        {"Mac", "GOST28147MAC", "GOST28147Mac", "GOST28147"},
        {"KeyGenerator", "GOST28147", "GOST28147KeyGenerator", "GOST", "GOST-28147", "1.2.643.2.2.21"},
        {"AlgorithmParameters", "GOST28147", "GOST28147Parameters", "GOST", "GOST-28147", "1.2.643.2.2.21"},
        {"SecureRandom", "GOST28147PRNG", "GOST28147Random"},
        {"KeyPairGenerator", "ECGOST3410", "GOST3410KeyPairGenerator",
                "ECGOST-3410", "GOST-3410-2001", "1.2.643.2.2.19", "1.2.643.2.2.98"},
        {"KeyFactory", "ECGOST3410", "GOST3410KeyFactory",
                "ECGOST-3410", "GOST-3410-2001", "1.2.643.2.2.19", "1.2.643.2.2.98"},
        {"Signature", "GOST3411withECGOST3410", "GOST3410Signature$WithGOST3411", "GOST3411WITHECGOST3410",
                "GOST3411/ECGOST3410", "ECGOST3410", "ECGOST-3410", "GOST-3410-2001", "1.2.643.2.2.3",
                "OID.1.2.643.2.2.3"},
        {"Signature", "NONEwithECGOST3410", "GOST3410Signature$Raw"},
        {"CertificateFactory", "X.509", "SultraProvider$X509Factory", "X509"},
    };

    @Test
    void registersEveryServiceUnderItsNameAndAliases() {
        assertEquals("Sultra", SULTRA.getName());
        assertEquals(SultraProvider.VERSION, SULTRA.getVersionStr());
        assertTrue(SULTRA.getInfo().contains("GOST"));
        for (String[] s : SERVICES) {
            String className = "com.nuvaro.security.gost.provider." + s[2];
            for (int i = 1; i < s.length; i = i == 1 ? 3 : i + 1) {
                String name = s[i];
                Provider.Service service = SULTRA.getService(s[0], name);
                assertNotNull(service, s[0] + "." + name);
                assertEquals(s[1], service.getAlgorithm(), s[0] + "." + name);
                assertEquals(className, service.getClassName(), s[0] + "." + name);
            }
        }
        Provider.Service cipher = SULTRA.getService("Cipher", "GOST28147");
        assertEquals("ECB|GOFB|CFB", cipher.getAttribute("SupportedModes"));
        assertEquals("NOPADDING|PKCS5PADDING|PKCS7PADDING", cipher.getAttribute("SupportedPaddings"));
        assertEquals("true", SULTRA.getService("SecureRandom", "GOST28147PRNG").getAttribute("ThreadSafe"));
        assertEquals(SERVICES.length, SULTRA.getServices().size());
    }

    @Test
    void serviceLoaderFindsTheProvider() {
        List<String> names = new ArrayList<>();
        for (Provider p : ServiceLoader.load(Provider.class, SultraProvider.class.getClassLoader())) {
            names.add(p.getName() + " " + p.getClass().getName());
        }
        assertTrue(names.contains("Sultra " + SultraProvider.class.getName()), names.toString());
    }

    @Test
    void theJarCarriesTheLibraryThatWasBuilt() throws IOException {
        assertEquals("/com/nuvaro/security/gost/native/linux-x86_64/libkelvadsultra.so", NativeLoader.resourceName());
        try (InputStream packed = NativeLoader.class.getResourceAsStream(NativeLoader.resourceName())) {
            assertNotNull(packed, NativeLoader.resourceName());
            assertArrayEquals(Files.readAllBytes(Path.of(System.getProperty("kelvadsultra.library"))),
                    packed.readAllBytes());
        }
    }

    @Test
    void extractionMakesAPrivateDirectoryAndFile(@TempDir Path base) throws IOException {
        byte[] content = {1, 2, 3, 4, 5};
        Path file = NativeLoader.extract(new java.io.ByteArrayInputStream(content), base);
        try {
            assertEquals(base, file.getParent().getParent());
            assertEquals("rwx------", PosixFilePermissions.toString(Files.getPosixFilePermissions(file.getParent())));
            assertEquals("rw-------", PosixFilePermissions.toString(Files.getPosixFilePermissions(file)));
            assertArrayEquals(content, Files.readAllBytes(file));
            // A second extraction never reuses the first one's directory.
            Path second = NativeLoader.extract(new java.io.ByteArrayInputStream(content), base);
            assertNotEquals(file.getParent(), second.getParent());
            Files.delete(second);
            Files.delete(second.getParent());
        } finally {
            Files.deleteIfExists(file);
            Files.deleteIfExists(file.getParent());
        }
    }

    // ---- Fresh virtual machines with the jar alone on the class path ----------

    /** The child: loads the provider, hashes "abc", reports what it sees. */
    private static final String CHILD = """
            import java.nio.file.*;
            import java.security.*;
            import java.util.*;
            public class Child {
                public static void main(String[] args) throws Exception {
                    for (int attempt = 0; attempt < 2; attempt++) {
                        try {
                            Provider p = new com.nuvaro.security.gost.provider.SultraProvider();
                            byte[] d = MessageDigest.getInstance("GOST3411", p).digest("abc".getBytes());
                            System.out.println("digest " + HexFormat.of().formatHex(d));
                        } catch (Throwable t) {
                            System.out.println("error " + t.getClass().getName() + ": " + t.getMessage());
                        }
                    }
                    System.out.println("property " + System.getProperty("kelvadsultra.library"));
                    for (String line : Files.readAllLines(Path.of("/proc/self/maps"))) {
                        if (line.contains("libkelvadsultra")) {
                            System.out.println("mapped " + line.substring(line.indexOf('/')));
                            break;
                        }
                    }
                    try {
                        for (Provider p : ServiceLoader.load(Provider.class)) {
                            if (p.getName().equals("Sultra")) System.out.println("serviceloader " + p.getClass().getName());
                        }
                    } catch (ServiceConfigurationError e) {
                        System.out.println("serviceloader failed: " + e.getCause());
                    }
                }
            }
            """;

    private static Run child(Path dir, String classPath, String... options) throws Exception {
        return FreshJvm.run(dir, "Child", CHILD, classPath, options);
    }

    private static String apiJar() {
        return FreshJvm.apiJar();
    }

    @Test
    void theJarAloneLoadsItselfWithoutAnyProperty(@TempDir Path dir) throws Exception {
        Run run = child(dir, apiJar());
        String digest = "b285056dbf18d7392d7677369524dd14747459ed8143997e163b2986f92fd42c";
        assertEquals(0, run.exit(), run.lines().toString());
        assertEquals(2, run.count("digest"), run.lines().toString());
        assertEquals(digest, run.line("digest"));
        assertEquals("null", run.line("property"), "the property is cleared once the library is loaded");
        // Loaded from a private directory under the child's tmpdir, already removed.
        String mapped = run.line("mapped");
        assertNotNull(mapped, run.lines().toString());
        assertTrue(mapped.startsWith(dir.resolve("tmp").resolve("kelvadsultra-").toString()), mapped);
        assertTrue(mapped.endsWith("/libkelvadsultra.so (deleted)"), mapped);
        assertEquals(SultraProvider.class.getName(), run.line("serviceloader"));
    }

    @Test
    void thePropertyStillWinsOverThePackedLibrary(@TempDir Path dir) throws Exception {
        String library = System.getProperty("kelvadsultra.library");
        Run run = child(dir, apiJar(), "-Dkelvadsultra.library=" + library);
        assertEquals(0, run.exit(), run.lines().toString());
        assertEquals(library, run.line("property"));
        assertEquals(Path.of(library).toRealPath().toString(), Path.of(run.line("mapped")).toRealPath().toString());
    }

    @Test
    void aLibraryThatCannotBeLoadedIsACleanErrorNamingWhatWasTried(@TempDir Path dir) throws Exception {
        String missing = dir.resolve("nowhere/libkelvadsultra.so").toString();
        Run run = child(dir, apiJar(), "-Dkelvadsultra.library=" + missing);
        assertEquals(0, run.exit(), run.lines().toString());
        assertEquals(2, run.count("error"), run.lines().toString());
        for (String line : run.lines()) {
            if (!line.startsWith("error ")) continue;
            assertTrue(line.startsWith("error java.lang.UnsatisfiedLinkError: "), line);
            assertTrue(line.contains(missing) && line.contains("kelvadsultra.library"), line);
        }
        assertNull(run.line("mapped"));

        // A jar without the packed library falls back to java.library.path and says so.
        String classesJar = Path.of(apiJar()).resolveSibling("kelvadsultra-classes.jar").toString();
        Run bare = child(dir, classesJar, "-Djava.library.path=" + dir.resolve("nowhere"));
        String error = bare.line("error");
        assertNotNull(error, bare.lines().toString());
        assertTrue(error.contains("java.library.path") && error.contains(NativeLoader.resourceName()), error);

        // A temporary directory that cannot be written: the extraction is named.
        Run unwritable = child(dir, apiJar(), "-Djava.io.tmpdir=" + dir.resolve("nowhere"));
        error = unwritable.line("error");
        assertNotNull(error, unwritable.lines().toString());
        assertTrue(error.contains("cannot extract " + NativeLoader.resourceName())
                && error.contains(dir.resolve("nowhere").toString()) && error.contains("kelvadsultra.library"), error);
    }
}
