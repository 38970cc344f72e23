package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.util.Arrays;

/**
 * The running state of a gamma, feedback or imitation-insert context (the
 * bytes after its header, before its key shares): the copy taken right
 * after init, to which {@code doFinal} and {@code reset} return, and
 * snapshots of it at any point. The key is never in it.
 */
final class ModeState {

    private final NativeContext ctx;
    private final String kind;
    private final byte[] start = new byte[NativeLayout.MODE_STATE_LENGTH];

    ModeState(NativeContext ctx, String kind) {
        this.ctx = ctx;
        this.kind = kind;
    }

    /** Records the state right after init; called inside init's {@code enter}/{@code exit}, with its handle. */
    void recordStart(long h) {
        SultraC.mem_read(h, NativeLayout.MODE_STATE_OFFSET, start, 0, start.length);
    }

    /** Puts back the state right after init; inside a caller's {@code enter}/{@code exit}, with its handle. */
    void restartWithin(long h) {
        SultraC.mem_write(h, NativeLayout.MODE_STATE_OFFSET, start, 0, start.length);
    }

    /** Back to the state right after init. */
    void restart() {
        long h = ctx.enter();
        try {
            restartWithin(h);
        } finally {
            ctx.exit();
        }
    }

    /** A copy of the running state now. */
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

    /** Puts back a state taken by {@link #snapshot()} since the last init. */
    void restore(byte[] state) {
        if (state.length != NativeLayout.MODE_STATE_LENGTH) throw new IllegalArgumentException("not a " + kind + " state");
        long h = ctx.enter();
        try {
            SultraC.mem_write(h, NativeLayout.MODE_STATE_OFFSET, state, 0, state.length);
        } finally {
            ctx.exit();
        }
    }

    void wipe() {
        Arrays.fill(start, (byte) 0);
    }
}
