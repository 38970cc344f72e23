package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.NativeLibrary;

import java.util.List;

/**
 * The provider's view of the native library: whether it is loaded, and why
 * not. The finding and loading itself is {@link NativeLibrary}'s, run once
 * per class loader by {@link com.nuvaro.security.gost.SultraC}'s initialiser
 * whichever class comes first, so no path is ever handed over through a
 * system property.
 */
final class NativeLoader {

    private static volatile boolean loaded;
    private static volatile UnsatisfiedLinkError failure;

    private NativeLoader() {}

    /**
     * Loads the library if this has not happened yet.
     *
     * @throws UnsatisfiedLinkError naming what was tried; after a failure, a
     *         new one each time with the same message and the first as its cause
     */
    static void load() {
        UnsatisfiedLinkError e = failure();
        if (e != null) {
            UnsatisfiedLinkError again = new UnsatisfiedLinkError(e.getMessage());
            again.initCause(e);
            throw again;
        }
    }

    /**
     * Null once the library is loaded, otherwise the error that loading it
     * gave: tried once, the same error afterwards.
     */
    static UnsatisfiedLinkError failure() {
        if (loaded) {
            return null;
        }
        UnsatisfiedLinkError known = failure;
        if (known != null) {
            return known;
        }
        try {
            NativeLibrary.load();
            loaded = true;
            return null;
        } catch (UnsatisfiedLinkError e) {
            // Two threads failing at once keep one of two equal errors.
            failure = e;
            return e;
        }
    }

    /** The running platform, as the jar's resource directories name it. */
    static String platform() {
        return NativeLibrary.platform();
    }

    /** The platforms the jar carries the library for. */
    static List<String> packedPlatforms() {
        return NativeLibrary.packedPlatforms();
    }

    /** The resource path of the packed library for the running platform. */
    static String resourceName() {
        return NativeLibrary.resourceName(platform());
    }
}
