package com.nuvaro.security.gost.tool;

import java.io.PrintStream;
import java.util.Locale;
import java.util.function.LongSupplier;

/**
 * Progress of a long read on standard error: nothing during the first
 * second, then one line rewritten in place at most four times a second, and
 * erased when the work ends. Disabled unless the tool runs on a terminal.
 */
final class Progress {

    static final long DELAY_NANOS = 1_000_000_000L;
    static final long PERIOD_NANOS = 250_000_000L;

    private final PrintStream err;
    private final boolean enabled;
    private final String label;
    private final long total;
    private final LongSupplier clock;
    private final long start;
    private long done;
    private long nextShow;
    private int shownLength;

    /** {@code total} is the expected number of bytes, or -1 when unknown. */
    Progress(PrintStream err, boolean enabled, String label, long total, LongSupplier clock) {
        this.err = err;
        this.enabled = enabled;
        this.label = label;
        this.total = total;
        this.clock = clock;
        this.start = enabled ? clock.getAsLong() : 0;
        this.nextShow = start + DELAY_NANOS;
    }

    void advance(long bytes) {
        done += bytes;
        if (!enabled) return;
        long now = clock.getAsLong();
        if (now - nextShow < 0) return;
        nextShow = now + PERIOD_NANOS;
        String line = total > 0
                ? String.format(Locale.ROOT, "%s: %3d%% (%s of %s)", label,
                        Math.min(100, done * 100 / total), size(done), size(total))
                : String.format(Locale.ROOT, "%s: %s", label, size(done));
        String pad = line.length() < shownLength ? " ".repeat(shownLength - line.length()) : "";
        err.print("\r" + line + pad);
        err.flush();
        shownLength = line.length();
    }

    /** Erases the line, if one was shown. */
    void done() {
        if (shownLength > 0) {
            err.print("\r" + " ".repeat(shownLength) + "\r");
            err.flush();
            shownLength = 0;
        }
    }

    static String size(long bytes) {
        if (bytes < 1024) return bytes + " B";
        String[] units = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
        double value = bytes;
        int unit = -1;
        while (value >= 1024 && unit < units.length - 1) {
            value /= 1024;
            unit++;
        }
        return String.format(Locale.ROOT, "%.1f %s", value, units[unit]);
    }
}
