package com.quillmar.gnupg;

import java.time.Duration;

/**
 * The settings of {@link OperationOptions} that a call may take over from its context: a time
 * limit, an output limit and a progress listener, each either set or left to the context.
 * Immutable.
 */
final class CallLimits extends Value {
    /** Marks a limit that is not set. */
    private static final long UNSET = -1;

    static final CallLimits NONE = new CallLimits(UNSET, UNSET, false, null);

    private final long timeLimitMillis;
    private final long outputLimit;
    private final boolean listenerSet;
    private final ProgressListener listener;

    private CallLimits(long timeLimitMillis, long outputLimit, boolean listenerSet, ProgressListener listener) {
        this.timeLimitMillis = timeLimitMillis;
        this.outputLimit = outputLimit;
        this.listenerSet = listenerSet;
        this.listener = listener;
    }

    /** A duration as the engine takes it: milliseconds, 0 for none, at least 1 for any positive limit. */
    static long millis(Duration limit) {
        if (limit == null || limit.isZero()) {
            return 0;
        }
        if (limit.isNegative()) {
            throw new IllegalArgumentException("a time limit cannot be negative: " + limit);
        }
        long millis;
        try {
            millis = limit.toMillis();
        } catch (ArithmeticException tooLong) {
            millis = Long.MAX_VALUE;
        }
        return Math.max(1, millis);
    }

    CallLimits timeLimit(Duration limit) {
        return new CallLimits(millis(limit), outputLimit, listenerSet, listener);
    }

    CallLimits outputLimit(long bytes) {
        if (bytes < 0) {
            throw new IllegalArgumentException("an output limit cannot be negative: " + bytes);
        }
        return new CallLimits(timeLimitMillis, bytes, listenerSet, listener);
    }

    CallLimits progress(ProgressListener progress) {
        return new CallLimits(timeLimitMillis, outputLimit, true, progress);
    }

    /** The time limit in milliseconds (0 for none), or the given one when unset. */
    long timeLimitOr(long fallback) {
        return timeLimitMillis != UNSET ? timeLimitMillis : fallback;
    }

    /** The output limit in bytes (0 for none), or the given one when unset. */
    long outputLimitOr(long fallback) {
        return outputLimit != UNSET ? outputLimit : fallback;
    }

    /** The listener (null for none), or the given one when unset. */
    ProgressListener listenerOr(ProgressListener fallback) {
        return listenerSet ? listener : fallback;
    }

    @Override
    Object[] content() {
        return new Object[] {timeLimitMillis, outputLimit, listenerSet, listener};
    }

    @Override
    Object[] keyFields() {
        return new Object[] {"timeLimit", timeLimitMillis == UNSET ? null : Duration.ofMillis(timeLimitMillis),
            "outputLimit", outputLimit == UNSET ? null : outputLimit, "progress", listenerSet ? listener : null};
    }
}
