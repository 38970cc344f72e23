package com.nuvaro.security.gost.bench;

import static com.nuvaro.security.gost.SultraC.*;

import java.math.BigInteger;
import java.security.SecureRandom;
import org.bouncycastle.crypto.generators.ECKeyPairGenerator;
import org.bouncycastle.crypto.params.ECDomainParameters;
import org.bouncycastle.crypto.params.ECKeyGenerationParameters;
import org.bouncycastle.crypto.params.ECPrivateKeyParameters;
import org.bouncycastle.crypto.params.ECPublicKeyParameters;
import org.bouncycastle.crypto.params.ParametersWithRandom;
import org.bouncycastle.crypto.signers.ECGOST3410Signer;
import org.bouncycastle.math.ec.ECCurve;
import org.bouncycastle.math.ec.ECPoint;

/** GOST R 34.10-2001 on the example curve through JNI, beside BouncyCastle's ECGOST3410Signer. */
final class SignRows {
    private SignRows() {}

    private static final BigInteger P = new BigInteger("8000000000000000000000000000000000000000000000000000000000000431", 16);
    private static final BigInteger Q = new BigInteger("8000000000000000000000000000000150FE8A1892976154C59CFC193ACCF5B3", 16);
    private static final BigInteger A = BigInteger.valueOf(7);
    private static final BigInteger B = new BigInteger("5FBFF498AA938CE739B8E022FBAFEF40563F6E6A3472FC2A514C0CE9DAE23B7E", 16);
    private static final BigInteger Y = new BigInteger("08E2A8A0E65147D4BD6316030E16D19C85C97F0A9CA267122B96ABBCEA7E8FC8", 16);

    private static byte[] digest() {
        byte[] d = new byte[32];
        new SecureRandom().nextBytes(d);
        d[0] &= 0x3F;  // below q
        return d;
    }

    static void rows(Harness h) throws Exception {
        long random = sultra_Random_State();
        long ctx = sultra_GOST_R3410();
        check(sultra_GOST_R3410_init(ctx, 0, random));
        check(sultra_GOST_R3410_gen_private_key(ctx));
        check(sultra_GOST_R3410_gen_public_key(ctx));
        byte[] x = new byte[32], y = new byte[32];
        check(sultra_GOST_R3410_get_public_key(ctx, x, y));
        byte[] digest = digest();
        byte[] sig = new byte[64];
        check(sultra_GOST_R3410_sign(ctx, digest, sig));

        // BouncyCastle reads the message least significant byte first: it gets the digest reversed.
        byte[] message = new byte[32];
        for (int i = 0; i < 32; i++) message[i] = digest[31 - i];
        ECCurve.Fp curve = new ECCurve.Fp(P, A, B, Q, BigInteger.ONE);
        ECDomainParameters domain = new ECDomainParameters(curve, curve.createPoint(BigInteger.TWO, Y), Q);
        SecureRandom bcRandom = new SecureRandom();
        BigInteger d = new BigInteger(254, bcRandom).add(BigInteger.ONE);
        ECGOST3410Signer bcSigner = new ECGOST3410Signer();
        bcSigner.init(true, new ParametersWithRandom(new ECPrivateKeyParameters(d, domain), bcRandom));
        ECGOST3410Signer bcVerifier = new ECGOST3410Signer();
        ECPoint ours = curve.createPoint(new BigInteger(1, x), new BigInteger(1, y));
        bcVerifier.init(false, new ECPublicKeyParameters(ours, domain));
        BigInteger r = new BigInteger(1, java.util.Arrays.copyOfRange(sig, 0, 32));
        BigInteger s = new BigInteger(1, java.util.Arrays.copyOfRange(sig, 32, 64));
        if (!bcVerifier.verifySignature(message, r, s)) throw new IllegalStateException("BouncyCastle rejects our signature");

        ECKeyPairGenerator bcKeys = new ECKeyPairGenerator();
        bcKeys.init(new ECKeyGenerationParameters(domain, bcRandom));
        String[] bc = {"BouncyCastle ECGOST3410Signer"};
        h.compare("GOST R 34.10 sign", 0, () -> sultra_GOST_R3410_sign(ctx, digest, sig), bc,
                () -> bcSigner.generateSignature(message)[1].intValue());
        h.compare("GOST R 34.10 verify", 0, () -> sultra_GOST_R3410_verify(ctx, digest, sig), bc,
                () -> bcVerifier.verifySignature(message, r, s) ? 1 : 0);
        h.compare("GOST R 34.10 key pair", 0, () -> {
            sultra_GOST_R3410_clear_private_key(ctx);
            sultra_GOST_R3410_clear_public_key(ctx);
            return sultra_GOST_R3410_gen_private_key(ctx) + sultra_GOST_R3410_gen_public_key(ctx);
        }, new String[] {"BouncyCastle ECKeyPairGenerator"},
                () -> ((ECPublicKeyParameters) bcKeys.generateKeyPair().getPublic()).getQ().getAffineXCoord().hashCode());

        check(sultra_GOST_R3410_clear(ctx));
        mem_free(ctx);
        mem_free(random);
    }

    private static void check(int status) {
        if (status != STATUS_OK) throw new IllegalStateException("status " + status);
    }
}
