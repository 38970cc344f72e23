package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.security.SecureRandomSpi;

/**
 * {@code SecureRandom} GOST28147PRNG: the natives' strengthened output
 * (generator words encrypted with GOST 28147-89 under a fresh key per call).
 *
 * <p>Every instance draws from the library's default random state, which is
 * the calling thread's own: set up on the thread's first draw from the
 * operating system's random source and the strengthened output of one
 * process-wide state (only that state seeds from timing, once per process),
 * then drawn from without a lock. No two threads ever draw from one state,
 * so instances are safe on any thread and cost no native memory or seeding
 * delay of their own; an own state per instance would add a native context
 * to release, a first-draw seeding pause for each instance, and locking of
 * its own.
 *
 * <p>{@link #engineSetSeed} mixes nothing in: the natives offer no way to add
 * entropy to a state, and ignoring the seed is the safe choice, since a
 * caller's seed can then never make the output predictable (unlike generators
 * that become deterministic when seeded before first use).
 * {@link #engineGenerateSeed} returns the same strengthened output.
 */
public final class GOST28147Random extends SecureRandomSpi {

    private static final long serialVersionUID = 1L;

    static {
        NativeLoader.load();
    }

    public GOST28147Random() {}

    /** Ignored: see the class comment. */
    @Override
    protected void engineSetSeed(byte[] seed) {
        // Deliberately nothing: the library's generator seeds itself.
    }

    @Override
    protected void engineNextBytes(byte[] bytes) {
        SultraC.sultra_Random_Secure(0, bytes);
    }

    @Override
    protected byte[] engineGenerateSeed(int numBytes) {
        if (numBytes < 0) {
            throw new IllegalArgumentException("seed length is negative: " + numBytes);
        }
        byte[] seed = new byte[numBytes];
        SultraC.sultra_Random_Secure(0, seed);
        return seed;
    }
}
