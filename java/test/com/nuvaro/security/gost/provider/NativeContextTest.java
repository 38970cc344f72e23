package com.nuvaro.security.gost.provider;

import static org.junit.jupiter.api.Assertions.*;

import com.nuvaro.security.gost.SultraC;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.function.LongToIntFunction;
import org.junit.jupiter.api.Test;

class NativeContextTest {

    @Test
    void closeClearsOnceAndThenRefusesTheHandle() {
        long handle = SultraC.sultra_GOST_R3411();
        List<Long> cleared = new ArrayList<>();
        LongToIntFunction clear = h -> {
            cleared.add(h);
            return SultraC.sultra_GOST_R3411_clear(h);
        };
        NativeContext context = new NativeContext(handle, clear);
        assertEquals(handle, context.handle());
        context.close();
        context.close();
        assertEquals(List.of(handle), cleared);
        IllegalStateException e = assertThrows(IllegalStateException.class, context::handle);
        assertTrue(e.getMessage().contains("released"));
    }

    @Test
    void aZeroHandleIsRefused() {
        assertThrows(IllegalArgumentException.class, () -> new NativeContext(0, SultraC::sultra_GOST_R3411_clear));
    }

    @Test
    void anUnreachableContextIsClearedAndFreedByTheCleaner() throws InterruptedException {
        AtomicInteger cleared = new AtomicInteger();
        int count = 100;
        for (int i = 0; i < count; i++) {
            new NativeContext(SultraC.sultra_GOST_R3411(), h -> {
                cleared.incrementAndGet();
                return SultraC.sultra_GOST_R3411_clear(h);
            });
        }
        for (int round = 0; round < 100 && cleared.get() < count; round++) {
            System.gc();
            Thread.sleep(20);
        }
        assertEquals(count, cleared.get());
    }

    @Test
    void statusesBecomeExceptionsNamingTheOperation() {
        NativeContext.check(SultraC.STATUS_OK, "anything");
        java.security.ProviderException e = assertThrows(java.security.ProviderException.class,
                () -> NativeContext.check(SultraC.STATUS_BAD_ARGUMENT, "GOST3411 update"));
        assertEquals("GOST3411 update failed: native status 15 (bad argument)", e.getMessage());
    }
}
