package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.util.Arrays;

/**
 * The engine of a native {@code GOST_R3410} context: a signer and verifier
 * bound to one curve's {@link CurveParams}, holding at most one private and
 * one public key. The only code that calls the key-pair natives.
 *
 * <p>Every native call is bracketed by the context's busy guard, so a call
 * that overlaps another on the same context from another thread fails with
 * {@link IllegalStateException}, and so does any call after {@link #close()};
 * a close while a call runs is refused the same way. Callers that share one
 * context between threads (a private key used by many {@code Signature}
 * objects) serialise their calls themselves.
 *
 * <p>Sizes come from the curve: numbers of {@code n} bytes big-endian,
 * signatures r then s of {@code n} bytes each.
 */
final class KeyPairContext implements AutoCloseable {

    static {
        NativeLoader.load();
    }

    private final NativeContext context;
    private final int n;

    private KeyPairContext(NativeContext context, int n) {
        this.context = context;
        this.n = n;
    }

    /** A new context bound to {@code params}, for numbers of {@code fieldBytes} bytes. */
    static KeyPairContext create(CurveParams params, int fieldBytes) {
        NativeContext ctx = NativeContext.allocate(SultraC::sultra_GOST_R3410, SultraC::sultra_GOST_R3410_clear,
                NativeLayout.GOST_R3410_BYTES);
        int status;
        long h = ctx.enter();
        try {
            status = SultraC.sultra_GOST_R3410_init(h, params.handle(), 0);
            ctx.hold(params);   // the context records the tables' address: they live as long as it does
        } finally {
            ctx.exit();
        }
        try {
            Status.check(status, "GOST R 34.10 init");
        } catch (RuntimeException e) {
            ctx.close();
            throw e;
        }
        return new KeyPairContext(ctx, fieldBytes);
    }

    /** Draws a private key with the natives' strengthened generator. */
    void generatePrivate() {
        int status;
        long h = context.enter();
        try {
            status = SultraC.sultra_GOST_R3410_gen_private_key(h);
        } finally {
            context.exit();
        }
        Status.check(status, "GOST R 34.10 key generation");
    }

    /** Stores a private key given big-endian, already checked to lie in [1, q). */
    void setPrivate(byte[] d) {
        checkLength(d, n);
        int status;
        long h = context.enter();
        try {
            status = SultraC.sultra_GOST_R3410_set_private_key(h, d);
        } finally {
            context.exit();
        }
        Status.check(status, "GOST R 34.10 key import");
    }

    /** The private key, big-endian, in a new array the caller wipes. */
    byte[] getPrivate() {
        byte[] d = new byte[n];
        int status;
        long h = context.enter();
        try {
            status = SultraC.sultra_GOST_R3410_get_private_key(h, d);
        } finally {
            context.exit();
        }
        if (status != SultraC.STATUS_OK) {
            Arrays.fill(d, (byte) 0);
            Status.check(status, "GOST R 34.10 key export");
        }
        return d;
    }

    /** Derives the public key of the held private key. */
    void derivePublic() {
        int status;
        long h = context.enter();
        try {
            status = SultraC.sultra_GOST_R3410_gen_public_key(h);
        } finally {
            context.exit();
        }
        Status.check(status, "GOST R 34.10 public key");
    }

    /** The held public key: x then y, big-endian. */
    byte[][] getPublic() {
        byte[] x = new byte[n];
        byte[] y = new byte[n];
        int status;
        long h = context.enter();
        try {
            status = SultraC.sultra_GOST_R3410_get_public_key(h, x, y);
        } finally {
            context.exit();
        }
        Status.check(status, "GOST R 34.10 public key");
        return new byte[][] {x, y};
    }

    /** Stores a public key already checked to lie on the curve. */
    void setPublic(byte[] x, byte[] y) {
        checkLength(x, n);
        checkLength(y, n);
        int status;
        long h = context.enter();
        try {
            status = SultraC.sultra_GOST_R3410_set_public_key(h, x, y);
        } finally {
            context.exit();
        }
        Status.check(status, "GOST R 34.10 public key import");
    }

    /** Signs a digest value given big-endian: r then s, big-endian. */
    byte[] sign(byte[] e) {
        checkLength(e, n);
        byte[] rs = new byte[2 * n];
        int status;
        long h = context.enter();
        try {
            status = SultraC.sultra_GOST_R3410_sign(h, e, rs);
        } finally {
            context.exit();
        }
        Status.check(status, "GOST R 34.10 signing");
        return rs;
    }

    /**
     * Whether r then s (big-endian) is a signature of the digest value by the
     * held public key; a signature with r or s zero or not below q is false.
     */
    boolean verify(byte[] e, byte[] rs) {
        checkLength(e, n);
        checkLength(rs, 2 * n);
        int status;
        long h = context.enter();
        try {
            status = SultraC.sultra_GOST_R3410_verify(h, e, rs);
        } finally {
            context.exit();
        }
        switch (status) {
            case SultraC.STATUS_OK:
                return true;
            case SultraC.STATUS_SIGNATURE_MISMATCH, SultraC.STATUS_SIGNATURE_R_ZERO, SultraC.STATUS_SIGNATURE_S_ZERO,
                    SultraC.STATUS_SIGNATURE_R_RANGE, SultraC.STATUS_SIGNATURE_S_RANGE:
                return false;
            default:
                Status.check(status, "GOST R 34.10 verification");
                return false;
        }
    }

    /** True once closed. */
    boolean isClosed() {
        return context.isClosed();
    }

    /** Wipes and releases the context; refused with IllegalStateException while a call runs. */
    @Override
    public void close() {
        context.close();
    }

    private static void checkLength(byte[] b, int length) {
        if (b == null || b.length != length) {
            throw new IllegalArgumentException("expected " + length + " bytes, not "
                    + (b == null ? "null" : Integer.toString(b.length)));
        }
    }
}
