package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.io.InvalidObjectException;
import java.io.NotSerializableException;
import java.io.ObjectInputStream;
import java.io.ObjectStreamException;
import java.lang.ref.Reference;
import java.math.BigInteger;
import java.security.interfaces.ECPrivateKey;
import java.security.spec.ECParameterSpec;
import java.security.spec.ECPoint;
import java.util.Arrays;
import javax.security.auth.Destroyable;

/**
 * A GOST R 34.10-2001 private key. The value lives only in a native
 * {@code GOST_R3410} context, as two shares refreshed on every use; it is
 * formed in the Java heap only by {@link #getS()} and {@link #getEncoded()}
 * (PKCS#8), when the caller asks.
 *
 * <p>Any number of threads may sign with one key: every use of the context
 * holds the context's lock. {@link #destroy()} wipes and releases the
 * context; every later use, a {@code Signature} initialised earlier
 * included, raises {@link IllegalStateException}.
 *
 * <p>The public point is derived at generation or import and kept beside
 * the context: equality compares it and the curve (the point determines the
 * private value), and the hash code comes from it, so neither touches the
 * private value. Serialized as its PKCS#8 encoding.
 */
final class GOST3410PrivateKey implements ECPrivateKey, Destroyable {

    private static final long serialVersionUID = 1L;

    private final transient GOST3410Curve curve;
    private final transient NativeContext context;
    private final transient GOST3410PublicKey publicKey;
    private transient volatile boolean destroyed;

    private GOST3410PrivateKey(GOST3410Curve curve, NativeContext context, GOST3410PublicKey publicKey) {
        this.curve = curve;
        this.context = context;
        this.publicKey = publicKey;
    }

    /** A new key pair's private key, drawn by the natives' strengthened generator. */
    static GOST3410PrivateKey generate(GOST3410Curve curve) {
        NativeContext ctx = newContext(curve);
        try {
            NativeContext.check(SultraC.sultra_GOST_R3410_gen_private_key(ctx.handle()), "GOST R 34.10-2001 key generation");
            return withPublic(curve, ctx);
        } catch (RuntimeException e) {
            ctx.close();
            throw e;
        } finally {
            Reference.reachabilityFence(curve);
        }
    }

    /**
     * A key from its value, 32 bytes big-endian, already checked to lie in
     * [1, q). The caller wipes {@code d}.
     */
    static GOST3410PrivateKey of(GOST3410Curve curve, byte[] d) {
        NativeContext ctx = newContext(curve);
        try {
            NativeContext.check(SultraC.sultra_GOST_R3410_set_private_key(ctx.handle(), d), "GOST R 34.10-2001 key import");
            return withPublic(curve, ctx);
        } catch (RuntimeException e) {
            ctx.close();
            throw e;
        } finally {
            Reference.reachabilityFence(curve);
        }
    }

    private static NativeContext newContext(GOST3410Curve curve) {
        NativeContext ctx = new NativeContext(SultraC.sultra_GOST_R3410(), SultraC::sultra_GOST_R3410_clear);
        try {
            NativeContext.check(SultraC.sultra_GOST_R3410_init(ctx.handle(), curve.handle(), 0), "GOST R 34.10-2001 init");
        } catch (RuntimeException e) {
            ctx.close();
            throw e;
        } finally {
            Reference.reachabilityFence(curve);
        }
        return ctx;
    }

    private static GOST3410PrivateKey withPublic(GOST3410Curve curve, NativeContext ctx) {
        byte[] x = new byte[32];
        byte[] y = new byte[32];
        NativeContext.check(SultraC.sultra_GOST_R3410_gen_public_key(ctx.handle()), "GOST R 34.10-2001 public key");
        NativeContext.check(SultraC.sultra_GOST_R3410_get_public_key(ctx.handle(), x, y), "GOST R 34.10-2001 public key");
        ECPoint w = new ECPoint(new BigInteger(1, x), new BigInteger(1, y));
        return new GOST3410PrivateKey(curve, ctx, new GOST3410PublicKey(curve, w));
    }

    GOST3410Curve curve() {
        return curve;
    }

    /** The public key of the pair. */
    GOST3410PublicKey publicKey() {
        return publicKey;
    }

    /** Signs a 32-byte big-endian digest value: r then s, 32 bytes each, big-endian. */
    byte[] sign(byte[] e) {
        byte[] rs = new byte[64];
        synchronized (context) {
            requireLive();
            try {
                int status = SultraC.sultra_GOST_R3410_sign(context.handle(), e, rs);
                NativeContext.check(status, "GOST R 34.10-2001 signing");
            } finally {
                Reference.reachabilityFence(this);
            }
        }
        return rs;
    }

    /** The value, 32 bytes big-endian, in a new array the caller wipes. */
    byte[] value() {
        byte[] d = new byte[32];
        synchronized (context) {
            requireLive();
            try {
                NativeContext.check(SultraC.sultra_GOST_R3410_get_private_key(context.handle(), d),
                        "GOST R 34.10-2001 key export");
            } catch (RuntimeException e) {
                Arrays.fill(d, (byte) 0);
                throw e;
            } finally {
                Reference.reachabilityFence(this);
            }
        }
        return d;
    }

    private void requireLive() {
        if (destroyed) throw new IllegalStateException("the GOST R 34.10-2001 private key has been destroyed");
    }

    /** The private value; the returned number cannot be wiped, so ask only when it must leave the context. */
    @Override
    public BigInteger getS() {
        byte[] d = value();
        try {
            return new BigInteger(1, d);
        } finally {
            Arrays.fill(d, (byte) 0);
        }
    }

    @Override
    public ECParameterSpec getParams() {
        return curve.ecParams;
    }

    @Override
    public String getAlgorithm() {
        return GOST3410Keys.ALGORITHM;
    }

    @Override
    public String getFormat() {
        return curve.isNamed() ? "PKCS#8" : null;
    }

    /** PKCS#8, the value as an OCTET STRING in the OCTET STRING, little-endian; null on a custom curve. */
    @Override
    public byte[] getEncoded() {
        if (!curve.isNamed()) {
            requireLive();
            return null;
        }
        byte[] d = value();
        try {
            return GOST3410Keys.encodePrivate(curve, d);
        } finally {
            Arrays.fill(d, (byte) 0);
        }
    }

    @Override
    public void destroy() {
        synchronized (context) {
            destroyed = true;
            context.close();
        }
    }

    @Override
    public boolean isDestroyed() {
        return destroyed;
    }

    @Override
    public boolean equals(Object other) {
        if (other == this) return true;
        return other instanceof GOST3410PrivateKey that && !destroyed && !that.destroyed
                && that.publicKey.equals(publicKey);
    }

    @Override
    public int hashCode() {
        return publicKey.hashCode() ^ 0x3410;
    }

    @Override
    public String toString() {
        return "GOST R 34.10-2001 private key on " + curve.describe() + (destroyed ? " (destroyed)" : "");
    }

    private Object writeReplace() throws ObjectStreamException {
        if (destroyed) throw new NotSerializableException("the key has been destroyed");
        byte[] encoded = getEncoded();
        if (encoded == null) throw new NotSerializableException("a key on a custom curve has no encoding");
        return new GOST3410Keys.Serialized(true, encoded);
    }

    private void readObject(ObjectInputStream in) throws InvalidObjectException {
        throw new InvalidObjectException("keys are read from their encoded form only");
    }

    static {
        NativeLoader.load();
    }
}
