package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

/**
 * The engine of a native {@code GOST_R3410_Params} context: one curve's
 * tables, set once from its six numbers and then only read.
 *
 * <p>A named curve's context is built the first time a key needs it and
 * kept for the life of the process; curves with the same numbers (CryptoPro-A
 * and XchA, CryptoPro-C and XchB) share one. Every key-pair context on the
 * curve, on any thread, binds to it and reads it through
 * {@link NativeContext#shared()}; nothing writes it after the set. A custom
 * curve has a context of its own, released when the curve is unreachable;
 * the native context of each {@link KeyPairContext} holds its
 * {@code CurveParams} ({@link NativeContext#hold}), so the tables outlive
 * every context bound to them.
 */
final class CurveParams {

    static {
        NativeLoader.load();
    }

    /** Named curves' contexts by their numbers, built once. */
    private static final Map<String, CurveParams> NAMED = new ConcurrentHashMap<>();

    private final NativeContext context;

    private CurveParams(NativeContext context) {
        this.context = context;
    }

    /**
     * The shared context of a named curve with these numbers (p, q, a, b, x,
     * y, each big-endian of the field's size), built on first use.
     */
    static CurveParams named(byte[][] numbers) {
        return NAMED.computeIfAbsent(key(numbers), k -> {
            CurveParams params = build(numbers);
            if (params == null) throw new java.security.ProviderException("the natives refuse a built-in curve");
            return params;
        });
    }

    /**
     * A context of its own for a custom curve already checked in Java; null
     * when the natives refuse the numbers.
     */
    static CurveParams custom(byte[][] numbers) {
        return build(numbers);
    }

    private static CurveParams build(byte[][] n) {
        NativeContext ctx = NativeContext.allocate(SultraC::sultra_GOST_R3410_Params,
                SultraC::sultra_GOST_R3410_params_clear, NativeLayout.GOST_R3410_PARAMS_BYTES);
        int status;
        long h = ctx.enter();
        try {
            status = SultraC.sultra_GOST_R3410_params_set(h, n[0], n[1], n[2], n[3], n[4], n[5]);
        } finally {
            ctx.exit();
        }
        if (status != SultraC.STATUS_OK) {
            ctx.close();
            return null;
        }
        return new CurveParams(ctx);
    }

    /**
     * The handle, for {@code GOST_R3410_init}, which records it. The caller
     * keeps this object reachable for as long as the bound context is used.
     */
    long handle() {
        return context.shared();
    }

    private static String key(byte[][] numbers) {
        StringBuilder sb = new StringBuilder();
        for (byte[] n : numbers) sb.append(java.util.HexFormat.of().formatHex(n)).append('/');
        return sb.toString();
    }
}
