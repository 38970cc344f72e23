package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.nio.ByteBuffer;

/** The GOST 28147-89 imitation insert over one native context. */
final class MacEngine implements AutoCloseable, InputBuffers.Sink {

    /** Bytes {@link #finish} gives: the whole last chaining value, of which a MAC reports a prefix. */
    static final int FULL_BYTES = 8;

    private final NativeContext ctx = NativeContext.allocate(SultraC::sultra_GOST_28147_MAC,
            SultraC::sultra_GOST_28147_mac_clear, NativeLayout.GOST_28147_MAC_BYTES);
    private final ModeState state = new ModeState(ctx, "imitation insert");

    /** Keys the context (clearing what it held), with an 8-byte initial value or null for none. */
    void init(SubstitutionParams params, byte[] key, byte[] initialValue) {
        long h = ctx.enter();
        try {
            Status.check(SultraC.sultra_GOST_28147_mac_clear(h), "imitation insert clear");
            ctx.hold(null);
            Status.check(SultraC.sultra_GOST_28147_mac_init(h, params.handle(), 0, key, initialValue),
                    "imitation insert init");
            ctx.hold(params);
            state.recordStart(h);
        } finally {
            ctx.exit();
        }
    }

    /** Takes {@code len} bytes of {@code data} from {@code off} (a range inside the array). */
    @Override
    public void update(byte[] data, int off, int len) {
        if (len == 0) return;
        int status;
        long h = ctx.enter();
        try {
            status = NativeEngine.macUpdate(h, data, off, len);
        } finally {
            ctx.exit();
        }
        Status.check(status, "imitation insert update");
    }

    /** Takes {@code len} bytes of a direct buffer from the absolute {@code index}, in place. */
    @Override
    public void updateDirect(ByteBuffer direct, int index, int len) {
        if (len == 0) return;
        int status;
        long h = ctx.enter();
        try {
            status = NativeEngine.macUpdateDirect(h, direct, index, len);
        } finally {
            ctx.exit();
        }
        Status.check(status, "imitation insert update");
    }

    /** Writes the 8-byte final chaining value into {@code out8} and returns to the state after init. */
    void finish(byte[] out8) {
        long h = ctx.enter();
        try {
            int status = SultraC.sultra_GOST_28147_mac_final(h, out8);
            state.restartWithin(h);
            Status.check(status, "imitation insert final");
        } finally {
            ctx.exit();
        }
    }

    /** A copy of the running state (block in progress, chaining value, count); the key is not in it. */
    byte[] snapshot() {
        return state.snapshot();
    }

    /** Puts back a state taken by {@link #snapshot()} of this engine since its last init. */
    void restore(byte[] saved) {
        state.restore(saved);
    }

    /** Back to the state right after init. */
    void restart() {
        state.restart();
    }

    @Override
    public void close() {
        ctx.close();
        state.wipe();
    }
}
