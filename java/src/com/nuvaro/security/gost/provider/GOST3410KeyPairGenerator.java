package com.nuvaro.security.gost.provider;

import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidParameterException;
import java.security.KeyPair;
import java.security.KeyPairGeneratorSpi;
import java.security.SecureRandom;
import java.security.spec.AlgorithmParameterSpec;
import java.security.spec.ECGenParameterSpec;
import java.security.spec.ECParameterSpec;

/**
 * {@code KeyPairGenerator} ECGOST3410: GOST R 34.10-2001 key pairs on a named
 * curve ({@link ECGenParameterSpec} with a name or identifier), on any
 * curve given as an {@link ECParameterSpec}, or with {@code initialize(256)}
 * or no initialisation on CryptoPro-A.
 *
 * <p>An {@code ECParameterSpec} with a named curve's numbers is that curve.
 * Any other is read once (each getter called once, the numbers copied) and
 * refused with {@link InvalidAlgorithmParameterException} unless p and q
 * are 256-bit primes, a, b and the base point G lie in [0, p) with G on
 * the curve, 4a&sup3; + 27b&sup2; != 0 mod p, a != 0, b != 0, h&middot;q lies in the Hasse
 * interval |p + 1 - h&middot;q| &lt;= 2&radic;p for h = round((p + 1) / q),
 * which must be the cofactor given, h&middot;q != p, p^t != 1 mod q for t up
 * to 31 and q&middot;G = O. The key's {@code getParams()} then returns the
 * provider's own copy of those numbers.
 *
 * <p>The private value is drawn by the natives' strengthened generator
 * inside the key's own context and never enters the Java heap; a
 * {@code SecureRandom} given to {@code initialize} is not used. The private
 * key implements {@link GOSTPrivateKey} and so carries its public key.
 */
public final class GOST3410KeyPairGenerator extends KeyPairGeneratorSpi {

    static {
        NativeLoader.load();
    }

    private static final GostParameterSet.Algorithm ALGORITHM = GostParameterSet.GOST_R3410_2001;

    private GostParameterSet set = GostParameterSet.DEFAULT_2001;

    public GOST3410KeyPairGenerator() {}

    @Override
    public void initialize(int keysize, SecureRandom random) {
        if (keysize != 8 * ALGORITHM.fieldBytes()) {
            throw new InvalidParameterException(ALGORITHM.description() + " keys are " + 8 * ALGORITHM.fieldBytes()
                    + " bits, not " + keysize);
        }
        set = GostParameterSet.DEFAULT_2001;
    }

    @Override
    public void initialize(AlgorithmParameterSpec params, SecureRandom random) throws InvalidAlgorithmParameterException {
        if (params instanceof ECGenParameterSpec named) {
            set = GostParameterSet.require(ALGORITHM, named.getName());
        } else if (params instanceof ECParameterSpec explicit) {
            set = GostParameterSet.of(ALGORITHM, explicit);
        } else {
            throw new InvalidAlgorithmParameterException("GOST R 34.10-2001 key generation takes an ECGenParameterSpec"
                    + " or an ECParameterSpec, not " + (params == null ? "null" : params.getClass().getName()));
        }
    }

    @Override
    public KeyPair generateKeyPair() {
        GOST3410PrivateKey privateKey = GOST3410PrivateKey.generate(set);
        return new KeyPair(privateKey.publicKey(), privateKey);
    }
}
