package com.nuvaro.security.gost.tool;

import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.FilterInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.PrintStream;
import java.nio.charset.Charset;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.security.GeneralSecurityException;
import java.security.InvalidKeyException;
import java.security.KeyPair;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.security.PrivateKey;
import java.security.PublicKey;
import java.security.Signature;
import java.security.SignatureException;
import java.util.Arrays;
import java.util.HexFormat;
import java.util.Map;
import java.util.Set;
import java.util.function.LongSupplier;

/**
 * The kelvadsultra command: GOST R 34.11-94 and 34.11-2012 digests and GOST R 34.10-2001
 * keys and signatures from the shell, through the Sultra provider, in the
 * forms {@code openssl -engine gost} reads and writes.
 *
 * <p>Exit status: 0 success, 1 a well-formed signature that does not verify,
 * 2 every error (one line on standard error, never a stack trace), a failed
 * write to standard output or a file included. Arguments the locale's
 * character set cannot represent (the JVM turns their bytes into U+FFFD)
 * are refused before any work: no file can be opened or created by them.
 */
public final class Main {

    static final int OK = 0;
    static final int MISMATCH = 1;
    static final int ERROR = 2;

    private static final int BUFFER = 1 << 16;
    private static final int SIGNATURE_BYTES = 64;

    static final String USAGE = String.join("\n",
            "usage: kelvadsultra COMMAND [OPTIONS] [ARGUMENTS]",
            "GOST R 34.11-94 and 34.11-2012 digests, GOST R 34.10-2001 keys and signatures,",
            "interchangeable with openssl's GOST engine (openssl ... -engine gost).",
            "",
            "commands:",
            "  dgst [--alg ALG] [FILE...]           print the digest of each file (- or none: standard input)",
            "  genkey --curve CURVE [--out FILE]    make a private key (PKCS#8 PEM)",
            "  pubkey --in KEY [--out FILE]         print the public key of KEY (SubjectPublicKeyInfo PEM)",
            "  sign --key KEY [--out FILE] FILE     sign FILE: 64 raw bytes",
            "  verify --pub KEY --sig SIG FILE      check a signature of FILE",
            "",
            "exit status: 0 success, 1 a well-formed signature that does not verify, 2 any error.",
            "kelvadsultra COMMAND --help describes a command.", "");

    private static final String OUTPUT_RULES = String.join("\n",
            "An existing regular FILE is replaced only with --force, by a new file renamed",
            "over it once complete; a FIFO or character device is written to as it is;",
            "a symbolic link is refused.");

    private static final Map<String, String> HELP = Map.of(
            "dgst", String.join("\n",
                    "usage: kelvadsultra dgst [--alg gost94|streebog256|streebog512] [FILE...]",
                    "Prints one line per file as sha256sum does: the digest in lowercase hex, two",
                    "spaces, the name. - or no FILE reads standard input. --alg chooses the digest:",
                    "  gost94       GOST R 34.11-94, CryptoPro parameters (the default;",
                    "               openssl dgst -engine gost -md_gost94)",
                    "  streebog256  GOST R 34.11-2012, 256-bit (openssl dgst -engine gost -md_gost12_256)",
                    "  streebog512  GOST R 34.11-2012, 512-bit (openssl dgst -engine gost -md_gost12_512)",
                    "The hex is in the byte order those openssl commands print.", ""),
            "genkey", String.join("\n",
                    "usage: kelvadsultra genkey --curve A|B|C|XchA|XchB [--out FILE] [--force] [--with-public]",
                    "Makes a GOST R 34.10-2001 private key on a CryptoPro parameter set and writes it",
                    "as a PKCS#8 PEM block (-----BEGIN PRIVATE KEY-----) to FILE (mode 0600) or",
                    "standard output.",
                    OUTPUT_RULES,
                    "--with-public writes PKCS#8 version 2 (RFC 5958), which carries the public",
                    "key too; openssl 3.0's GOST engine cannot read it, so the default is version 1.", ""),
            "pubkey", String.join("\n",
                    "usage: kelvadsultra pubkey --in KEY [--out FILE] [--force]",
                    "Writes the public key of the private key KEY (PKCS#8 PEM) as a",
                    "SubjectPublicKeyInfo PEM block (-----BEGIN PUBLIC KEY-----) to FILE or",
                    "standard output. KEY may also be a public key, which is written again.",
                    OUTPUT_RULES, ""),
            "sign", String.join("\n",
                    "usage: kelvadsultra sign --key KEY [--out FILE] [--force] FILE",
                    "Signs FILE (- for standard input) with the private key KEY (PKCS#8 PEM) and",
                    "writes the 64-byte signature, as openssl dgst -engine gost -md_gost94 -sign",
                    "writes it, to FILE or standard output.",
                    OUTPUT_RULES, ""),
            "verify", String.join("\n",
                    "usage: kelvadsultra verify --pub KEY --sig SIG FILE",
                    "Checks the 64-byte signature in SIG of FILE (- for standard input) against the",
                    "public key KEY (SubjectPublicKeyInfo PEM). Prints Verified OK and exits 0, or",
                    "prints Verification failure and exits 1; any other problem exits 2.", ""));

