package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.lang.ref.Reference;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.spec.AlgorithmParameterSpec;
import java.util.Arrays;
import javax.crypto.MacSpi;
import javax.crypto.spec.IvParameterSpec;

/**
 * Mac GOST28147MAC: the 4-byte imitation insert, with substitution set E-A
 * unless a {@link GOST28147ParameterSpec} chooses another (an init without
 * one returns to E-A), and an optional 8-byte initial value given by an
 * {@link IvParameterSpec} or the synchro of a GOST28147ParameterSpec.
 *
 * <p>The key lives only in the native context, as two shares. {@code doFinal}
 * and {@code reset} return to the state right after init, so the object
 * computes the next message's insert under the same key.
 */
public final class GOST28147Mac extends MacSpi {

    static {
        NativeLoader.load();
    }


    private static final int MAC_BYTES = 4;

    private NativeContext ctx;
    private GOST28147Cipher.Sbox sbox;
    private boolean initialised;
    private final byte[] snapshot = new byte[GOST28147Cipher.STATE_LENGTH];
    private final byte[] one = new byte[1];

    public GOST28147Mac() {}

    @Override
    protected int engineGetMacLength() {
        return MAC_BYTES;
    }

    @Override
    protected void engineInit(Key key, AlgorithmParameterSpec params) throws InvalidKeyException, InvalidAlgorithmParameterException {
        GOST28147ParameterSpec setParams = null;
        byte[] iv = null;
        if (params instanceof GOST28147ParameterSpec) {
            setParams = (GOST28147ParameterSpec) params;
            iv = setParams.getIV();
        } else if (params instanceof IvParameterSpec) {
            iv = ((IvParameterSpec) params).getIV();
        } else if (params != null) {
            throw new InvalidAlgorithmParameterException("GOST28147MAC takes an IvParameterSpec or a GOST28147ParameterSpec, not "
                    + params.getClass().getName());
        }
        GOST28147Cipher.checkedSynchro(iv, "initial value");
        initialised = false;
        byte[] raw = GOST28147Cipher.rawKey(key);
        GOST28147Cipher.Sbox previous = sbox;
        try {
            GOST28147Cipher.Sbox next = GOST28147Cipher.Sbox.of(setParams, "E-A");
            if (ctx == null) {
                ctx = new NativeContext(SultraC.sultra_GOST_28147_MAC(), SultraC::sultra_GOST_28147_mac_clear);
            } else {
                SultraC.sultra_GOST_28147_mac_clear(ctx.handle());
            }
            sbox = next;
            long h = ctx.handle();
            GOST28147Cipher.check(SultraC.sultra_GOST_28147_mac_init(h, next.handle, 0, raw, iv), "imitation insert init");
            SultraC.mem_read(h, GOST28147Cipher.STATE_OFFSET, snapshot, 0, GOST28147Cipher.STATE_LENGTH);
            Reference.reachabilityFence(ctx);
        } finally {
            Arrays.fill(raw, (byte) 0);
            if (previous != null && previous != sbox) previous.release();
        }
        initialised = true;
    }

    private long handle() {
        if (!initialised) throw new IllegalStateException("GOST28147MAC not initialised");
        return ctx.handle();
    }

    @Override
    protected void engineUpdate(byte input) {
        one[0] = input;
        engineUpdate(one, 0, 1);
        one[0] = 0;
    }

    @Override
    protected void engineUpdate(byte[] input, int offset, int len) {
        long h = handle();
        if (len == 0) return;
        int status = SultraC.sultra_GOST_28147_mac_update(h, input, offset, len);
        Reference.reachabilityFence(ctx);
        GOST28147Cipher.check(status, "imitation insert update");
    }

    @Override
    protected byte[] engineDoFinal() {
        long h = handle();
        byte[] full = new byte[8];
        try {
            int status = SultraC.sultra_GOST_28147_mac_final(h, full);
            Reference.reachabilityFence(ctx);
            GOST28147Cipher.check(status, "imitation insert final");
            return Arrays.copyOf(full, MAC_BYTES);
        } finally {
            Arrays.fill(full, (byte) 0);
            engineReset();
        }
    }

    @Override
    protected void engineReset() {
        if (!initialised) return;
        SultraC.mem_write(ctx.handle(), GOST28147Cipher.STATE_OFFSET, snapshot, 0, GOST28147Cipher.STATE_LENGTH);
        Reference.reachabilityFence(ctx);
    }
}
