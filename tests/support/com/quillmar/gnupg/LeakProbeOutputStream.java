package com.quillmar.gnupg;

import java.io.IOException;
import java.io.OutputStream;
import java.lang.ref.WeakReference;
import java.util.ArrayList;
import java.util.List;

/**
 * An output stream that checks what it receives against {@link PatternInputStream#byteAt(long)}
 * and finds out whether the arrays of earlier write calls are still reachable. Every
 * probeInterval-th call it collects garbage and counts the arrays of the calls before it that
 * survived: a native that keeps a local reference to each chunk array keeps them all alive.
 */
public class LeakProbeOutputStream extends OutputStream {
    private final int probeInterval;
    private final List<WeakReference<byte[]>> sinceLastProbe = new ArrayList<>();
    private long position;
    private long firstMismatch = -1;
    private int calls;
    private int probes;
    private int mostSurvivors;

    public LeakProbeOutputStream(int probeInterval) {
        this.probeInterval = probeInterval;
    }

    @Override
    public void write(int b) throws IOException {
        throw new IOException("only write(byte[], int, int) is expected");
    }

    @Override
    public void write(byte[] b, int off, int len) {
        if (++calls % probeInterval == 0) {
            System.gc();
            int survivors = 0;
            for (WeakReference<byte[]> r : sinceLastProbe) {
                if (r.get() != null) {
                    survivors++;
                }
            }
            mostSurvivors = Math.max(mostSurvivors, survivors);
            probes++;
            sinceLastProbe.clear();
        }
        sinceLastProbe.add(new WeakReference<>(b));
        for (int k = 0; k < len; k++, position++) {
            if (firstMismatch < 0 && b[off + k] != PatternInputStream.byteAt(position)) {
                firstMismatch = position;
            }
        }
    }

    /** Number of bytes received. */
    public long received() {
        return position;
    }

    /** Position of the first byte that differs from the pattern, or -1. */
    public long firstMismatch() {
        return firstMismatch;
    }

    /** How many probes ran. */
    public int probes() {
        return probes;
    }

    /** The largest number of earlier chunk arrays that a probe found still reachable. */
    public int mostSurvivors() {
        return mostSurvivors;
    }
}
