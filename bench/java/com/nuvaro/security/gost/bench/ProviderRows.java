package com.nuvaro.security.gost.bench;

import static com.nuvaro.security.gost.SultraC.*;

import com.nuvaro.security.gost.provider.SultraProvider;
import java.security.MessageDigest;
import java.security.Provider;
import org.bouncycastle.jce.provider.BouncyCastleProvider;

/**
 * The provider's MessageDigest GOST3411 beside BouncyCastle's provider "BC"
 * and beside the raw natives with the same D-A parameters, in one JVM.
 */
final class ProviderRows {
    private ProviderRows() {}

    // D-A packed as sultra_GOST_28147_params_init takes it.
    private static final String D_A =
            "A57477D14FFA66E354C7424A60ECB41982909D751D4FC90B3B122F547908A0AF"
                    + "D13E1A38C7B181C6E65605870325EBFE9C6DF86D2EABDE20BA893C92F8D353BC";

    static void digestRows(Harness h) throws Exception {
        Provider sultra = new SultraProvider();
        Provider bc = new BouncyCastleProvider();
        MessageDigest ours = MessageDigest.getInstance("GOST3411", sultra);
        MessageDigest peer = MessageDigest.getInstance("GOST3411", bc);
        long params = sultra_GOST_28147_Params();
        sultra_GOST_28147_params_init(params, java.util.HexFormat.of().parseHex(D_A));
        long ctx = sultra_GOST_R3411();
        byte[] digest = new byte[32];

        for (int size : new int[] {1 << 20, 64}) {
            byte[] message = new byte[size];
            for (int i = 0; i < size; i++) message[i] = (byte) (i * 131 + 7);
            if (!java.util.Arrays.equals(ours.digest(message), peer.digest(message))) {
                throw new AssertionError("provider digests differ on " + size + " bytes");
            }
            // One whole message per call: update + digest (which resets).
            Harness.Op provider = () -> {
                ours.update(message);
                return ours.digest()[0];
            };
            Harness.Op bcProvider = () -> {
                peer.update(message);
                return peer.digest()[0];
            };
            Harness.Op raw = () -> {
                sultra_GOST_R3411_init(ctx, params, 0, null);
                sultra_GOST_R3411_update(ctx, message, 0, message.length);
                sultra_GOST_R3411_final(ctx, digest);
                sultra_GOST_R3411_clear(ctx);
                return digest[0];
            };
            String[] peers = {"bc-provider", "raw-natives"};
            if (size >= 1024) h.compare("provider_digest_1MiB", size, provider, peers, bcProvider, raw);
            else h.compare("provider_digest_64B", 0, provider, peers, bcProvider, raw);
        }
        mem_free(ctx);
        sultra_GOST_28147_params_clear(params);
        mem_free(params);
    }
}
