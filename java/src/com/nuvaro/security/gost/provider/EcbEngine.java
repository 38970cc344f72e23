package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.nio.ByteBuffer;

/** GOST 28147-89 simple replacement (ECB) over one native context. */
final class EcbEngine implements ModeEngine {

    private final NativeContext ctx = NativeContext.allocate(SultraC::sultra_GOST_28147_ECB,
            SultraC::sultra_GOST_28147_ecb_clear, NativeLayout.GOST_28147_ECB_BYTES);
    private boolean encrypt;

    /** Keys the context (clearing what it held) for one direction. */
    void init(SubstitutionParams params, byte[] key, boolean encrypt) {
        long h = ctx.enter();
        try {
            Status.check(SultraC.sultra_GOST_28147_ecb_clear(h), "ECB clear");
            ctx.hold(null);
            Status.check(SultraC.sultra_GOST_28147_ecb_init(h, params.handle(), 0, key), "ECB init");
            ctx.hold(params);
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
            status = encrypt ? NativeEngine.ecbEncrypt(h, in, inOff, out, outOff, len)
                             : NativeEngine.ecbDecrypt(h, in, inOff, out, outOff, len);
        } finally {
            ctx.exit();
        }
        Status.check(status, encrypt ? "ECB encryption" : "ECB decryption");
    }

    @Override
    public boolean crypt(ByteBuffer in, int inIndex, ByteBuffer out, int outIndex, int len) {
        if (len == 0) return true;
        int status;
        long h = ctx.enter();
        try {
            status = encrypt ? NativeEngine.ecbEncryptDirect(h, in, inIndex, out, outIndex, len)
                             : NativeEngine.ecbDecryptDirect(h, in, inIndex, out, outIndex, len);
        } finally {
            ctx.exit();
        }
        if (status == SultraC.STATUS_BAD_ARGUMENT) return false;
        Status.check(status, encrypt ? "ECB encryption" : "ECB decryption");
        return true;
    }

    /** ECB keeps no running state. */
    @Override
    public void restart() {}

    @Override
    public void close() {
        ctx.close();
    }
}
