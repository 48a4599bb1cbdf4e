package com.quillmar.gnupg;

import java.util.Objects;

/**
 * Settings for some calls rather than the whole context: an output limit and a progress listener
 * that replace the context's ({@link GnuPGContext#setOutputLimit}, {@link
 * GnuPGContext#setProgressListener}) for the calls made inside a {@link CallScope}.
 *
 * <pre>{@code
 * try (CallScope call = ctx.scope(CallOptions.defaults().outputLimit(100 << 20).progress(listener))) {
 *     ctx.decrypt(in, out);
 * }
 * }</pre>
 *
 * <p>A value is immutable; each method returns a changed copy. What a value leaves unset comes
 * from the enclosing scope, or else from the context.
 */
public final class CallOptions {
    /** Marks an output limit that is not set. */
    private static final long UNSET = -1;

    private final long outputLimit;
    private final boolean listenerSet;
    private final ProgressListener listener;

    private CallOptions(long outputLimit, boolean listenerSet, ProgressListener listener) {
        this.outputLimit = outputLimit;
        this.listenerSet = listenerSet;
        this.listener = listener;
    }

    /**
     * Options that set nothing: the calls run with the context's settings.
     *
     * @return the options
     */
    public static CallOptions defaults() {
        return new CallOptions(UNSET, false, null);
    }

    /**
     * Limits the output of the stream and file forms, as {@link GnuPGContext#setOutputLimit}
     * does for the context.
     *
     * @param bytes the limit in bytes, or 0 for none (whatever the context's limit is)
     * @return the changed options
     * @throws IllegalArgumentException for a negative limit
     */
    public CallOptions outputLimit(long bytes) {
        if (bytes < 0) {
            throw new IllegalArgumentException("an output limit cannot be negative");
        }
        return new CallOptions(bytes, listenerSet, listener);
    }

    /**
     * Reports progress to the listener instead of the context's.
     *
     * @param progress the listener, or null for none (whatever the context's listener is)
     * @return the changed options
     */
    public CallOptions progress(ProgressListener progress) {
        return new CallOptions(outputLimit, true, progress);
    }

    /** These options with what they leave unset taken from outer (which may be null). */
    CallOptions over(CallOptions outer) {
        if (outer == null) {
            return this;
        }
        return new CallOptions(outputLimit != UNSET ? outputLimit : outer.outputLimit,
                listenerSet || outer.listenerSet, listenerSet ? listener : outer.listener);
    }

    /** The output limit, or the given one when unset. */
    long outputLimitOr(long contextLimit) {
        return outputLimit != UNSET ? outputLimit : contextLimit;
    }

    /** The listener, or the given one when unset. */
    ProgressListener listenerOr(ProgressListener contextListener) {
        return listenerSet ? listener : contextListener;
    }

    @Override
    public String toString() {
        return "CallOptions[outputLimit=" + (outputLimit == UNSET ? "context's" : Long.toString(outputLimit))
                + ", progress=" + (listenerSet ? Objects.toString(listener) : "context's") + "]";
    }
}
