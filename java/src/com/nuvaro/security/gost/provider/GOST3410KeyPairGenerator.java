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
