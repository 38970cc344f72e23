package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.lang.ref.Cleaner;
import java.security.ProviderException;
import java.util.function.LongToIntFunction;

/**
 * Owns one native context: wipes it with its kind's clear native and
 * releases it with {@code mem_free}, either on {@link #close()} or, when the
 * owner is dropped without closing, through a {@link Cleaner}.
 *
 * <p>Not thread-safe beyond what the JCA asks of a service object: one
 * thread uses a context at a time. {@link #close()} and the Cleaner never
 * both release the handle, because the Cleaner action runs at most once.
 *
 * <p>The Cleaner watches this object, so an owner passing {@link #handle()}
 * to a native must keep itself reachable until the native returns
 * ({@code Reference.reachabilityFence(this)} in a {@code finally}); otherwise
 * the context may be released while the native still runs.
 */
final class NativeContext implements AutoCloseable {

    private static final Cleaner CLEANER = Cleaner.create(runnable -> {
        Thread thread = new Thread(runnable, "kelvadsultra-cleaner");
        thread.setDaemon(true);
        return thread;
    });

    /** The release action; a static nested class so it holds no reference to the owner. */
    private static final class Release implements Runnable {
        private final long handle;
        private final LongToIntFunction clear;

        Release(long handle, LongToIntFunction clear) {
            this.handle = handle;
            this.clear = clear;
        }

        @Override
        public void run() {
            try {
                clear.applyAsInt(handle);
            } finally {
                SultraC.mem_free(handle);
            }
        }
    }

    private final long handle;
    private final Cleaner.Cleanable cleanable;
    private volatile boolean closed;

    /**
     * Takes ownership of a freshly constructed handle.
     *
     * @param handle a non-zero handle from one of the constructor natives
     * @param clear  the clear native of the handle's kind, e.g. {@code SultraC::sultra_GOST_R3411_clear}
     */
    NativeContext(long handle, LongToIntFunction clear) {
        if (handle == 0) {
            throw new IllegalArgumentException("native context handle is 0");
        }
        if (clear == null) {
            SultraC.mem_free(handle);
            throw new NullPointerException("clear");
        }
        this.handle = handle;
        this.cleanable = CLEANER.register(this, new Release(handle, clear));
    }

    /** The handle, for passing to the natives while the owner is reachable. */
    long handle() {
        if (closed) {
            throw new IllegalStateException("native context already released");
        }
        return handle;
    }

    /** Wipes and releases the context now; later calls do nothing. */
    @Override
    public void close() {
        closed = true;
        cleanable.clean();
    }

    /**
     * Turns a status the caller has already ruled out (bad arguments are
     * checked in Java first) into an exception naming the operation.
     */
    static void check(int status, String operation) {
        if (status != SultraC.STATUS_OK) {
            throw new ProviderException(operation + " failed: native status " + status + " (" + statusName(status) + ")");
        }
    }

    static String statusName(int status) {
        return switch (status) {
            case SultraC.STATUS_OK -> "ok";
            case SultraC.STATUS_ALREADY_INITIALIZED -> "already initialised";
            case SultraC.STATUS_NOT_INITIALIZED -> "not initialised";
            case SultraC.STATUS_KEY_ABSENT -> "key absent";
            case SultraC.STATUS_KEY_PRESENT -> "key present";
            case SultraC.STATUS_WRONG_CONTEXT -> "wrong context kind";
            case SultraC.STATUS_BAD_ARGUMENT -> "bad argument";
            default -> "unexpected";
        };
    }
}
