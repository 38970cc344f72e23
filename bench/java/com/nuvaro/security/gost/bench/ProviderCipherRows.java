package com.nuvaro.security.gost.bench;

import static com.nuvaro.security.gost.SultraC.*;

import com.nuvaro.security.gost.provider.SultraProvider;
import java.security.Provider;
import java.util.Arrays;
import java.util.HexFormat;
import javax.crypto.Cipher;
import javax.crypto.Mac;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;
import org.bouncycastle.jce.provider.BouncyCastleProvider;

/**
 * The provider's Cipher GOST28147 (ECB/NoPadding, GOFB) and Mac GOST28147MAC
 * beside BouncyCastle's provider "BC" and beside the raw natives with the
 * same parameters, in one JVM. Each call is one whole message: Cipher.doFinal
 * (which returns to the state after init) or Mac update + doFinal.
 */
final class ProviderCipherRows {
    private ProviderCipherRows() {}

    // E-A packed as sultra_GOST_28147_params_init takes it: the MAC's default set.
    private static final String E_A =
            "93EEB31B67475ADA3E6A1D2F292C9C9588BD8170BA31D2AC1FD3F06E70890B08"
                    + "A5C0E78642F245C2E65B2943FCA43459CB0FC8F104787F37DD15AEBD519666E4";

    private static final String[] PEERS = {"bc-provider", "raw-natives"};

    static void rows(Harness h) throws Exception {
        Provider sultra = new SultraProvider();
        Provider bc = new BouncyCastleProvider();
        byte[] keyBytes = new byte[32];
        for (int i = 0; i < keyBytes.length; i++) keyBytes[i] = (byte) (0x81 + i * 7);
        byte[] synchro = {1, 2, 3, 4, 5, 6, 7, 8};
        SecretKeySpec key = new SecretKeySpec(keyBytes, "GOST28147");
        IvParameterSpec iv = new IvParameterSpec(synchro);

        Cipher ecb = Cipher.getInstance("GOST28147/ECB/NoPadding", sultra);
        Cipher bcEcb = Cipher.getInstance("GOST28147/ECB/NoPadding", bc);
        ecb.init(Cipher.ENCRYPT_MODE, key);
        bcEcb.init(Cipher.ENCRYPT_MODE, key);
        Cipher gofb = Cipher.getInstance("GOST28147/GOFB/NoPadding", sultra);
        Cipher bcGofb = Cipher.getInstance("GOST28147/GOFB/NoPadding", bc);
        gofb.init(Cipher.ENCRYPT_MODE, key, iv);
        bcGofb.init(Cipher.ENCRYPT_MODE, key, iv);
        Mac mac = Mac.getInstance("GOST28147MAC", sultra);
        Mac bcMac = Mac.getInstance("GOST28147MAC", bc);
        mac.init(key);
        bcMac.init(key);

        long rawEcb = sultra_GOST_28147_ECB();
        long rawGamma = sultra_GOST_28147_Gamma();
        long rawMac = sultra_GOST_28147_MAC();
        long eA = sultra_GOST_28147_Params();
        sultra_GOST_28147_params_init(eA, HexFormat.of().parseHex(E_A));
        sultra_GOST_28147_ecb_init(rawEcb, 0, 0, keyBytes);
        sultra_GOST_28147_gamma_init(rawGamma, 0, 0, keyBytes, synchro);
        sultra_GOST_28147_mac_init(rawMac, eA, 0, keyBytes, null);

        for (int size : new int[] {1 << 20, 64}) {
            byte[] in = new byte[size];
            for (int i = 0; i < size; i++) in[i] = (byte) (i * 131 + 7);
            byte[] out = new byte[size];
            byte[] peerOut = new byte[size];
            byte[] insert = new byte[8];
            check(ecb.doFinal(in), bcEcb.doFinal(in), "ECB", size);
            check(gofb.doFinal(in), bcGofb.doFinal(in), "GOFB", size);
            check(mac.doFinal(in), bcMac.doFinal(in), "MAC", size);
            boolean big = size >= 1024;
            String label = big ? "_1MiB" : "_64B";
            long bytes = big ? size : 0;

            h.compare("provider_ecb" + label, bytes,
                    () -> ecb.doFinal(in, 0, size, out, 0) + out[0], PEERS,
                    () -> bcEcb.doFinal(in, 0, size, peerOut, 0) + peerOut[0],
                    () -> sultra_GOST_28147_ecb_encrypt(rawEcb, in, 0, out, 0, size) + out[0]);
            h.compare("provider_gofb" + label, bytes,
                    () -> gofb.doFinal(in, 0, size, out, 0) + out[0], PEERS,
                    () -> bcGofb.doFinal(in, 0, size, peerOut, 0) + peerOut[0],
                    () -> sultra_GOST_28147_gamma_crypt(rawGamma, in, 0, out, 0, size) + out[0]);
            h.compare("provider_mac" + label, bytes,
                    () -> {
                        mac.update(in, 0, size);
                        return mac.doFinal()[0];
                    }, PEERS,
                    () -> {
                        bcMac.update(in, 0, size);
                        return bcMac.doFinal()[0];
                    },
                    () -> {
                        if (!big) {
                            sultra_GOST_28147_mac_clear(rawMac);
                            sultra_GOST_28147_mac_init(rawMac, eA, 0, keyBytes, null);
                        }
                        sultra_GOST_28147_mac_update(rawMac, in, 0, size);
                        return sultra_GOST_28147_mac_final(rawMac, insert) + insert[0];
                    });
        }
        sultra_GOST_28147_mac_clear(rawMac);
        sultra_GOST_28147_gamma_clear(rawGamma);
        sultra_GOST_28147_ecb_clear(rawEcb);
        mem_free(rawMac);
        mem_free(rawGamma);
        mem_free(rawEcb);
        sultra_GOST_28147_params_clear(eA);
        mem_free(eA);
    }

    private static void check(byte[] ours, byte[] peer, String what, int size) {
        if (!Arrays.equals(ours, peer)) throw new AssertionError("provider " + what + " differs from BC on " + size + " bytes");
    }
}
