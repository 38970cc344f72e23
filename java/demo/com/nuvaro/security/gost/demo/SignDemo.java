package com.nuvaro.security.gost.demo;

import static com.nuvaro.security.gost.SultraC.*;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

/** A signature from end to end: random state, hash, key pair, sign, verify, clear and free. */
final class SignDemo {
    private SignDemo() {}

    static void signAndVerify(byte[] message) {
        long random = sultra_Random_State();
        long hash = sultra_GOST_R3411();
        long pair = sultra_GOST_R3410();

        check("hash init", sultra_GOST_R3411_init(hash, 0, 0, null));
        check("hash update", sultra_GOST_R3411_update(hash, message, 0, message.length));
        byte[] digest = new byte[32];
        check("hash final", sultra_GOST_R3411_final(hash, digest));

        // 0 parameters: the built-in example curve of GOST R 34.10-2001.
        check("key pair init", sultra_GOST_R3410_init(pair, 0, random));
        check("private key", sultra_GOST_R3410_gen_private_key(pair));
        check("public key", sultra_GOST_R3410_gen_public_key(pair));
        byte[] x = new byte[32], y = new byte[32];
        check("get public key", sultra_GOST_R3410_get_public_key(pair, x, y));

        // The hash emits its digest least significant byte first; signing reads the
        // digest most significant byte first. Reversing it here is how other
        // implementations read a GOST R 34.11-94 digest, so the signature verifies there.
        byte[] e = reversed(digest);
        byte[] signature = new byte[64];
        check("sign", sultra_GOST_R3410_sign(pair, e, signature));

        System.out.println("GOST R 34.11-94 digest: " + Demo.hex(digest));
        System.out.println("public key x:           " + Demo.hex(x));
        System.out.println("public key y:           " + Demo.hex(y));
        System.out.println("signature r || s:       " + Demo.hex(signature));
        System.out.println("verify:                 " + sultra_GOST_R3410_verify(pair, e, signature) + " (0: valid)");
        e[31] ^= 1;
        System.out.println("verify, changed byte:   " + sultra_GOST_R3410_verify(pair, e, signature)
                + " (5: mismatch)");

        // The clears wipe the private key shares; mem_free releases the blocks.
        check("clear key pair", sultra_GOST_R3410_clear(pair));
        check("clear hash", sultra_GOST_R3411_clear(hash));
        mem_free(pair);
        mem_free(hash);
        mem_free(random);
    }

    /** Signs the demo's argument: the contents of a file it names, else its text, else a fixed text. */
    static void signAndVerify(String[] args) throws IOException {
        if (args.length == 0) {
            signAndVerify("The signature service from end to end".getBytes(StandardCharsets.UTF_8));
        } else if (Files.isRegularFile(Path.of(args[0]))) {
            signAndVerify(Files.readAllBytes(Path.of(args[0])));
        } else {
            signAndVerify(args[0].getBytes(StandardCharsets.UTF_8));
        }
    }

    private static byte[] reversed(byte[] b) {
        byte[] out = new byte[b.length];
        for (int i = 0; i < b.length; i++) out[i] = b[b.length - 1 - i];
        return out;
    }

    private static void check(String step, int status) {
        if (status != STATUS_OK) throw new IllegalStateException(step + ": status " + status);
    }
}
