package com.nuvaro.security.gost.provider;

import static org.junit.jupiter.api.Assertions.*;

import com.nuvaro.security.gost.SultraC;
import com.nuvaro.security.gost.SymbolsTest;
import java.util.Set;
import java.util.TreeSet;
import org.junit.jupiter.api.Test;

/** The library exports the natives of SultraC and of NativeEngine, and nothing else. */
class EngineSymbolsTest {

    @Test
    void exportsExactlyTheNativesOfBothClasses() throws Exception {
        Set<String> engine = SymbolsTest.nativeNames(NativeEngine.class);
        assertFalse(engine.isEmpty());
        Set<String> expected = new TreeSet<>(SymbolsTest.nativeNames(SultraC.class));
        expected.addAll(engine);
        assertEquals(expected, SymbolsTest.exportedSymbols());
    }
}
