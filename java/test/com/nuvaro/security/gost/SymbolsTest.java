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

/** The library exports the JNI names of SultraC's 53 natives, and no other name of SultraC. */
public class SymbolsTest {

    /** JNI short name of a method of a class: '_' written "_1", then '.' written '_'. */
    public static String jniName(Class<?> owner, String method) {
        return "Java_" + mangle(owner.getName()) + "_" + mangle(method);
    }

    static String jniName(String method) {
        return jniName(SultraC.class, method);
    }

    private static String mangle(String name) {
        return name.replace("_", "_1").replace('.', '_');
    }

    /** The JNI names of a class's native methods; each is static and not overloaded. */
    public static Set<String> nativeNames(Class<?> owner) {
        Set<String> methods = new TreeSet<>();
        Set<String> names = new TreeSet<>();
        for (Method m : owner.getDeclaredMethods()) {
            if (!Modifier.isNative(m.getModifiers())) continue;
            assertTrue(Modifier.isStatic(m.getModifiers()), m.getName());
            assertTrue(methods.add(m.getName()), m.getName() + " is overloaded");
            names.add(jniName(owner, m.getName()));
        }
        return names;
    }

    /** The dynamic symbols the library defines, as nm lists them. */
    public static Set<String> exportedSymbols() throws Exception {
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
        Set<String> expected = nativeNames(SultraC.class);
        assertEquals(53, expected.size());
        Set<String> exported = new TreeSet<>();
        String prefix = "Java_" + mangle(SultraC.class.getName()) + "_";
        for (String s : exportedSymbols()) {
            if (s.startsWith(prefix)) exported.add(s);
        }
        assertEquals(expected, exported);
    }
}
