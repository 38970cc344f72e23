package com.nuvaro.security.gost.provider;

import static org.junit.jupiter.api.Assertions.*;

import com.nuvaro.security.gost.SultraC;

import java.security.ProviderException;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.function.LongToIntFunction;
import org.junit.jupiter.api.Test;

class NativeContextTest {

    static {
        new SultraProvider();
    }

    private static NativeContext digestContext(LongToIntFunction clear) {
        return NativeContext.allocate(SultraC::sultra_GOST_R3411, clear, NativeLayout.GOST_R3411_BYTES);
    }

    @Test
    void closeClearsOnceAndThenRefusesTheHandle() {
        List<Long> cleared = new ArrayList<>();
        NativeContext context = digestContext(h -> {
            cleared.add(h);
            return SultraC.sultra_GOST_R3411_clear(h);
        });
        long handle = context.enter();
        context.exit();
        context.close();
        context.close();
        assertEquals(List.of(handle), cleared);
        assertTrue(context.isClosed());
        IllegalStateException e = assertThrows(IllegalStateException.class, context::enter);
        assertTrue(e.getMessage().contains("released"));
        assertThrows(IllegalStateException.class, context::shared);
    }

    /** While one thread is inside a native, a second entry and a close are refused; after exit both work. */
    @Test
    void aBusyContextRefusesEntryAndClose() {
        NativeContext context = digestContext(SultraC::sultra_GOST_R3411_clear);
        context.enter();
        IllegalStateException e = assertThrows(IllegalStateException.class, context::enter);
        assertTrue(e.getMessage().contains("two threads"), e.getMessage());
        assertThrows(IllegalStateException.class, context::close);
        assertFalse(context.isClosed());
        context.shared();  // readers of shared contexts are not blocked
        context.exit();
        context.enter();
        context.exit();
        context.close();
        assertTrue(context.isClosed());
    }

    @Test
    void unreachableContextsAreClearedAndFreedAndLeaveTheBudget() throws InterruptedException {
        AtomicInteger cleared = new AtomicInteger();
        int count = 100;
        for (int i = 0; i < count; i++) {
            digestContext(h -> {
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
        Status.check(SultraC.STATUS_OK, "anything");
        ProviderException e = assertThrows(ProviderException.class, () -> Status.check(SultraC.STATUS_BAD_ARGUMENT, "GOST3411 update"));
        assertEquals("GOST3411 update failed: native status 15 (bad argument)", e.getMessage());
        assertThrows(IllegalStateException.class, () -> Status.check(SultraC.STATUS_NOT_INITIALIZED, "GOST3411 update"));
    }
}
