package com.nuvaro.security.gost.provider;

import java.io.IOException;
import java.security.AlgorithmParameters;
import java.security.AlgorithmParametersSpi;
import java.security.InvalidAlgorithmParameterException;
import java.security.NoSuchAlgorithmException;
import java.security.Provider;
import java.security.Security;
import java.security.spec.AlgorithmParameterSpec;
import java.security.spec.InvalidParameterSpecException;
import java.util.Locale;
import javax.crypto.spec.IvParameterSpec;

/**
 * AlgorithmParameters GOST28147: a synchro and a substitution set, encoded
 * as {@code Gost28147-89-Parameters ::= SEQUENCE { iv OCTET STRING (SIZE (8)),
 * encryptionParamSet OBJECT IDENTIFIER }}.
 *
 * <p>The set is labelled by its cipher identifier (1.2.643.2.2.31.x,
 * 1.2.643.7.1.2.5.1.1), or by its hash identifier where it has none
 * ({@code Default} and {@code D-TEST} as 1.2.643.2.2.30.0, {@code D-A} as
 * 1.2.643.2.2.30.1); an encoding is read by the identifier it carries. An
 * {@link IvParameterSpec} alone means E-A, as in BouncyCastle. Parameters
 * without a synchro (a cipher in ECB with a set other than {@code Default})
 * or with an explicit table that is no named set give their parameters but have
 * no encoding.
 */
public final class GOST28147Parameters extends AlgorithmParametersSpi {

    private static final String IV_ONLY_SET = "E-A";

    private String set;      // canonical name, or null with an explicit table
    private byte[] packed;   // explicit table, or null
    private byte[] synchro;  // 8 bytes, or null

    public GOST28147Parameters() {}

    /** Parameters of this provider holding substitution parameters that a service has already checked. */
    static AlgorithmParameters of(GOST28147ParameterSpec setParams) {
        AlgorithmParameters params;
        Provider sultra = Security.getProvider("Sultra");
        try {
            params = sultra != null ? AlgorithmParameters.getInstance("GOST28147", sultra) : null;
        } catch (NoSuchAlgorithmException e) {
            params = null;
        }
        if (params == null) {
            params = new AlgorithmParameters(new GOST28147Parameters(), sultra, "GOST28147") {};
        }
        try {
            params.init(setParams);
        } catch (InvalidParameterSpecException e) {
            throw new IllegalStateException("parameters refused checked substitution parameters", e);
        }
        return params;
    }

    /**
     * The substitution set and synchro held by parameters of any provider: ours directly, another's
     * (BouncyCastle's) through its encoding, else its IvParameterSpec with E-A.
     */
    static GOST28147ParameterSpec specOf(AlgorithmParameters params) throws InvalidAlgorithmParameterException {
        try {
            return params.getParameterSpec(GOST28147ParameterSpec.class);
        } catch (InvalidParameterSpecException notOurs) {
            try {
                GOST28147Parameters decoded = new GOST28147Parameters();
                decoded.engineInit(params.getEncoded());
                return decoded.parameters();
            } catch (IOException notEncoded) {
                try {
                    return new GOST28147ParameterSpec(IV_ONLY_SET, params.getParameterSpec(IvParameterSpec.class).getIV());
                } catch (InvalidParameterSpecException e) {
                    throw new InvalidAlgorithmParameterException(
                            "parameters of " + Der.quote(params.getAlgorithm()) + " hold neither a GOST 28147-89 set nor a synchro", e);
                }
            }
        }
    }

    @Override
    protected void engineInit(AlgorithmParameterSpec paramSpec) throws InvalidParameterSpecException {
        if (paramSpec instanceof IvParameterSpec) {
            set(IV_ONLY_SET, null, ((IvParameterSpec) paramSpec).getIV());
        } else if (paramSpec instanceof GOST28147ParameterSpec) {
            GOST28147ParameterSpec setParams = (GOST28147ParameterSpec) paramSpec;
            set(setParams.getSet(), setParams.getPackedTable(), setParams.getIV());
        } else {
            throw new InvalidParameterSpecException("GOST28147 parameters take an IvParameterSpec or a GOST28147ParameterSpec, not "
                    + (paramSpec == null ? "null" : paramSpec.getClass().getName()));
        }
    }

