package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.nio.ByteBuffer;

/** GOST 28147-89 gamma (counter) mode over one native context; encryption and decryption are one transform. */
final class GammaEngine implements ModeEngine {

    private final NativeContext ctx = NativeContext.allocate(SultraC::sultra_GOST_28147_Gamma,
            SultraC::sultra_GOST_28147_gamma_clear, NativeLayout.GOST_28147_GAMMA_BYTES);
    private final ModeState state = new ModeState(ctx, "gamma");

    /** Keys the context (clearing what it held) with an 8-byte synchro. */
    void init(SubstitutionParams params, byte[] key, byte[] synchro) {
        long h = ctx.enter();
        try {
            Status.check(SultraC.sultra_GOST_28147_gamma_clear(h), "gamma clear");
            ctx.hold(null);
            Status.check(SultraC.sultra_GOST_28147_gamma_init(h, params.handle(), 0, key, synchro), "gamma init");
            ctx.hold(params);
            state.recordStart(h);
        } finally {
            ctx.exit();
        }
    }

    @Override
    public void crypt(byte[] in, int inOff, int len, byte[] out, int outOff) {
        if (len == 0) return;
        int status;
        long h = ctx.enter();
        try {
            status = NativeEngine.gammaCrypt(h, in, inOff, out, outOff, len);
        } finally {
            ctx.exit();
        }
        Status.check(status, "gamma transform");
    }

    @Override
    public boolean crypt(ByteBuffer in, int inIndex, ByteBuffer out, int outIndex, int len) {
        if (len == 0) return true;
        int status;
        long h = ctx.enter();
        try {
            status = NativeEngine.gammaCryptDirect(h, in, inIndex, out, outIndex, len);
        } finally {
            ctx.exit();
        }
        if (status == SultraC.STATUS_BAD_ARGUMENT) return false;
        Status.check(status, "gamma transform");
        return true;
    }

    /** A copy of the running state (counter, gamma and its position); the key is not in it. */
    byte[] snapshot() {
        return state.snapshot();
    }

    /** Puts back a state taken by {@link #snapshot()} of this engine since its last init. */
    void restore(byte[] saved) {
        state.restore(saved);
    }

    @Override
    public void restart() {
        state.restart();
    }

    @Override
    public void close() {
        ctx.close();
        state.wipe();
    }
}
