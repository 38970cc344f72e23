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
            expected.add(jniName(m.getName()));
        }
        assertEquals(53, declared.size());
        assertEquals(expected, exportedSymbols());
    }
}
