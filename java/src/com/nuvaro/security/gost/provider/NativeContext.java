package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.lang.invoke.MethodHandles;
import java.lang.invoke.VarHandle;
import java.lang.ref.PhantomReference;
import java.lang.ref.Reference;
import java.lang.ref.ReferenceQueue;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.atomic.AtomicLong;
import java.util.function.LongSupplier;
import java.util.function.LongToIntFunction;

/**
 * Owns one native context: wipes it with its kind's clear native and
 * releases it with {@code mem_free}, on {@link #close()} or, when the owner
 * drops it unclosed, once it becomes unreachable.
 *
 * <p><b>Use.</b> An engine brackets every native call on its context with
 * {@link #enter()} and {@link #exit()}:
 * <pre>{@code
 * long h = ctx.enter();
 * try { status = SultraC.some_native(h, ...); } finally { ctx.exit(); }
 * }</pre>
 * {@code enter} marks the context busy; a second {@code enter} from another
 * thread while it is busy, or any use after {@code close}, fails fast with
 * {@link IllegalStateException} instead of racing in native code. {@code
 * close} while busy fails the same way, so a context is never wiped or freed
 * under a running native. {@code exit} keeps this object reachable until the
 * native has returned. Read-only contexts shared by many owners (substitution
 * tables, curves) are passed with {@link #shared()}, which only checks that
 * the context is still live; their owners keep them reachable by holding them.
 *
 * <p><b>Release.</b> Contexts are tracked with phantom references on a queue
 * of this class's own. Every new context first releases what is pending on
 * the queue, so release keeps up with any number of allocating threads; a
 * daemon thread releases the rest. Native bytes are counted: once more than
 * {@link #BUDGET} bytes are held, an allocating thread asks for a collection
 * and waits briefly for unreachable contexts to be queued, as direct
 * {@code ByteBuffer}s do, so that native memory follows the live objects
 * rather than the Java heap's pace.
 */
final class NativeContext implements AutoCloseable {

    /** Native bytes above which allocation first waits for unreachable contexts to be released. */
    static final long BUDGET = Long.getLong("kelvadsultra.nativeBudget", 64L << 20);

    private static final int IDLE = 0;
    private static final int BUSY = 1;
    private static final int CLOSED = -1;

    private static final VarHandle STATE;

    static {
        try {
            STATE = MethodHandles.lookup().findVarHandle(NativeContext.class, "state", int.class);
        } catch (ReflectiveOperationException e) {
            throw new ExceptionInInitializerError(e);
        }
    }

    private final long handle;
    private final Release release;
    @SuppressWarnings("unused") // reached through STATE
    private volatile int state;
    /** A context this one's native state points to (its parameters), kept reachable as long as this one. */
    @SuppressWarnings("unused") // held for reachability only
    private Object dependency;

    private NativeContext(long handle, LongToIntFunction clear, long bytes) {
        this.handle = handle;
        this.release = new Release(this, handle, clear, bytes);
    }

    /**
     * A new context: reserves {@code bytes} of the native budget (releasing
     * pending contexts first), calls the constructor native and takes
     * ownership of its handle.
     *
     * @param constructor a constructor native, e.g. {@code SultraC::sultra_GOST_R3411}
     * @param clear       the clear native of the kind, or {@code h -> 0} for kinds without one
     * @param bytes       the context's native size, for the budget
     */
    static NativeContext allocate(LongSupplier constructor, LongToIntFunction clear, long bytes) {
        Memory.reserve(bytes);
        long h;
        try {
            h = constructor.getAsLong();
        } catch (RuntimeException | Error e) {
            Memory.unreserve(bytes);
            throw e;
        }
        if (h == 0) {
            Memory.unreserve(bytes);
            throw new OutOfMemoryError("native context");
        }
        return new NativeContext(h, clear, bytes);
    }

    /** Marks the context busy and returns its handle; see the class comment. */
    long enter() {
        if (!STATE.compareAndSet(this, IDLE, BUSY)) {
            throw new IllegalStateException((int) STATE.getVolatile(this) == CLOSED
                    ? "native context already released"
                    : "object used by two threads at once (JCA objects are not thread-safe)");
        }
        return handle;
    }