    /** dgst's --alg names and the provider's digest for each. */
    private static final Map<String, String> DIGESTS = Map.of(
            "gost94", "GOST3411",
            "streebog256", "GOST3411-2012-256",
            "streebog512", "GOST3411-2012-512");

    /** The character set of file names and arguments, which names on standard output are written back in. */
    static final Charset NAMES = namesCharset();

    private final InputStream in;
    private final OutputStream out;
    private final PrintStream err;
    private final boolean terminal;
    private final LongSupplier clock;
    private boolean stdinUsed;

    Main(InputStream in, OutputStream out, PrintStream err, boolean terminal, LongSupplier clock) {
        this.in = in;
        this.out = out;
        this.err = err;
        this.terminal = terminal;
        this.clock = clock;
    }

    public static void main(String[] args) {
        // Standard output unbuffered and unwrapped: System.out would swallow a failed write.
        System.exit(run(args, System.in, new FileOutputStream(FileDescriptor.out), System.err, System.console() != null));
    }

    /** Runs the tool and returns its exit status; {@code terminal} enables progress on {@code err}. */
    static int run(String[] args, InputStream in, OutputStream out, PrintStream err, boolean terminal) {
        return new Main(in, out, err, terminal, System::nanoTime).execute(args);
    }

    int execute(String[] args) {
        try {
            int status = dispatch(args);
            try {
                out.flush();
            } catch (IOException e) {
                throw new ToolException("standard output: " + Output.reason(e));
            }
            return status;
        } catch (ToolException e) {
            err.println("kelvadsultra: " + e.getMessage());
            return ERROR;
        } catch (OutOfMemoryError e) {
            err.println("kelvadsultra: out of memory");
            return ERROR;
        } catch (Throwable e) {
            err.println("kelvadsultra: internal error: " + describe(e));
            return ERROR;
        } finally {
            err.flush();
        }
    }

    private int dispatch(String[] args) throws ToolException {
        if (args.length == 0) throw new ToolException("missing command (see kelvadsultra --help)");
        String command = args[0];
        if (command.equals("--help") || command.equals("-h") || command.equals("help")) {
            print(USAGE);
            return OK;
        }
        String help = HELP.get(command);
        if (help == null) {
            throw new ToolException("unknown command " + printable(command) + " (see kelvadsultra --help)");
        }
        if (Args.wantsHelp(args, 1)) {
            print(help);
            return OK;
        }
        switch (command) {
            case "dgst":
                return dgst(Args.parse(command, args, 1, Set.of("--alg"), Set.of()));
            case "genkey":
                return genkey(Args.parse(command, args, 1, Set.of("--curve", "--out"), Set.of("--force", "--with-public")));
            case "pubkey":
                return pubkey(Args.parse(command, args, 1, Set.of("--in", "--out"), Set.of("--force")));
            case "sign":
                return sign(Args.parse(command, args, 1, Set.of("--key", "--out"), Set.of("--force")));
            default:
                return verify(Args.parse(command, args, 1, Set.of("--pub", "--sig"), Set.of()));
        }
    }

