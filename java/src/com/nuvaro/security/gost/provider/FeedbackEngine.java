package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.nio.ByteBuffer;

/** GOST 28147-89 gamma with 64-bit ciphertext feedback (CFB) over one native context. */
final class FeedbackEngine implements ModeEngine {

    private final NativeContext ctx = NativeContext.allocate(SultraC::sultra_GOST_28147_Gamma_FB,
            SultraC::sultra_GOST_28147_gamma_fb_clear, NativeLayout.GOST_28147_GAMMA_FB_BYTES);
    private final ModeState state = new ModeState(ctx, "feedback");

    private boolean encrypt;

    /** Keys the context (clearing what it held) with an 8-byte synchro, for one direction. */
    void init(SubstitutionParams params, byte[] key, byte[] synchro, boolean encrypt) {
        long h = ctx.enter();
        try {
            Status.check(SultraC.sultra_GOST_28147_gamma_fb_clear(h), "feedback clear");
            ctx.hold(null);
            Status.check(SultraC.sultra_GOST_28147_gamma_fb_init(h, params.handle(), 0, key, synchro), "feedback init");
            ctx.hold(params);
            state.recordStart(h);
            this.encrypt = encrypt;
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
            status = encrypt ? NativeEngine.feedbackEncrypt(h, in, inOff, out, outOff, len)
                             : NativeEngine.feedbackDecrypt(h, in, inOff, out, outOff, len);
        } finally {
            ctx.exit();
        }
        Status.check(status, encrypt ? "CFB encryption" : "CFB decryption");
    }

    @Override
    public boolean crypt(ByteBuffer in, int inIndex, ByteBuffer out, int outIndex, int len) {
        if (len == 0) return true;
        int status;
        long h = ctx.enter();
        try {
            status = encrypt ? NativeEngine.feedbackEncryptDirect(h, in, inIndex, out, outIndex, len)
                             : NativeEngine.feedbackDecryptDirect(h, in, inIndex, out, outIndex, len);
        } finally {
            ctx.exit();
        }
        if (status == SultraC.STATUS_BAD_ARGUMENT) return false;
        Status.check(status, encrypt ? "CFB encryption" : "CFB decryption");
        return true;
    }

    /** A copy of the running state (feedback block, gamma and its position); the key is not in it. */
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
