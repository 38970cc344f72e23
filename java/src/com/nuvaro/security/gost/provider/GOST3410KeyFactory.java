package com.nuvaro.security.gost.provider;

import java.security.InvalidKeyException;
import java.security.Key;
import java.security.KeyFactorySpi;
import java.security.PrivateKey;
import java.security.PublicKey;
import java.security.spec.ECPrivateKeySpec;
import java.security.spec.ECPublicKeySpec;
import java.security.spec.InvalidKeySpecException;
import java.security.spec.KeySpec;
import java.security.spec.PKCS8EncodedKeySpec;
import java.security.spec.X509EncodedKeySpec;
import java.util.Arrays;

/**
 * {@code KeyFactory} ECGOST3410: GOST R 34.10-2001 keys from and to
 * {@link X509EncodedKeySpec}, {@link PKCS8EncodedKeySpec},
 * {@link ECPublicKeySpec} and {@link ECPrivateKeySpec}, and
 * {@code translateKey} of any provider's GOST R 34.10-2001 key.
 *
 * <p>Imported public points must lie on their curve; private values must lie
 * in [1, q). Curves given by their numbers are checked as
 * {@link GOST3410KeyPairGenerator} checks them (InvalidKeySpecException
 * here), from one reading of the caller's curve parameters. A private key goes straight into a native context, and the
 * arrays that held its bytes on the way are wiped (the copy that
 * {@code PKCS8EncodedKeySpec.getEncoded()} hands out included). PKCS#8 is
 * read in version 1 and 2 (RFC 5958); a public key that version 2 carries
 * must be the private key's. {@code getKeySpec} writes version 1.
 *
 * <p>A destroyed private key is refused by {@code translateKey}
 * ({@code InvalidKeyException}) and {@code getKeySpec}
 * ({@code InvalidKeySpecException}).
 */
public final class GOST3410KeyFactory extends KeyFactorySpi {

    /** The algorithm of the keys made from numbers ({@code ECPublicKeySpec}, {@code ECPrivateKeySpec}). */
    private static final GostParameterSet.Algorithm ALGORITHM = GostParameterSet.GOST_R3410_2001;

    static {
        NativeLoader.load();
    }

    public GOST3410KeyFactory() {}

    @Override
    protected PublicKey engineGeneratePublic(KeySpec keySpec) throws InvalidKeySpecException {
        if (keySpec instanceof X509EncodedKeySpec x509) {
            return GOST3410Keys.decodePublic(x509.getEncoded());
        }
        if (keySpec instanceof ECPublicKeySpec ec) {
            GostParameterSet set = GOST3410Keys.setOf(ALGORITHM, ec.getParams());
            return GOST3410Keys.publicKey(set, ec.getW());
        }
        throw new InvalidKeySpecException("GOST R 34.10-2001 public keys come from X509EncodedKeySpec or ECPublicKeySpec, not "
                + (keySpec == null ? "null" : keySpec.getClass().getName()));
    }

    @Override
    protected PrivateKey engineGeneratePrivate(KeySpec keySpec) throws InvalidKeySpecException {
        if (keySpec instanceof PKCS8EncodedKeySpec pkcs8) {
            byte[] encoded = pkcs8.getEncoded();
            try {
                return GOST3410Keys.decodePrivate(encoded);
            } finally {
                Arrays.fill(encoded, (byte) 0);
            }
        }
        if (keySpec instanceof ECPrivateKeySpec ec) {
            return GOST3410Keys.privateKey(GOST3410Keys.setOf(ALGORITHM, ec.getParams()), ec.getS());
        }
        throw new InvalidKeySpecException("GOST R 34.10-2001 private keys come from PKCS8EncodedKeySpec or ECPrivateKeySpec, not "
                + (keySpec == null ? "null" : keySpec.getClass().getName()));
    }

    @Override
    protected <T extends KeySpec> T engineGetKeySpec(Key key, Class<T> keySpec) throws InvalidKeySpecException {
        if (keySpec == null) throw new InvalidKeySpecException("KeySpec class is null");
        Key ours;
        try {
            ours = engineTranslateKey(key);
        } catch (InvalidKeyException e) {
            throw new InvalidKeySpecException(e.getMessage(), e);
        }
        if (ours instanceof GOST3410PublicKey pub) {
            if (keySpec.isAssignableFrom(X509EncodedKeySpec.class)) {
                byte[] encoded = pub.getEncoded();
                if (encoded == null) throw new InvalidKeySpecException("a key on a custom curve has no X.509 encoding");
                return keySpec.cast(new X509EncodedKeySpec(encoded));
            }
            if (keySpec.isAssignableFrom(ECPublicKeySpec.class)) {
                return keySpec.cast(new ECPublicKeySpec(pub.getW(), pub.getParams()));
            }
        } else {
            GOST3410PrivateKey priv = (GOST3410PrivateKey) ours;
            if (keySpec.isAssignableFrom(PKCS8EncodedKeySpec.class)) {
                byte[] encoded = priv.getEncoded();
                if (encoded == null) throw new InvalidKeySpecException("a key on a custom curve has no PKCS#8 encoding");
                try {
                    return keySpec.cast(new PKCS8EncodedKeySpec(encoded));
                } finally {
                    Arrays.fill(encoded, (byte) 0);   // the PKCS8EncodedKeySpec holds its own copy
                }
            }
            if (keySpec.isAssignableFrom(ECPrivateKeySpec.class)) {
                return keySpec.cast(new ECPrivateKeySpec(priv.getS(), priv.getParams()));
            }
        }
        throw new InvalidKeySpecException("unsupported KeySpec " + keySpec.getName() + " for a GOST R 34.10-2001 "
                + (ours instanceof PublicKey ? "public" : "private") + " key");
    }

    @Override
    protected Key engineTranslateKey(Key key) throws InvalidKeyException {
        if (key instanceof PublicKey) return GOST3410Keys.toPublic(key);
        if (key instanceof PrivateKey) return GOST3410Keys.toPrivate(key);
        throw new InvalidKeyException("not a GOST R 34.10-2001 key: "
                + (key == null ? "null" : key.getClass().getName()));
    }
}
