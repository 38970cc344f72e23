package com.nuvaro.security.gost.bench;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Side-by-side timing in one JVM: each operation is warmed up, then timed in
 * several samples; the median of the samples is reported, with the ratio of
 * ours to each peer measured in the same run.
 */
public final class Harness {

    /** One timed operation; returns something so the JIT cannot drop it. */
    @FunctionalInterface
    public interface Op {
        long run() throws Exception;
    }

    private static final int SAMPLES = Integer.getInteger("bench.samples", 7);
    private static final long SAMPLE_NANOS = Long.getLong("bench.sampleMillis", 200) * 1_000_000L;
    private static final long WARMUP_NANOS = Long.getLong("bench.warmupMillis", 500) * 1_000_000L;

    private static volatile long sink;
    private final List<String[]> rows = new ArrayList<>();
    // Machine-readable rows: operation, implementation, median ops/s, bytes per op.
    private final List<String> tsv = new ArrayList<>();

    /** Median operations per second of `op`. */
    public static double opsPerSecond(Op op) throws Exception {
        long until = System.nanoTime() + WARMUP_NANOS;
        long batch = 1;
        while (System.nanoTime() < until) {
            for (long i = 0; i < batch; i++) sink += op.run();
            if (batch < (1 << 20)) batch *= 2;
        }
        // Calibrate a batch that lasts about one sample.
        batch = 1;
        while (true) {
            long t0 = System.nanoTime();
            for (long i = 0; i < batch; i++) sink += op.run();
            long t = System.nanoTime() - t0;
            if (t >= SAMPLE_NANOS / 4 || batch >= (1L << 40)) {
                batch = Math.max(1, (long) (batch * (double) SAMPLE_NANOS / Math.max(t, 1)));
                break;
            }
            batch *= 2;
        }
        double[] rates = new double[SAMPLES];
        for (int s = 0; s < SAMPLES; s++) {
            long t0 = System.nanoTime();
            for (long i = 0; i < batch; i++) sink += op.run();
            long t = System.nanoTime() - t0;
            rates[s] = batch * 1e9 / Math.max(t, 1);
        }
        Arrays.sort(rates);
        return rates[SAMPLES / 2];
    }

    /**
     * Times ours and each peer, then records one row per peer. `bytesPerOp`
     * > 0 reports MB/s (10^6 bytes), otherwise calls/s.
     */
    public void compare(String operation, long bytesPerOp, Op ours, String[] peerNames, Op... peers)
            throws Exception {
        double oursRate = opsPerSecond(ours);
        tsv.add(tsvRow(operation, "ours", oursRate, bytesPerOp));
        if (peers.length == 0) {
            rows.add(new String[] {operation, format(oursRate, bytesPerOp), "-", "-", "-"});
            return;
        }
        for (int i = 0; i < peers.length; i++) {
            double peerRate = opsPerSecond(peers[i]);
            tsv.add(tsvRow(operation, peerNames[i], peerRate, bytesPerOp));
            rows.add(new String[] {operation, format(oursRate, bytesPerOp), peerNames[i],
                                   format(peerRate, bytesPerOp), String.format("%.2fx", oursRate / peerRate)});
        }
    }

    /** Records an operation that could not run (for example a native not built yet). */
    public void missing(String operation, String implementation) {
        rows.add(new String[] {operation, "-", "-", "-", "-"});
        tsv.add(operation + '\t' + implementation + "\t-\t-");
    }

    private static String tsvRow(String operation, String implementation, double opsPerSecond, long bytesPerOp) {
        return operation + '\t' + implementation + '\t' + String.format("%.6g", opsPerSecond) + '\t' + bytesPerOp;
    }

    /** Prints the rows as tab-separated values for scripts/bench_table.py. */
    public void printTsv() {
        StringBuilder sb = new StringBuilder("operation\timplementation\tops_per_second\tbytes_per_op\n");
        for (String row : tsv) sb.append(row).append('\n');
        System.out.print(sb);
    }

    private static String format(double opsPerSecond, long bytesPerOp) {
        if (bytesPerOp > 0) return String.format("%.1f MB/s", opsPerSecond * bytesPerOp / 1e6);
        if (opsPerSecond >= 1e6) return String.format("%.2fM/s", opsPerSecond / 1e6);
        if (opsPerSecond >= 1e3) return String.format("%.1fk/s", opsPerSecond / 1e3);
        return String.format("%.0f/s", opsPerSecond);
    }

    public void print() {
        String[] head = {"operation (JNI)", "ours", "peer", "peer median", "ours/peer"};
        int[] width = new int[head.length];
        for (int c = 0; c < head.length; c++) width[c] = head[c].length();
        for (String[] r : rows) for (int c = 0; c < r.length; c++) width[c] = Math.max(width[c], r[c].length());
        StringBuilder sb = new StringBuilder();
        appendRow(sb, head, width);
        String[] rule = new String[head.length];
        for (int c = 0; c < head.length; c++) rule[c] = "-".repeat(width[c]);
        appendRow(sb, rule, width);
        for (String[] r : rows) appendRow(sb, r, width);
        System.out.print(sb);
    }

    private static void appendRow(StringBuilder sb, String[] cells, int[] width) {
        sb.append('|');
        for (int c = 0; c < cells.length; c++) {
            sb.append(' ').append(cells[c]).append(" ".repeat(width[c] - cells[c].length())).append(" |");
        }
        sb.append('\n');
    }

    /** Prevents the JIT from discarding results. */
    public static void consume(long v) {
        sink += v;
    }
}