    private int dgst(Args args) throws ToolException {
        String alg = args.value("--alg");
        if (alg == null) alg = "gost94";
        String name = DIGESTS.get(alg);
        if (name == null) {
            throw args.usage((alg.isEmpty() ? "--alg needs a value" : "unknown --alg " + printable(alg))
                    + "; one of gost94, streebog256, streebog512");
        }
        MessageDigest digest;
        try {
            digest = MessageDigest.getInstance(name, Keys.provider());
        } catch (NoSuchAlgorithmException e) {
            throw new ToolException("the provider has no " + name + " digest");
        }
        var files = args.operands().isEmpty() ? java.util.List.of("-") : args.operands();
        int status = OK;
        for (String file : files) {
            try {
                pump(file, digest::update);
            } catch (ToolException e) {
                digest.reset();
                err.println("kelvadsultra: " + e.getMessage());
                status = ERROR;
                continue;
            }
            print(sumLine(HexFormat.of().formatHex(digest.digest()), file));
        }
        return status;
    }

    private int genkey(Args args) throws ToolException {
        args.noOperands();
        String curve = args.required("--curve");
        Output output = new Output(args.value("--out"), args.flag("--force"), true);
        output.check();
        KeyPair pair = Keys.generate(curve);
        byte[] der = null;
        byte[] pem = null;
        try {
            der = Keys.encode(pair.getPrivate(), args.flag("--with-public"));
            pem = Pem.encode(Keys.PRIVATE_LABEL, der);
            output.write(pem, out);
        } finally {
            if (der != null) Arrays.fill(der, (byte) 0);
            if (pem != null) Arrays.fill(pem, (byte) 0);
            Keys.destroy(pair.getPrivate());
        }
        return OK;
    }

    private int pubkey(Args args) throws ToolException {
        args.noOperands();
        String file = args.required("--in");
        Output output = new Output(args.value("--out"), args.flag("--force"), false);
        output.check();
        PublicKey publicKey = Pem.withFile(path(file), file, bytes -> {
            if (Keys.PUBLIC_LABEL.equals(Pem.firstLabel(bytes))) return Keys.readPublic(bytes, file);
            PrivateKey key = Keys.readPrivate(bytes, file);
            try {
                return Keys.publicOf(key);
            } finally {
                Keys.destroy(key);
            }
        });
        output.write(Pem.encode(Keys.PUBLIC_LABEL, publicKey.getEncoded()), out);
        return OK;
    }

    private int sign(Args args) throws ToolException {
        String file = args.operand("FILE to sign");
        String keyFile = args.required("--key");
        Output output = new Output(args.value("--out"), args.flag("--force"), false);
        output.check();
        PrivateKey key = Pem.withFile(path(keyFile), keyFile, bytes -> Keys.readPrivate(bytes, keyFile));
        byte[] signature;
        try {
            Signature signer = Keys.signature();
            signer.initSign(key);
            pump(file, signer::update);
            signature = signer.sign();
        } catch (InvalidKeyException e) {
            throw new ToolException(printable(keyFile) + ": the key cannot sign: " + printable(e.getMessage()));
        } catch (SignatureException e) {
            throw new ToolException("sign: " + printable(e.getMessage()));
        } finally {
            Keys.destroy(key);
        }
        if (signature.length != SIGNATURE_BYTES) {
            throw new ToolException("sign: the provider made a signature of " + signature.length + " bytes");
        }
        output.write(signature, out);
        return OK;
    }

    private int verify(Args args) throws ToolException {
        String file = args.operand("FILE to verify");
        String sigFile = args.required("--sig");
        String keyFile = args.required("--pub");
        if (file.equals("-") && sigFile.equals("-")) {
            throw args.usage("standard input cannot be both the signature and the file");
        }
        byte[] signature = readSignature(sigFile);
        PublicKey key = Pem.withFile(path(keyFile), keyFile, bytes -> {
            if (Keys.PRIVATE_LABEL.equals(Pem.firstLabel(bytes))) {
                throw new ToolException(printable(keyFile) + ": is a private key; verify takes the public key"
                        + " (kelvadsultra pubkey --in " + printable(keyFile) + ")");
            }
            return Keys.readPublic(bytes, keyFile);
        });
        boolean good;
        try {
            Signature verifier = Keys.signature();
            verifier.initVerify(key);
            pump(file, verifier::update);
            try {
                good = verifier.verify(signature);
            } catch (SignatureException e) {
                // 64 bytes whose halves are out of range: openssl also calls this a failure.
                good = false;
            }
        } catch (InvalidKeyException e) {
            throw new ToolException(printable(keyFile) + ": the key cannot verify: " + printable(e.getMessage()));
        }
        print(good ? "Verified OK\n" : "Verification failure\n");
        return good ? OK : MISMATCH;
    }

