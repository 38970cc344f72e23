package com.nuvaro.security.gost.bench;

import static com.nuvaro.security.gost.SultraC.*;

import java.math.BigInteger;
import java.security.SecureRandom;
import java.util.Arrays;
import org.bouncycastle.crypto.generators.ECKeyPairGenerator;
import org.bouncycastle.crypto.params.ECDomainParameters;
import org.bouncycastle.crypto.params.ECKeyGenerationParameters;
import org.bouncycastle.crypto.params.ECPrivateKeyParameters;
import org.bouncycastle.crypto.params.ECPublicKeyParameters;
import org.bouncycastle.crypto.params.ParametersWithRandom;
import org.bouncycastle.crypto.signers.ECGOST3410Signer;
import org.bouncycastle.math.ec.ECCurve;
import org.bouncycastle.math.ec.ECPoint;

/**
 * GOST R 34.10-2001 through JNI beside BouncyCastle's ECGOST3410Signer, on the example curve and on RFC 4357's
 * CryptoPro-A: rows sign_, verify_ and keygen_ (private + public key) with the curve's suffix.
 */
final class SignRows {
    private SignRows() {}

    private record Curve(String suffix, String p, String q, String a, String b, String x, String y) {}

    private static final Curve EXAMPLE = new Curve("example",
            "8000000000000000000000000000000000000000000000000000000000000431",
            "8000000000000000000000000000000150FE8A1892976154C59CFC193ACCF5B3",
            "0000000000000000000000000000000000000000000000000000000000000007",
            "5FBFF498AA938CE739B8E022FBAFEF40563F6E6A3472FC2A514C0CE9DAE23B7E",
            "0000000000000000000000000000000000000000000000000000000000000002",
            "08E2A8A0E65147D4BD6316030E16D19C85C97F0A9CA267122B96ABBCEA7E8FC8");
    private static final Curve CRYPTOPRO_A = new Curve("cryptopro_a",
            "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFD97",
            "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF6C611070995AD10045841B09B761B893",
            "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFD94",
            "00000000000000000000000000000000000000000000000000000000000000A6",
            "0000000000000000000000000000000000000000000000000000000000000001",
            "8D91E471E0989CDA27DF505A453F2B7635294F2DDF23E3B122ACC99C9E9F1E14");

    private static final String[] BC = {"bouncycastle"};

    private static byte[] bytes(String hex) {
        byte[] out = new byte[32];
        for (int i = 0; i < 32; i++) out[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
        return out;
    }

    private static BigInteger num(String hex) {
        return new BigInteger(hex, 16);
    }

    static void rows(Harness h) throws Exception {
        long random = sultra_Random_State();
        curveRows(h, EXAMPLE, 0, random);
        long params = sultra_GOST_R3410_Params();
        Curve c = CRYPTOPRO_A;
        check(sultra_GOST_R3410_params_set(params, bytes(c.p()), bytes(c.q()), bytes(c.a()), bytes(c.b()),
                bytes(c.x()), bytes(c.y())));
        curveRows(h, c, params, random);
        check(sultra_GOST_R3410_params_clear(params));
        mem_free(params);
        mem_free(random);
    }

    /** params 0: the built-in example curve. */
    private static void curveRows(Harness h, Curve c, long params, long random) throws Exception {
        long ctx = sultra_GOST_R3410();
        check(sultra_GOST_R3410_init(ctx, params, random));
        check(sultra_GOST_R3410_gen_private_key(ctx));
        check(sultra_GOST_R3410_gen_public_key(ctx));
        byte[] x = new byte[32], y = new byte[32];
        check(sultra_GOST_R3410_get_public_key(ctx, x, y));
        SecureRandom bcRandom = new SecureRandom();
        BigInteger q = num(c.q());
        final byte[] e = new byte[32];
        bcRandom.nextBytes(e);
        e[0] &= 0x3F;  // below q on both curves
        byte[] sig = new byte[64];
        check(sultra_GOST_R3410_sign(ctx, e, sig));

        // BouncyCastle reads the message least significant byte first: it gets the digest reversed.
        byte[] message = new byte[32];
        for (int i = 0; i < 32; i++) message[i] = e[31 - i];
        ECCurve.Fp curve = new ECCurve.Fp(num(c.p()), num(c.a()), num(c.b()), q, BigInteger.ONE);
        ECDomainParameters domain = new ECDomainParameters(curve, curve.createPoint(num(c.x()), num(c.y())), q);
        BigInteger d = new BigInteger(250, bcRandom).add(BigInteger.ONE);
        ECGOST3410Signer bcSigner = new ECGOST3410Signer();
        bcSigner.init(true, new ParametersWithRandom(new ECPrivateKeyParameters(d, domain), bcRandom));
        ECGOST3410Signer bcVerifier = new ECGOST3410Signer();
        ECPoint ours = curve.createPoint(new BigInteger(1, x), new BigInteger(1, y));
        bcVerifier.init(false, new ECPublicKeyParameters(ours, domain));
        BigInteger r = new BigInteger(1, Arrays.copyOfRange(sig, 0, 32));
        BigInteger s = new BigInteger(1, Arrays.copyOfRange(sig, 32, 64));
        if (!bcVerifier.verifySignature(message, r, s)) throw new IllegalStateException("BouncyCastle rejects our signature");

        ECKeyPairGenerator bcKeys = new ECKeyPairGenerator();
        bcKeys.init(new ECKeyGenerationParameters(domain, bcRandom));
        String suffix = c.suffix();
        h.compare("sign_" + suffix, 0, () -> sultra_GOST_R3410_sign(ctx, e, sig), BC,
                () -> bcSigner.generateSignature(message)[1].intValue());
        h.compare("verify_" + suffix, 0, () -> sultra_GOST_R3410_verify(ctx, e, sig), BC,
                () -> bcVerifier.verifySignature(message, r, s) ? 1 : 0);
        h.compare("keygen_" + suffix, 0, () -> {
            sultra_GOST_R3410_clear_private_key(ctx);
            sultra_GOST_R3410_clear_public_key(ctx);
            return sultra_GOST_R3410_gen_private_key(ctx) + sultra_GOST_R3410_gen_public_key(ctx);
        }, BC, () -> ((ECPublicKeyParameters) bcKeys.generateKeyPair().getPublic()).getQ().getAffineXCoord().hashCode());

        check(sultra_GOST_R3410_clear(ctx));
        mem_free(ctx);
    }

    private static void check(int status) {
        if (status != STATUS_OK) throw new IllegalStateException("status " + status);
    }
}
