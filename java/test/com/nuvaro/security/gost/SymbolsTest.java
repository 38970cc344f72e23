package com.nuvaro.security.gost;

import static org.junit.jupiter.api.Assertions.*;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.charset.StandardCharsets;
import java.util.Set;
import java.util.TreeSet;
import org.junit.jupiter.api.Test;

/** The library exports exactly the JNI names of SultraC's natives. */
class SymbolsTest {

    /** Natives declared in SultraC whose family has not landed yet. */
    private static final Set<String> PENDING = Set.of(
            "sultra_GOST_R3410_params_set", "sultra_GOST_R3410_params_get", "sultra_GOST_R3410_params_clear",
            "sultra_GOST_R3410_init", "sultra_GOST_R3410_gen_private_key", "sultra_GOST_R3410_gen_public_key",
            "sultra_GOST_R3410_set_private_key", "sultra_GOST_R3410_set_public_key",
            "sultra_GOST_R3410_get_private_key", "sultra_GOST_R3410_get_public_key",
            "sultra_GOST_R3410_sign", "sultra_GOST_R3410_verify",
            "sultra_GOST_R3410_clear_public_key", "sultra_GOST_R3410_clear_private_key",
            "sultra_GOST_R3410_clear");

    /** JNI short name: every underscore of the method name written "_1". */
    static String jniName(String method) {
        return "Java_com_nuvaro_security_gost_SultraC_" + method.replace("_", "_1");
    }

    static Set<String> exportedSymbols() throws Exception {
        String library = System.getProperty(SultraC.LIBRARY_PATH_PROPERTY);
        assertNotNull(library, "the test run passes the library path");
        Process nm = new ProcessBuilder("nm", "-D", "--defined-only", library).redirectErrorStream(true).start();
        Set<String> symbols = new TreeSet<>();
        try (BufferedReader r = new BufferedReader(new InputStreamReader(nm.getInputStream(), StandardCharsets.UTF_8))) {
            for (String line; (line = r.readLine()) != null; ) {
                String[] f = line.trim().split("\\s+");
                if (f.length == 3) symbols.add(f[2]);
            }
        }
        assertEquals(0, nm.waitFor(), "nm failed");
        return symbols;
    }

    @Test
    void exportsExactlyTheNativesOfSultraC() throws Exception {
        Set<String> declared = new TreeSet<>();
        Set<String> expected = new TreeSet<>();
        for (Method m : SultraC.class.getDeclaredMethods()) {
            if (!Modifier.isNative(m.getModifiers())) continue;
            assertTrue(Modifier.isStatic(m.getModifiers()), m.getName());
            declared.add(m.getName());
            if (!PENDING.contains(m.getName())) expected.add(jniName(m.getName()));
        }
        assertEquals(53, declared.size());
        assertTrue(declared.containsAll(PENDING), "a pending name is not declared");
        assertEquals(expected, exportedSymbols());
    }
}