    private byte[] readSignature(String name) throws ToolException {
        try (InputStream input = open(name)) {
            byte[] signature = input.readNBytes(SIGNATURE_BYTES + 1);
            if (signature.length != SIGNATURE_BYTES) {
                throw new ToolException(printable(name) + ": a signature is " + SIGNATURE_BYTES + " bytes, this is "
                        + (signature.length > SIGNATURE_BYTES ? "longer" : signature.length + " bytes"));
            }
            return signature;
        } catch (IOException e) {
            throw ioFailure(name, e);
        }
    }

    /** Feeds the whole of {@code name} to {@code sink}, a buffer at a time. */
    private void pump(String name, Sink sink) throws ToolException {
        byte[] buffer = new byte[BUFFER];
        try (InputStream input = open(name)) {
            Progress progress = new Progress(err, terminal, name.equals("-") ? "standard input" : printable(name),
                    size(name), clock);
            try {
                int n;
                while ((n = input.read(buffer)) > 0) {
                    sink.update(buffer, 0, n);
                    progress.advance(n);
                }
            } finally {
                progress.done();
            }
        } catch (IOException e) {
            throw ioFailure(name, e);
        } catch (GeneralSecurityException e) {
            throw new ToolException(printable(name) + ": " + printable(e.getMessage()));
        }
    }

    private interface Sink {
        void update(byte[] data, int offset, int length) throws GeneralSecurityException;
    }

    private InputStream open(String name) throws ToolException {
        if (name.equals("-")) {
            if (stdinUsed) return InputStream.nullInputStream();
            stdinUsed = true;
            return new FilterInputStream(in) {
                @Override
                public void close() {
                    // Standard input stays open for the caller.
                }
            };
        }
        Path path = path(name);
        if (Files.isDirectory(path)) throw new ToolException(printable(name) + ": is a directory");
        try {
            return Files.newInputStream(path);
        } catch (IOException e) {
            throw ioFailure(name, e);
        }
    }

    private long size(String name) {
        if (name.equals("-")) return -1;
        try {
            Path path = Path.of(name);
            return Files.isRegularFile(path) ? Files.size(path) : -1;
        } catch (IOException | InvalidPathException e) {
            return -1;
        }
    }

    /** {@code text} to standard output; names in it go back in the character set they came in. */
    private void print(String text) throws ToolException {
        Output.standard(out, text.getBytes(NAMES));
    }

    /** Whether the JVM read {@code arg} intact: no byte turned into U+FFFD, and it encodes back to what it was. */
    static boolean representable(String arg) {
        return arg.indexOf('\uFFFD') < 0 && new String(arg.getBytes(NAMES), NAMES).equals(arg);
    }

    private static Charset namesCharset() {
        try {
            String jnu = System.getProperty("sun.jnu.encoding");
            if (jnu != null) return Charset.forName(jnu);
        } catch (IllegalArgumentException | SecurityException e) {
            // fall back to the default below
        }
        return Charset.defaultCharset();
    }

    private static Path path(String name) throws ToolException {
        try {
            return Path.of(name);
        } catch (InvalidPathException e) {
            throw new ToolException(printable(name) + ": not a valid file name");
        }
    }

    /** One line as sha256sum prints it, with its escapes for backslash, newline and carriage return. */
    static String sumLine(String hex, String name) {
        if (name.indexOf('\\') < 0 && name.indexOf('\n') < 0 && name.indexOf('\r') < 0) {
            return hex + "  " + name + "\n";
        }
        String escaped = name.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r");
        return "\\" + hex + "  " + escaped + "\n";
    }

    static ToolException ioFailure(String name, IOException e) {
        return new ToolException(printable(name) + ": " + Output.reason(e));
    }

    /** {@code text} on one line, without control characters. */
    static String printable(String text) {
        if (text == null) return "(no details)";
        return text.replaceAll("\\p{Cntrl}", "?");
    }

    private static String describe(Throwable e) {
        String message = e.getMessage();
        return e.getClass().getSimpleName() + (message == null ? "" : ": " + printable(message));
    }
}
