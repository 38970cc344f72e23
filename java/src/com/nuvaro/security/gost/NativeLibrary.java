package com.nuvaro.security.gost;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/**
 * Finds and loads libkelvadsultra.so, once per class loader, for
 * {@link SultraC} and every other class whose natives the library exports.
 *
 * <p>{@code SultraC}'s static initialiser does the loading, so it happens
 * exactly once under the virtual machine's own class-initialisation lock,
 * whichever class is used first, and the path never leaves this class. In
 * order:
 * <ol>
 * <li>The system property {@value SultraC#LIBRARY_PATH_PROPERTY}, when set:
 *     that file is loaded and nothing else is tried.</li>
 * <li>A library already loaded into this class loader (by the application,
 *     or linked into the launcher) is used as it is.</li>
 * <li>The copy the jar carries for {@link #platform()}: written to a fresh
 *     private directory under {@code java.io.tmpdir} (mode 0700, file 0600,
 *     so no other user can swap the file between writing and loading),
 *     loaded, and removed at once (Linux keeps a loaded library mapped after
 *     it is unlinked); both are also registered for deletion at exit in
 *     case loading fails half-way.</li>
 * <li>Otherwise {@code System.loadLibrary("kelvadsultra")} from
 *     {@code java.library.path}.</li>
 * </ol>
 * A failure is an {@link UnsatisfiedLinkError} naming what was tried; it is
 * kept, and {@link #load()} throws it again (as the cause of a fresh error)
 * for as long as the class loader lives.
 */
public final class NativeLibrary {

    static final String RESOURCE_DIRECTORY = "/com/nuvaro/security/gost/native/";
    static final String LIBRARY_FILE = "libkelvadsultra.so";
    /** Lists the platforms the jar was packed with, one a line. */
    static final String PLATFORM_LIST = RESOURCE_DIRECTORY + "platforms";

    /** The first failure, set once by {@code SultraC}'s initialiser. */
    private static volatile UnsatisfiedLinkError failure;

    private NativeLibrary() {}

    /**
     * Makes sure the library is loaded into this class loader, loading it if
     * no class has done so yet.
     *
     * @throws UnsatisfiedLinkError naming what was tried and why it failed
     */
    public static void load() {
        try {
            Class.forName(SultraC.class.getName(), true, NativeLibrary.class.getClassLoader());
        } catch (ClassNotFoundException e) {
            throw new NoClassDefFoundError(SultraC.class.getName());
        } catch (LinkageError e) {
            UnsatisfiedLinkError first = failure;
            if (first == e) {
                throw first;
            }
            UnsatisfiedLinkError again = new UnsatisfiedLinkError(first != null ? first.getMessage()
                    : "kelvadsultra: SultraC cannot be initialised: " + e);
            again.initCause(first != null ? first : e);
            throw again;
        }
    }

    /** The running platform as the jar's resource directories name it, for example {@code linux-x86_64}. */
    public static String platform() {
        String os = System.getProperty("os.name", "").toLowerCase(Locale.ROOT);
        String arch = System.getProperty("os.arch", "").toLowerCase(Locale.ROOT);
        if (arch.equals("amd64") || arch.equals("x86_64")) {
            arch = "x86_64";
        }
        return (os.startsWith("linux") ? "linux" : os.replace(' ', '_')) + "-" + arch;
    }

    /**
     * The platforms this jar carries a copy of the library for: those its
     * packing listed whose copy is present. Empty for a class path without
     * packed copies.
     */
    public static List<String> packedPlatforms() {
        List<String> platforms = new ArrayList<>();
        InputStream list = NativeLibrary.class.getResourceAsStream(PLATFORM_LIST);
        if (list == null) {
            return platforms;
        }
        try (BufferedReader r = new BufferedReader(new InputStreamReader(list, StandardCharsets.UTF_8))) {
            for (String line; (line = r.readLine()) != null; ) {
                String name = line.trim();
                if (!name.isEmpty() && !platforms.contains(name)
                        && NativeLibrary.class.getResource(resourceName(name)) != null) {
                    platforms.add(name);
                }
            }
        } catch (IOException e) {
            // An unreadable list names nothing.
        }
        return platforms;
    }

    /** The resource path of the packed library for {@code platform}, as {@link #platform()} names one. */
    public static String resourceName(String platform) {
        return RESOURCE_DIRECTORY + platform + "/" + LIBRARY_FILE;
    }

    /** Called once, by {@code SultraC}'s static initialiser. */
    static void loadForSultraC() {
        try {
            find();
        } catch (UnsatisfiedLinkError e) {
            failure = e;
            throw e;
        } catch (RuntimeException e) {
            UnsatisfiedLinkError error = new UnsatisfiedLinkError("kelvadsultra: cannot load the library: " + e);
            error.initCause(e);
            failure = error;
            throw error;
        }
    }

    private static void find() {
        String property = System.getProperty(SultraC.LIBRARY_PATH_PROPERTY);
        if (property != null && !property.isEmpty()) {
            try {
                System.load(property);
            } catch (UnsatisfiedLinkError e) {
                throw linkError("kelvadsultra: cannot load the library named by the system property "
                        + SultraC.LIBRARY_PATH_PROPERTY + " (" + property + "): " + e.getMessage(), e);
            }
            return;
        }
        if (alreadyLoaded()) {
            return;
        }
        String resource = resourceName(platform());
        InputStream packed = NativeLibrary.class.getResourceAsStream(resource);
        if (packed == null) {
            try {
                System.loadLibrary("kelvadsultra");
            } catch (UnsatisfiedLinkError e) {
                throw linkError("kelvadsultra: the jar has no " + resource + ", the system property "
                        + SultraC.LIBRARY_PATH_PROPERTY + " is not set, and " + e.getMessage(), e);
            }
            return;
        }
        String tmp = System.getProperty("java.io.tmpdir");
        Path file;
        try (packed) {
            file = extract(packed, Path.of(tmp));
        } catch (IOException | UnsupportedOperationException e) {
            throw linkError("kelvadsultra: cannot extract " + resource + " from the jar into a private directory under "
                    + tmp + ": " + e + "; set the system property " + SultraC.LIBRARY_PATH_PROPERTY
                    + " to the library's absolute path", e);
        }
        try {
            System.load(file.toAbsolutePath().toString());
        } catch (UnsatisfiedLinkError e) {
            throw linkError("kelvadsultra: cannot load the library extracted from the jar's " + resource
                    + " to " + file.toAbsolutePath() + ": " + e.getMessage(), e);
        } finally {
            deleteQuietly(file);
            deleteQuietly(file.getParent());
        }
    }

    /**
     * Whether {@code SultraC}'s natives already link in this class loader:
     * {@code mem_free(0)} frees nothing, and an unlinked native throws
     * without being marked, so the natives link once the library is loaded.
     */
    private static boolean alreadyLoaded() {
        try {
            SultraC.mem_free(0);
            return true;
        } catch (UnsatisfiedLinkError e) {
            return false;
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

    private static UnsatisfiedLinkError linkError(String message, Throwable cause) {
        UnsatisfiedLinkError error = new UnsatisfiedLinkError(message);
        error.initCause(cause);
        return error;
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
}
