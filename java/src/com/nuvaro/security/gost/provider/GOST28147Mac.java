package com.nuvaro.security.gost.provider;

import java.nio.ByteBuffer;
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
 * computes the next message's insert under the same key. Direct buffers are
 * read in place. A call that overlaps another on the same object from
 * another thread fails with {@link IllegalStateException}.
 */
public final class GOST28147Mac extends MacSpi {

    static {
        NativeLoader.load();
    }

    private static final int MAC_BYTES = 4;

    private final CallGuard guard = new CallGuard("MAC");
    private MacEngine engine;
    private boolean initialised;
    /** Data taken since init or the last reset: a reset has a state to restore. */
    private boolean dirty;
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
        Gost28147Args.synchro(iv, "initial value");
        guard.enter();
        try {
            initialised = false;
            dirty = false;
            byte[] raw = Gost28147Args.rawKey(key);
            try {
                SubstitutionParams set = SubstitutionParams.of(setParams, "E-A");
                if (engine == null) engine = new MacEngine();
                engine.init(set, raw, iv);
            } finally {
                Arrays.fill(raw, (byte) 0);
            }
            initialised = true;
        } finally {
            guard.exit();
        }
    }

    private MacEngine engine() {
        MacEngine e = engine;
        if (!initialised || e == null) throw new IllegalStateException("GOST28147MAC not initialised");
        return e;
    }

    @Override
    protected void engineUpdate(byte input) {
        guard.enter();
        try {
            MacEngine e = engine();
            dirty = true;
            one[0] = input;
            e.update(one, 0, 1);
            one[0] = 0;
        } finally {
            guard.exit();
        }
    }

    @Override
    protected void engineUpdate(byte[] input, int offset, int len) {
        guard.enter();
        try {
            MacEngine e = engine();
            dirty = true;
            e.update(input, offset, len);
        } finally {
            guard.exit();
        }
    }

    @Override
    protected void engineUpdate(ByteBuffer input) {
        guard.enter();
        try {
            update(input);
        } finally {
            guard.exit();
        }
    }

    private void update(ByteBuffer input) {
        MacEngine e = engine();
        dirty = true;
        InputBuffers.feed(input, e);
    }

    @Override
    protected byte[] engineDoFinal() {
        byte[] full = new byte[MacEngine.FULL_BYTES];
        guard.enter();
        try {
            engine().finish(full);
            dirty = false;
            return Arrays.copyOf(full, MAC_BYTES);
        } finally {
            guard.exit();
            Arrays.fill(full, (byte) 0);
        }
    }

    /** Back to the state after init; nothing to do right after init or doFinal. */
    @Override
    protected void engineReset() {
        guard.enter();
        try {
            MacEngine e = engine;
            if (initialised && dirty && e != null) {
                e.restart();
                dirty = false;
            }
        } finally {
            guard.exit();
        }
    }
}
