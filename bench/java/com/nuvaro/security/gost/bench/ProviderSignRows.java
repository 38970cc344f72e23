package com.nuvaro.security.gost.bench;

import static com.nuvaro.security.gost.SultraC.*;

import com.nuvaro.security.gost.provider.SultraProvider;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.Provider;
import java.security.Signature;
import java.security.spec.ECGenParameterSpec;
import java.util.HexFormat;
import org.bouncycastle.jce.provider.BouncyCastleProvider;

/**
 * The provider's Signature GOST3411withECGOST3410 and KeyPairGenerator ECGOST3410 on CryptoPro-A, beside
 * BouncyCastle's provider and beside the raw natives doing the same work (hash of the 64-byte message with D-A,
 * then sign or verify; key generation in a reused context, with the public point exported).
 */
final class ProviderSignRows {
    private ProviderSignRows() {}

    private static final String CURVE = "GostR3410-2001-CryptoPro-A";
    private static final String D_A =
            "A57477D14FFA66E354C7424A60ECB41982909D751D4FC90B3B122F547908A0AF"
                    + "D13E1A38C7B181C6E65605870325EBFE9C6DF86D2EABDE20BA893C92F8D353BC";
    private static final String[] A = {
        "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFD97",
        "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF6C611070995AD10045841B09B761B893",
        "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFD94",
        "00000000000000000000000000000000000000000000000000000000000000A6",
        "0000000000000000000000000000000000000000000000000000000000000001",
        "8D91E471E0989CDA27DF505A453F2B7635294F2DDF23E3B122ACC99C9E9F1E14"};
    private static final String[] PEERS = {"bc-provider", "raw-natives"};

    static void rows(Harness h) throws Exception {
        Provider sultra = new SultraProvider();
        Provider bc = new BouncyCastleProvider();
        KeyPairGenerator ourGen = KeyPairGenerator.getInstance("ECGOST3410", sultra);
        ourGen.initialize(new ECGenParameterSpec(CURVE));
        KeyPairGenerator bcGen = KeyPairGenerator.getInstance("ECGOST3410", bc);
        bcGen.initialize(new ECGenParameterSpec(CURVE));
        KeyPair ours = ourGen.generateKeyPair();
        KeyPair theirs = bcGen.generateKeyPair();

        byte[] message = new byte[64];
        for (int i = 0; i < message.length; i++) message[i] = (byte) (i * 131 + 7);
        Signature ourSigner = Signature.getInstance("GOST3411withECGOST3410", sultra);
        ourSigner.initSign(ours.getPrivate());
        Signature bcSigner = Signature.getInstance("GOST3411withECGOST3410", bc);
        bcSigner.initSign(theirs.getPrivate());
        ourSigner.update(message);
        byte[] ourSig = ourSigner.sign();
        bcSigner.update(message);
        byte[] bcSig = bcSigner.sign();
        Signature ourVerifier = Signature.getInstance("GOST3411withECGOST3410", sultra);
        ourVerifier.initVerify(ours.getPublic());
        Signature bcVerifier = Signature.getInstance("GOST3411withECGOST3410", bc);
        bcVerifier.initVerify(ours.getPublic());
        bcVerifier.update(message);
        if (!bcVerifier.verify(ourSig)) throw new AssertionError("BouncyCastle rejects the provider's signature");
        bcVerifier.initVerify(theirs.getPublic());

        // The raw natives: the same hash and the same curve, a context of their own.
        HexFormat hex = HexFormat.of();
        long hashParams = sultra_GOST_28147_Params();
        check(sultra_GOST_28147_params_init(hashParams, hex.parseHex(D_A)));
        long hash = sultra_GOST_R3411();
        long curve = sultra_GOST_R3410_Params();
        check(sultra_GOST_R3410_params_set(curve, hex.parseHex(A[0]), hex.parseHex(A[1]), hex.parseHex(A[2]),
                hex.parseHex(A[3]), hex.parseHex(A[4]), hex.parseHex(A[5])));
        long pair = sultra_GOST_R3410();
        check(sultra_GOST_R3410_init(pair, curve, 0));
        check(sultra_GOST_R3410_gen_private_key(pair));
        check(sultra_GOST_R3410_gen_public_key(pair));
        byte[] digest = new byte[32];
        byte[] e = new byte[32];
        byte[] rawSig = new byte[64];
        byte[] x = new byte[32];
        byte[] y = new byte[32];
        Harness.Op rawHash = () -> {
            sultra_GOST_R3411_init(hash, hashParams, 0, null);
            sultra_GOST_R3411_update(hash, message, 0, message.length);
            sultra_GOST_R3411_final(hash, digest);
            sultra_GOST_R3411_clear(hash);
            for (int i = 0; i < 32; i++) e[i] = digest[31 - i];
            return e[0];
        };
        rawHash.run();
        check(sultra_GOST_R3410_sign(pair, e, rawSig));

        h.compare("provider_sign_cryptopro_a", 0, () -> {
            ourSigner.update(message);
            return ourSigner.sign()[0];
        }, PEERS, () -> {
            bcSigner.update(message);
            return bcSigner.sign()[0];
        }, () -> rawHash.run() + sultra_GOST_R3410_sign(pair, e, rawSig));
        h.compare("provider_verify_cryptopro_a", 0, () -> {
            ourVerifier.update(message);
            return ourVerifier.verify(ourSig) ? 1 : 0;
        }, PEERS, () -> {
            bcVerifier.update(message);
            return bcVerifier.verify(bcSig) ? 1 : 0;
        }, () -> rawHash.run() + sultra_GOST_R3410_verify(pair, e, rawSig));
        h.compare("provider_keygen_cryptopro_a", 0, () -> ourGen.generateKeyPair().getPublic().hashCode(), PEERS,
                () -> bcGen.generateKeyPair().getPublic().hashCode(), () -> {
                    sultra_GOST_R3410_clear_private_key(pair);
                    sultra_GOST_R3410_clear_public_key(pair);
                    // A usable pair needs its public point out of the context, as the provider's keys hold it.
                    return sultra_GOST_R3410_gen_private_key(pair) + sultra_GOST_R3410_gen_public_key(pair)
                            + sultra_GOST_R3410_get_public_key(pair, x, y);
                });

        check(sultra_GOST_R3410_clear(pair));
        mem_free(pair);
        check(sultra_GOST_R3410_params_clear(curve));
        mem_free(curve);
        mem_free(hash);
        check(sultra_GOST_28147_params_clear(hashParams));
        mem_free(hashParams);
    }

    private static void check(int status) {
        if (status != STATUS_OK) throw new IllegalStateException("status " + status);
    }
}
