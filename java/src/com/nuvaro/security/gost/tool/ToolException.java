package com.nuvaro.security.gost.tool;

/** A failure the tool reports as one line on standard error, with exit status 2. */
final class ToolException extends Exception {

    private static final long serialVersionUID = 1L;

    ToolException(String message) {
        super(message, null, false, false);
    }
}
