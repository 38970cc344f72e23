package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.lang.ref.ReferenceQueue;
import java.lang.ref.WeakReference;
import java.security.InvalidAlgorithmParameterException;
import java.util.Arrays;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

/**
 * A GOST 28147-89 substitution set as the keyed engines bind to it: a named
 * set's process-wide parameters context, or a context built from an explicit
 * 64-byte table.
 *
 * <p>Parameters contexts are read-only once built, so equal explicit tables
 * share one: a cache keyed by the table's bytes holds each context weakly,
 * and the last few tables used strongly, so that a service churned with its
 * own table finds the context already built. A context is released once no
 * engine is bound to it (an engine keeps its parameters reachable through
 * {@link NativeContext#hold}) and the cache has let it go.
 */
final class SubstitutionParams {

    static final int TABLE_BYTES = 64;

    /** Tables held strongly, most recent first, beside the weak cache. */
    private static final int RECENT = 16;

    private final String name;          // canonical name, or null for an explicit table
    private final byte[] packed;        // explicit table, or null
    private final long namedHandle;     // a named set's handle (0 for the built-in set)
    private final NativeContext context; // an explicit table's context, or null

    private SubstitutionParams(String name, byte[] packed, long namedHandle, NativeContext context) {
        this.name = name;
        this.packed = packed;
        this.namedHandle = namedHandle;
        this.context = context;
    }

    /**
     * The set chosen by {@code chosen}: its named set or explicit table, or
     * {@code defaultSet} when {@code chosen} is null.
     */
    static SubstitutionParams of(GOST28147ParameterSpec chosen, String defaultSet) throws InvalidAlgorithmParameterException {
        if (chosen == null) return named(defaultSet);
        byte[] table = chosen.getPackedTable();
        return table == null ? named(chosen.getSet()) : explicit(table);
    }

    // ---- Named sets ----------------------------------------------------------

    private static final Map<String, SubstitutionParams> NAMED = new ConcurrentHashMap<>();

    /** A named set (or its identifier), built once per process. */
    static SubstitutionParams named(String nameOrOid) throws InvalidAlgorithmParameterException {
        String canonical = SubstitutionSets.name(nameOrOid);
        SubstitutionParams p = NAMED.get(canonical);
        if (p != null) return p;
        p = new SubstitutionParams(canonical, null, SubstitutionSets.params(canonical), null);
        SubstitutionParams raced = NAMED.putIfAbsent(canonical, p);
        return raced != null ? raced : p;
    }

    // ---- Explicit tables -----------------------------------------------------

    private static final Map<Table, Entry> EXPLICIT = new ConcurrentHashMap<>();
    private static final ReferenceQueue<SubstitutionParams> STALE = new ReferenceQueue<>();
    private static final SubstitutionParams[] recent = new SubstitutionParams[RECENT];
    private static int recentNext;

    /** A cache key: the table's bytes. */
    private static final class Table {
        final byte[] bytes;
        final int hash;

        Table(byte[] bytes) {
            this.bytes = bytes;
            this.hash = Arrays.hashCode(bytes);
        }

        @Override
        public boolean equals(Object o) {
            return o instanceof Table t && Arrays.equals(bytes, t.bytes);
        }

        @Override
        public int hashCode() {
            return hash;
        }
    }

    private static final class Entry extends WeakReference<SubstitutionParams> {
        final Table key;

        Entry(SubstitutionParams p, Table key) {
            super(p, STALE);
            this.key = key;
        }
    }

    /** The shared parameters of an explicit packed table (copied). */
    static SubstitutionParams explicit(byte[] packed64) throws InvalidAlgorithmParameterException {
        if (packed64 == null || packed64.length != TABLE_BYTES) {
            throw new InvalidAlgorithmParameterException("packed substitution table must be 64 bytes, got "
                    + (packed64 == null ? "null" : Integer.toString(packed64.length)));
        }
        expunge();
        Table key = new Table(packed64.clone());
        Entry e = EXPLICIT.get(key);
        SubstitutionParams p = e == null ? null : e.get();
        if (p == null) {
            p = build(key.bytes);
            Entry mine = new Entry(p, key);
            for (;;) {
                Entry old = EXPLICIT.putIfAbsent(key, mine);
                if (old == null) break;
                SubstitutionParams theirs = old.get();
                if (theirs != null) {
                    p.context.close();  // lost a race: use the one already shared
                    p = theirs;
                    break;
                }
                if (EXPLICIT.replace(key, old, mine)) break;
            }
        }
        remember(p);
        return p;
    }

    private static SubstitutionParams build(byte[] table) throws InvalidAlgorithmParameterException {
        NativeContext ctx = NativeContext.allocate(SultraC::sultra_GOST_28147_Params,
                SultraC::sultra_GOST_28147_params_clear, NativeLayout.GOST_28147_PARAMS_BYTES);
        int status;
        long h = ctx.enter();
        try {
            status = SultraC.sultra_GOST_28147_params_init(h, table);
        } finally {
            ctx.exit();
        }
        if (status != SultraC.STATUS_OK) {
            ctx.close();
            throw new InvalidAlgorithmParameterException("packed substitution table refused: native status "
                    + status + " (" + Status.name(status) + ")");
        }
        return new SubstitutionParams(null, table, 0, ctx);
    }

    private static void remember(SubstitutionParams p) {
        synchronized (recent) {
            for (SubstitutionParams r : recent) {
                if (r == p) return;
            }
            recent[recentNext] = p;
            recentNext = (recentNext + 1) % RECENT;
        }
    }

    private static void expunge() {
        for (Object r; (r = STALE.poll()) != null; ) {
            Entry e = (Entry) r;
            EXPLICIT.remove(e.key, e);
        }
    }

    /** Explicit tables currently cached (for tests). */
    static int cachedTables() {
        expunge();
        return EXPLICIT.size();
    }

    // ---- Use -------------------------------------------------------------------

    /** The handle a keyed init takes; the caller keeps this object reachable while bound to it. */
    long handle() {
        return context == null ? namedHandle : context.shared();
    }

    /** True for the named set {@code name} (any spelling of its canonical name). */
    boolean is(String setName) {
        return name != null && name.toLowerCase(Locale.ROOT).equals(setName.toLowerCase(Locale.ROOT));
    }

    /** These parameters with a synchro, as a service reports them. */
    GOST28147ParameterSpec withSynchro(byte[] iv) {
        return name != null ? new GOST28147ParameterSpec(name, iv) : new GOST28147ParameterSpec(packed, iv);
    }
}
