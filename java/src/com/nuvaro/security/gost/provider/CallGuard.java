package com.nuvaro.security.gost.provider;

import java.util.concurrent.atomic.AtomicBoolean;

/**
 * One call at a time on a JCA object: a call that overlaps another on the
 * same object from another thread fails fast with
 * {@link IllegalStateException} before it touches any state. JCA objects
 * are not thread-safe; this turns misuse into an exception instead of a
 * silently wrong result.
 */
final class CallGuard {
    private final AtomicBoolean busy = new AtomicBoolean();
    private final String what;

    CallGuard(String what) {
        this.what = what;
    }

    void enter() {
        if (!busy.compareAndSet(false, true)) {
            throw new IllegalStateException(what + " used by two threads at once (JCA objects are not thread-safe)");
        }
    }

    void exit() {
        busy.setRelease(false);
    }
}
