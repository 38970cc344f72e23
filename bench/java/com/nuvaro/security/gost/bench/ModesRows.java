package com.nuvaro.security.gost.bench;

import static com.nuvaro.security.gost.SultraC.*;

import org.bouncycastle.crypto.engines.GOST28147Engine;
import org.bouncycastle.crypto.macs.GOST28147Mac;
import org.bouncycastle.crypto.modes.CFBBlockCipher;
import org.bouncycastle.crypto.modes.GOFBBlockCipher;
import org.bouncycastle.crypto.params.KeyParameter;
import org.bouncycastle.crypto.params.ParametersWithIV;
import org.bouncycastle.crypto.params.ParametersWithSBox;

/**
 * The GOST 28147-89 streaming modes through JNI beside BouncyCastle: MB/s on
 * 1 MiB, and calls per second on 64-byte messages (a fresh synchro or MAC
 * per message: clear, init, one call).
 */
final class ModesRows {
    private ModesRows() {}

    private static final String[] BC = {"bouncycastle"};
    private static final byte[] KEY = new byte[32];
    private static final byte[] SYNCHRO = {1, 2, 3, 4, 5, 6, 7, 8};

    static {
        for (int i = 0; i < KEY.length; i++) KEY[i] = (byte) (0x81 + i * 7);
    }

    static void rows(Harness h) throws Exception {
        long random = sultra_Random_State();
        long gamma = sultra_GOST_28147_Gamma();
        long fb = sultra_GOST_28147_Gamma_FB();
        long fbDecrypt = sultra_GOST_28147_Gamma_FB();
        long mac = sultra_GOST_28147_MAC();
        sultra_GOST_28147_gamma_init(gamma, 0, random, KEY, SYNCHRO);
        sultra_GOST_28147_gamma_fb_init(fb, 0, random, KEY, SYNCHRO);
        sultra_GOST_28147_gamma_fb_init(fbDecrypt, 0, random, KEY, SYNCHRO);
        sultra_GOST_28147_mac_init(mac, 0, random, KEY, null);

        ParametersWithIV keyed = new ParametersWithIV(new KeyParameter(KEY), SYNCHRO);
        GOFBBlockCipher bcGamma = new GOFBBlockCipher(new GOST28147Engine());
        bcGamma.init(true, keyed);
        CFBBlockCipher bcFb = new CFBBlockCipher(new GOST28147Engine(), 64);
        bcFb.init(true, keyed);
        CFBBlockCipher bcFbDecrypt = new CFBBlockCipher(new GOST28147Engine(), 64);
        bcFbDecrypt.init(false, keyed);
        GOST28147Mac bcMac = new GOST28147Mac();
        ParametersWithSBox macParams = new ParametersWithSBox(new KeyParameter(KEY), GOST28147Engine.getSBox("Default"));
        bcMac.init(macParams);

        for (int size : new int[] {1 << 20, 64}) {
            byte[] buf = new byte[size];
            byte[] out = new byte[8];
            boolean message = size == 64;
            String label = message ? "_message_64B" : "_1MiB";
            long bytes = message ? 0 : size;
            h.compare("gamma" + label, bytes, () -> {
                if (message) {
                    sultra_GOST_28147_gamma_clear(gamma);
                    sultra_GOST_28147_gamma_init(gamma, 0, random, KEY, SYNCHRO);
                }
                return sultra_GOST_28147_gamma_crypt(gamma, buf, 0, buf, 0, size);
            }, BC, () -> {
                if (message) bcGamma.init(true, keyed);
                return bcGamma.processBytes(buf, 0, size, buf, 0);
            });
            h.compare("cfb_encrypt" + label, bytes, () -> {
                if (message) {
                    sultra_GOST_28147_gamma_fb_clear(fb);
                    sultra_GOST_28147_gamma_fb_init(fb, 0, random, KEY, SYNCHRO);
                }
                return sultra_GOST_28147_gamma_fb_encrypt(fb, buf, 0, buf, 0, size);
            }, BC, () -> {
                if (message) bcFb.init(true, keyed);
                return bcFb.processBytes(buf, 0, size, buf, 0);
            });
            h.compare("cfb_decrypt" + label, bytes, () -> {
                if (message) {
                    sultra_GOST_28147_gamma_fb_clear(fbDecrypt);
                    sultra_GOST_28147_gamma_fb_init(fbDecrypt, 0, random, KEY, SYNCHRO);
                }
                return sultra_GOST_28147_gamma_fb_decrypt(fbDecrypt, buf, 0, buf, 0, size);
            }, BC, () -> {
                if (message) bcFbDecrypt.init(false, keyed);
                return bcFbDecrypt.processBytes(buf, 0, size, buf, 0);
            });
            h.compare("mac" + label, bytes, () -> {
                if (message) {
                    sultra_GOST_28147_mac_clear(mac);
                    sultra_GOST_28147_mac_init(mac, 0, random, KEY, null);
                }
                sultra_GOST_28147_mac_update(mac, buf, 0, size);
                return sultra_GOST_28147_mac_final(mac, out) + out[0];
            }, BC, () -> {
                if (message) bcMac.init(macParams);
                bcMac.update(buf, 0, size);
                return bcMac.doFinal(out, 0) + out[0];
            });
        }
        mem_free(mac);
        mem_free(fbDecrypt);
        mem_free(fb);
        mem_free(gamma);
        mem_free(random);
    }
}
