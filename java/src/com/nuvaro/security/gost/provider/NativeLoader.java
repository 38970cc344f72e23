package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.PosixFilePermissions;

/**
 * Loads libkelvadsultra.so once per class loader, before any native is called.
 *
 * <p>When the system property {@value SultraC#LIBRARY_PATH_PROPERTY} is set,
 * {@link SultraC} loads that file and nothing is extracted. Otherwise the copy
 * packed in the jar for this platform is written to a fresh private directory
 * (mode 0700, so no other user can replace the file between writing and
 * loading), the property is pointed at it while {@code SultraC} initialises
 * and loads it, and then the file and the directory are removed: Linux keeps
 * a loaded library mapped after it is unlinked. Both are also registered for
 * deletion at exit, in case loading fails half-way. A jar without a copy for
 * this platform leaves the search to {@code SultraC} ({@code java.library.path}).
 */
final class NativeLoader {

    static final String RESOURCE_DIRECTORY = "/com/nuvaro/security/gost/native/";
    static final String LIBRARY_FILE = "libkelvadsultra.so";

    private static Error failure;
    private static boolean loaded;

    private NativeLoader() {}

    /** Loads the library if this has not happened yet; throws the same error again after a failure. */
    static synchronized void load() {
        if (loaded) {
            return;
        }
        if (failure != null) {
            throw copyOf(failure);
        }
        try {
            loadOnce();
            loaded = true;
        } catch (Error e) {
            failure = e;
            throw e;
        }
    }

    /** The resource path of the packed library for the running platform. */
    static String resourceName() {
        return RESOURCE_DIRECTORY + platform() + "/" + LIBRARY_FILE;
    }

    static String platform() {
        String os = System.getProperty("os.name", "").toLowerCase(java.util.Locale.ROOT);
        String arch = System.getProperty("os.arch", "").toLowerCase(java.util.Locale.ROOT);
        if (arch.equals("amd64") || arch.equals("x86_64")) {
            arch = "x86_64";
        }
        return (os.startsWith("linux") ? "linux" : os.replace(' ', '_')) + "-" + arch;
    }

    private static void loadOnce() {
        String property = System.getProperty(SultraC.LIBRARY_PATH_PROPERTY);
        if (property != null && !property.isEmpty()) {
            initialiseSultraC("the library named by the system property "
                    + SultraC.LIBRARY_PATH_PROPERTY + " (" + property + ")");
            return;
        }
        String resource = resourceName();
        InputStream packed = NativeLoader.class.getResourceAsStream(resource);
        if (packed == null) {
            initialiseSultraC("libkelvadsultra.so from java.library.path (the jar has no " + resource
                    + " and the system property " + SultraC.LIBRARY_PATH_PROPERTY + " is not set)");
            return;
        }
        Path file;
        try (packed) {
            file = extract(packed, Path.of(System.getProperty("java.io.tmpdir")));
        } catch (IOException | UnsupportedOperationException e) {
            UnsatisfiedLinkError error = new UnsatisfiedLinkError("kelvadsultra: cannot extract " + resource
                    + " from the jar into a private directory under " + System.getProperty("java.io.tmpdir")
                    + ": " + e + "; set the system property " + SultraC.LIBRARY_PATH_PROPERTY
                    + " to the library's absolute path");
            error.initCause(e);
            throw error;
        }
        Path directory = file.getParent();
        String path = file.toAbsolutePath().toString();
        System.setProperty(SultraC.LIBRARY_PATH_PROPERTY, path);
        try {
            initialiseSultraC("the library extracted from the jar's " + resource + " to " + path);
        } finally {
            // The property only hands the path to SultraC; the file is gone after this.
            System.clearProperty(SultraC.LIBRARY_PATH_PROPERTY);
            deleteQuietly(file);
            deleteQuietly(directory);
        }
    }

    /**
     * Writes the library to a new file in a new directory under {@code base}:
     * the directory is created with mode 0700 and the file with 0600, both
     * registered for deletion at exit. Returns the file.
     */
    static Path extract(InputStream packed, Path base) throws IOException {
        Path directory = Files.createTempDirectory(base, "kelvadsultra-",
                PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rwx------")));
        directory.toFile().deleteOnExit();
        Path file = directory.resolve(LIBRARY_FILE);
        // Registered after the directory: deletion at exit runs in reverse order.
        file.toFile().deleteOnExit();
        try (OutputStream out = Files.newOutputStream(Files.createFile(file,
                PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rw-------"))),
                StandardOpenOption.WRITE)) {
            packed.transferTo(out);
        } catch (IOException | RuntimeException e) {
            deleteQuietly(file);
            deleteQuietly(directory);
            throw e;
        }
        return file;
    }

    private static void initialiseSultraC(String tried) {
        try {
            Class.forName(SultraC.class.getName(), true, NativeLoader.class.getClassLoader());
        } catch (ClassNotFoundException e) {
            throw new NoClassDefFoundError(SultraC.class.getName());
        } catch (LinkageError e) {
            // UnsatisfiedLinkError from SultraC's initialiser, ExceptionInInitializerError,
            // or NoClassDefFoundError when an earlier attempt already failed.
            // SultraC's own error wraps the virtual machine's: report the latter.
            Throwable cause = e;
            while (cause.getCause() != null) {
                cause = cause.getCause();
            }
            UnsatisfiedLinkError error = new UnsatisfiedLinkError(
                    "kelvadsultra: cannot load " + tried + ": " + cause);
            error.initCause(e);
            throw error;
        }
    }

    private static void deleteQuietly(Path path) {
        if (path == null) {
            return;
        }
        try {
            Files.deleteIfExists(path);
        } catch (IOException ignored) {
            // Left for deletion at exit.
        }
    }

    private static Error copyOf(Error e) {
        UnsatisfiedLinkError again = new UnsatisfiedLinkError(e.getMessage());
        again.initCause(e);
        return again;
    }
}
