package com.nuvaro.security.gost.provider;

import java.security.spec.AlgorithmParameterSpec;
import java.util.Arrays;
import java.util.Objects;

/**
 * Chooses the GOST 28147-89 substitution set, and optionally the synchro
 * (or a MAC's initial value), for the ciphers and MACs of the Sultra
 * provider.
 *
 * <p>A set is given by name ({@code Default}, {@code E-TEST}, {@code E-A},
 * {@code E-B}, {@code E-C}, {@code E-D}, {@code Param-Z}, {@code D-TEST},
 * {@code D-A}, any case) or identifier, or as an explicit 64-byte table in
 * the packed layout of {@code sultra_GOST_28147_params_init}: byte 4v + j
 * holds box 2j+1 at v in its high nibble and box 2j+2 at v in its low
 * nibble. Names, table and synchro lengths are checked when a service is
 * initialised with these parameters, which then throws
 * {@link java.security.InvalidAlgorithmParameterException}.
 *
 * <p>Arrays are copied in and out.
 */
public final class GOST28147ParameterSpec implements AlgorithmParameterSpec {

    private final String set;
    private final byte[] packed;
    private final byte[] synchro;

    /** A named set (or its identifier) without a synchro. */
    public GOST28147ParameterSpec(String set) {
        this(set, null);
    }

    /** A named set (or its identifier) with a synchro, or null for none. */
    public GOST28147ParameterSpec(String set, byte[] synchro) {
        this.set = Objects.requireNonNull(set, "set");
        this.packed = null;
        this.synchro = synchro == null ? null : synchro.clone();
    }

    /** An explicit packed table without a synchro. */
    public GOST28147ParameterSpec(byte[] packed64) {
        this(packed64, null);
    }

    /** An explicit packed table with a synchro, or null for none. */
    public GOST28147ParameterSpec(byte[] packed64, byte[] synchro) {
        this.set = null;
        this.packed = Objects.requireNonNull(packed64, "packed64").clone();
        this.synchro = synchro == null ? null : synchro.clone();
    }

    /** The set's name or identifier as given, or null when an explicit table is held. */
    public String getSet() {
        return set;
    }

    /** A copy of the explicit table, or null when a set is named. */
    public byte[] getPackedTable() {
        return packed == null ? null : packed.clone();
    }

    /** A copy of the synchro, or null when none was given. */
    public byte[] getIV() {
        return synchro == null ? null : synchro.clone();
    }

    @Override
    public String toString() {
        return "GOST28147ParameterSpec[" + (set != null ? set : "explicit table")
                + (synchro != null ? ", synchro of " + synchro.length + " bytes" : "") + "]";
    }

    @Override
    public boolean equals(Object o) {
        if (!(o instanceof GOST28147ParameterSpec)) return false;
        GOST28147ParameterSpec other = (GOST28147ParameterSpec) o;
        return Objects.equals(set, other.set) && Arrays.equals(packed, other.packed)
                && Arrays.equals(synchro, other.synchro);
    }

    @Override
    public int hashCode() {
        return Objects.hash(set, Arrays.hashCode(packed), Arrays.hashCode(synchro));
    }
}
