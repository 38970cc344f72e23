package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.nio.ByteBuffer;
import java.util.Arrays;

/** GOST 28147-89 gamma (counter) mode over one native context; encryption and decryption are one transform. */
final class GammaEngine implements ModeEngine {

    private final NativeContext ctx = NativeContext.allocate(SultraC::sultra_GOST_28147_Gamma,
            SultraC::sultra_GOST_28147_gamma_clear, NativeLayout.GOST_28147_GAMMA_BYTES);
    /** The running state right after init. */
    private final byte[] start = new byte[NativeLayout.MODE_STATE_LENGTH];

    /** Keys the context (clearing what it held) with an 8-byte synchro. */
    void init(SubstitutionParams params, byte[] key, byte[] synchro) {
        long h = ctx.enter();
        try {
            Status.check(SultraC.sultra_GOST_28147_gamma_clear(h), "gamma clear");
            ctx.hold(null);
            Status.check(SultraC.sultra_GOST_28147_gamma_init(h, params.handle(), 0, key, synchro), "gamma init");
            ctx.hold(params);
            SultraC.mem_read(h, NativeLayout.MODE_STATE_OFFSET, start, 0, NativeLayout.MODE_STATE_LENGTH);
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
        if (state.length != NativeLayout.MODE_STATE_LENGTH) throw new IllegalArgumentException("not a gamma state");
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