    private void set(String name, byte[] table, byte[] iv) throws InvalidParameterSpecException {
        if (iv != null && iv.length != 8) {
            throw new InvalidParameterSpecException("synchro must be 8 bytes, got " + iv.length);
        }
        if (table != null && table.length != 64) {
            throw new InvalidParameterSpecException("packed substitution table must be 64 bytes, got " + table.length);
        }
        String canonical = null;
        if (table == null) {
            try {
                canonical = SubstitutionSets.name(name);
            } catch (InvalidAlgorithmParameterException e) {
                throw new InvalidParameterSpecException(e.getMessage());
            }
        }
        this.set = canonical;
        this.packed = table;
        this.synchro = iv;
    }

    @Override
    protected void engineInit(byte[] params) throws IOException {
        if (params == null) throw new IOException("GOST28147 parameters: no encoding");
        Der.Reader outer = new Der.Reader(params);
        Der.Reader seq = outer.enter(Der.SEQUENCE);
        if (!outer.atEnd()) throw new IOException("GOST28147 parameters: bytes after the SEQUENCE");
        byte[] iv = seq.read(Der.OCTET_STRING);
        if (iv.length != 8) throw new IOException("GOST28147 parameters: synchro must be 8 bytes, got " + iv.length);
        String oid = seq.readOid();
        if (!seq.atEnd()) throw new IOException("GOST28147 parameters: extra elements in the SEQUENCE");
        try {
            this.set = SubstitutionSets.name(oid);
        } catch (InvalidAlgorithmParameterException e) {
            throw new IOException("GOST28147 parameters: unknown substitution set identifier " + Der.quote(oid));
        }
        this.packed = null;
        this.synchro = iv;
    }

    @Override
    protected void engineInit(byte[] params, String format) throws IOException {
        if (format != null && !format.equalsIgnoreCase("ASN.1") && !format.equalsIgnoreCase("DER")) {
            throw new IOException("unsupported parameter encoding format: " + Der.quote(format));
        }
        engineInit(params);
    }

    GOST28147ParameterSpec parameters() {
        return packed != null ? new GOST28147ParameterSpec(packed, synchro) : new GOST28147ParameterSpec(set, synchro);
    }

    @Override
    protected <T extends AlgorithmParameterSpec> T engineGetParameterSpec(Class<T> paramSpec) throws InvalidParameterSpecException {
        checkInitialised();
        if (paramSpec == null) throw new InvalidParameterSpecException("parameter class is null");
        if (paramSpec.isAssignableFrom(GOST28147ParameterSpec.class)) {
            return paramSpec.cast(parameters());
        }
        if (paramSpec.isAssignableFrom(IvParameterSpec.class)) {
            if (synchro == null) throw new InvalidParameterSpecException("these parameters hold no synchro");
            return paramSpec.cast(new IvParameterSpec(synchro));
        }
        throw new InvalidParameterSpecException("GOST28147 parameters give an IvParameterSpec or a GOST28147ParameterSpec, not "
                + paramSpec.getName());
    }

    @Override
    protected byte[] engineGetEncoded() throws IOException {
        checkInitialised();
        if (synchro == null) throw new IOException("GOST28147 parameters without a synchro have no encoding");
        String name = set != null ? set : SubstitutionSets.nameOf(packed);
        if (name == null) throw new IOException("an explicit substitution table that is no named set has no identifier");
        String oid;
        try {
            oid = SubstitutionSets.oid(name);
        } catch (InvalidAlgorithmParameterException e) {
            throw new IOException(e.getMessage());
        }
        return Der.sequence(Der.element(Der.OCTET_STRING, synchro), Der.element(Der.OBJECT_IDENTIFIER, Der.oid(oid)));
    }

    @Override
    protected byte[] engineGetEncoded(String format) throws IOException {
        if (format != null && !format.equalsIgnoreCase("ASN.1") && !format.equalsIgnoreCase("DER")) {
            throw new IOException("unsupported parameter encoding format: " + Der.quote(format));
        }
        return engineGetEncoded();
    }

    private void checkInitialised() {
        if (set == null && packed == null) throw new IllegalStateException("GOST28147 parameters not initialised");
    }

    @Override
    protected String engineToString() {
        if (set == null && packed == null) return "GOST28147 parameters (not initialised)";
        StringBuilder sb = new StringBuilder("GOST28147 parameters: set ");
        sb.append(set != null ? set : "explicit table");
        if (synchro != null) {
            sb.append(", synchro ");
            for (byte b : synchro) sb.append(String.format(Locale.ROOT, "%02x", b));
        }
        return sb.toString();
    }
}