    /** Ends what {@link #enter()} began. */
    void exit() {
        STATE.setRelease(this, IDLE);  // an unlock: the next enter's CAS acquires it
        Reference.reachabilityFence(this);
    }

    /**
     * Records what this context now refers to natively (the parameters an
     * init bound it to), so that it stays reachable at least as long as this
     * context, through every native bracketed by {@link #enter()} and
     * {@link #exit()}. Called between the two.
     */
    void hold(Object dependency) {
        this.dependency = dependency;
    }

    /** The handle of a live read-only context, for a native that only reads it. */
    long shared() {
        if ((int) STATE.getVolatile(this) == CLOSED) throw new IllegalStateException("native context already released");
        return handle;
    }

    /** True once closed. */
    boolean isClosed() {
        return (int) STATE.getVolatile(this) == CLOSED;
    }

    /** Wipes and releases the context now; later calls do nothing. Refused while a native uses it. */
    @Override
    public void close() {
        for (;;) {
            int s = (int) STATE.getVolatile(this);
            if (s == CLOSED) return;
            if (s == BUSY) throw new IllegalStateException("object used by two threads at once (JCA objects are not thread-safe)");
            if (STATE.compareAndSet(this, IDLE, CLOSED)) break;
        }
        release.run();
    }

    /** Bytes of native contexts currently held (for tests and diagnostics). */
    static long reservedBytes() {
        return Memory.reserved.get();
    }

    /** The release of one context, run once: on close, by an allocating thread, or by the daemon. */
    private static final class Release extends PhantomReference<NativeContext> {
        private final long handle;
        private final LongToIntFunction clear;
        private final long bytes;
        private final java.util.concurrent.atomic.AtomicBoolean done = new java.util.concurrent.atomic.AtomicBoolean();

        Release(NativeContext owner, long handle, LongToIntFunction clear, long bytes) {
            super(owner, Memory.QUEUE);
            this.handle = handle;
            this.clear = clear;
            this.bytes = bytes;
            Memory.LIVE.add(this);
        }

        void run() {
            if (!done.compareAndSet(false, true)) return;
            Memory.LIVE.remove(this);
            try {
                clear.applyAsInt(handle);
            } finally {
                SultraC.mem_free(handle);
                Memory.unreserve(bytes);
            }
        }
    }

    /** The queue of unreachable contexts and the count of native bytes held. */
    private static final class Memory {
        static final ReferenceQueue<NativeContext> QUEUE = new ReferenceQueue<>();
        static final Set<Release> LIVE = ConcurrentHashMap.newKeySet();
        static final AtomicLong reserved = new AtomicLong();
        private static final Object COLLECTING = new Object();
        /** Held bytes that start a collection: the budget, or twice what stayed live after the last one. */
        private static volatile long limit = BUDGET;

        static {
            Thread daemon = new Thread(Memory::releaseForever, "kelvadsultra-release");
            daemon.setDaemon(true);
            daemon.start();
        }

        private static void releaseForever() {
            for (;;) {
                try {
                    ((Release) QUEUE.remove()).run();
                } catch (InterruptedException e) {
                    // A daemon: keep serving.
                } catch (RuntimeException | Error e) {
                    // A failed release must not stop the others.
                }
            }
        }

        /** Releases every context already queued; true if any was. */
        static boolean drain() {
            boolean any = false;
            for (Reference<? extends NativeContext> r; (r = QUEUE.poll()) != null; ) {
                ((Release) r).run();
                any = true;
            }
            return any;
        }

        static void reserve(long bytes) {
            drain();
            if (reserved.addAndGet(bytes) <= limit) return;
            // Over the limit: let the collector find unreachable contexts, one thread at a time.
            synchronized (COLLECTING) {
                if (reserved.get() <= limit) return;
                System.gc();
                for (int i = 0; i < 8 && reserved.get() > BUDGET; i++) {
                    if (!drain()) {
                        try {
                            Thread.sleep(1L << i);
                        } catch (InterruptedException e) {
                            Thread.currentThread().interrupt();
                            break;
                        }
                    }
                }
                // What is still held is live: collect again only once that has doubled,
                // so that many live contexts do not cost a collection per allocation.
                limit = Math.max(BUDGET, 2 * reserved.get());
            }
        }

        static void unreserve(long bytes) {
            reserved.addAndGet(-bytes);
        }
    }
}
