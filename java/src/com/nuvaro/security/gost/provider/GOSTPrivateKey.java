package com.nuvaro.security.gost.provider;

import java.security.interfaces.ECPrivateKey;
import java.security.interfaces.ECPublicKey;

/**
 * A GOST R 34.10 private key of this provider, which carries its public key.
 *
 * <p>The provider's private keys keep their value in native memory and
 * derive the public point once, when they are generated or imported;
 * {@link #getPublicKey()} returns it without touching the private value.
 * {@link #getEncodedWithPublicKey()} gives the key as PKCS#8 version 2
 * (RFC 5958 {@code OneAsymmetricKey}) with the public key in its
 * {@code publicKey [1]} field, for files that should carry both halves;
 * {@link #getEncoded()} stays version 1 (PKCS#8 {@code PrivateKeyInfo}
 * version 0), which every peer reads.
 *
 * <p>After {@link #destroy()} both methods, like every other use of the key
 * value, throw {@link IllegalStateException}.
 */
public interface GOSTPrivateKey extends ECPrivateKey {

    /** The public key of the pair. */
    ECPublicKey getPublicKey();

    /**
     * The key as PKCS#8 version 2 ({@code OneAsymmetricKey}: version 1, the
     * private key as {@link #getEncoded()} writes it, then
     * {@code publicKey [1] IMPLICIT BIT STRING} holding what the
     * {@code SubjectPublicKeyInfo} of {@link #getPublicKey()} holds), in a
     * new array the caller should wipe; null for a key on a custom curve,
     * which has no encoding.
     */
    byte[] getEncodedWithPublicKey();
}
