package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.nio.ByteBuffer;
import java.util.Arrays;

/** GOST 28147-89 gamma with 64-bit ciphertext feedback (CFB) over one native context. */
final class FeedbackEngine implements ModeEngine {

    private final NativeContext ctx = NativeContext.allocate(SultraC::sultra_GOST_28147_Gamma_FB,
            SultraC::sultra_GOST_28147_gamma_fb_clear, NativeLayout.GOST_28147_GAMMA_FB_BYTES);
    /** The running state right after init. */
    private final byte[] start = new byte[NativeLayout.MODE_STATE_LENGTH];

    private boolean encrypt;

    /** Keys the context (clearing what it held) with an 8-byte synchro, for one direction. */
    void init(SubstitutionParams params, byte[] key, byte[] synchro, boolean encrypt) {
        long h = ctx.enter();
        try {
            Status.check(SultraC.sultra_GOST_28147_gamma_fb_clear(h), "feedback clear");
            ctx.hold(null);
            Status.check(SultraC.sultra_GOST_28147_gamma_fb_init(h, params.handle(), 0, key, synchro), "feedback init");
            ctx.hold(params);
            SultraC.mem_read(h, NativeLayout.MODE_STATE_OFFSET, start, 0, NativeLayout.MODE_STATE_LENGTH);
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
        byte[] state = new byte[NativeLayout.MODE_STATE_LENGTH];
        long h = ctx.enter();
        try {
            SultraC.mem_read(h, NativeLayout.MODE_STATE_OFFSET, state, 0, state.length);
        } finally {
            ctx.exit();
        }
        return state;
    }

    /** Puts back a state taken by {@link #snapshot()} of this engine since its last init. */
    void restore(byte[] state) {
        if (state.length != NativeLayout.MODE_STATE_LENGTH) throw new IllegalArgumentException("not a feedback state");
        long h = ctx.enter();
        try {
            SultraC.mem_write(h, NativeLayout.MODE_STATE_OFFSET, state, 0, state.length);
        } finally {
            ctx.exit();
        }
    }

    @Override
    public void restart() {
        restore(start);
    }

    @Override
    public void close() {
        ctx.close();
        Arrays.fill(start, (byte) 0);
    }
}
