package com.nuvaro.security.gost.provider;

import com.nuvaro.security.gost.SultraC;

import java.security.ProviderException;

/**
 * Native statuses as exceptions, in one place. The engines check their
 * arguments in Java first, so a status other than {@link SultraC#STATUS_OK}
 * that reaches {@link #check} is a fault of the provider or of a context
 * used after release; it becomes an exception naming the operation and the
 * status, never any data. Statuses that are answers (a signature that does
 * not verify) are read by their callers before checking.
 */
final class Status {
    private Status() {}

    static void check(int status, String operation) {
        if (status == SultraC.STATUS_OK) return;
        String message = operation + " failed: native status " + status + " (" + name(status) + ")";
        if (status == SultraC.STATUS_NOT_INITIALIZED) throw new IllegalStateException(message);
        throw new ProviderException(message);
    }

    static String name(int status) {
        return switch (status) {
            case SultraC.STATUS_OK -> "ok";
            case SultraC.STATUS_ALREADY_INITIALIZED -> "already initialised";
            case SultraC.STATUS_NOT_INITIALIZED -> "not initialised";
            case SultraC.STATUS_KEY_ABSENT -> "key absent";
            case SultraC.STATUS_KEY_PRESENT -> "key present";
            case SultraC.STATUS_SIGNATURE_MISMATCH -> "signature mismatch";
            case SultraC.STATUS_SIGNATURE_R_ZERO -> "r is zero";
            case SultraC.STATUS_SIGNATURE_S_ZERO -> "s is zero";
            case SultraC.STATUS_SIGNATURE_R_RANGE -> "r out of range";
            case SultraC.STATUS_SIGNATURE_S_RANGE -> "s out of range";
            case SultraC.STATUS_WRONG_CONTEXT -> "wrong context kind";
            case SultraC.STATUS_BAD_ARGUMENT -> "bad argument";
            default -> "unexpected";
        };
    }
}
