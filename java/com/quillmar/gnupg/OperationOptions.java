package com.quillmar.gnupg;

import java.time.Duration;

/**
 * What every options object of an operation can also say about its call: how long it may run,
 * how much output it may write, and who hears its progress. A setting left unset comes from the
 * context ({@link ContextOptions}); one set here applies to this call only, in every form.
 *
 * <pre>{@code
 * ctx.decrypt(in, out, DecryptOptions.defaults()
 *         .timeLimit(Duration.ofMinutes(5))
 *         .outputLimit(1L << 30)
 *         .progress((read, written) -> bar.update(read)));
 * }</pre>
 *
 * <p>Values are immutable: each method returns a changed copy. Only the options classes of this
 * package extend this class.
 *
 * @param <T> the options class itself, which each method returns
 */
public abstract class OperationOptions<T extends OperationOptions<T>> extends Value {
    final CallLimits limits;

    OperationOptions(CallLimits limits) {
        this.limits = limits;
    }

    /** A copy of these options with other call settings. */
    abstract T with(CallLimits changed);

    /** The fields of the options class itself, as name and value in turn. */
    abstract Object[] ownFields();

    @Override
    final Object[] content() {
        return concat(ownFields(), new Object[] {"limits", limits});
    }

    @Override
    final Object[] keyFields() {
        return concat(ownFields(), limits.keyFields());
    }

    private static Object[] concat(Object[] first, Object[] second) {
        Object[] all = java.util.Arrays.copyOf(first, first.length + second.length);
        System.arraycopy(second, 0, all, first.length, second.length);
        return all;
    }

    /**
     * Limits how long the call may run. A call that runs longer is ended as
     * {@link GnuPGContext#cancel()} ends it and raises {@link GnuPGException} with code
     * {@link GnuPGException#TIMEOUT}: the engine is stopped when the limit passes, and the call
     * raises at once, or, where its thread is inside the caller's own stream, provider or listener
     * at that moment, when that code returns. Key listings and look-ups are not limited.
     *
     * @param limit the limit, or null or zero for none (whatever the context's limit is)
     * @return the changed options
     * @throws IllegalArgumentException for a negative limit
     */
    public final T timeLimit(Duration limit) {
        return with(limits.timeLimit(limit));
    }

    /**
     * Limits the output that the stream and {@code Path} forms write. A call whose output would
     * pass the limit is stopped there, its engine ends, and it raises
     * {@link OutputLimitException}; what a stream received before stays written, a file is not
     * written. The String, byte[] and {@link GnuPGData} forms are not limited.
     *
     * @param bytes the limit in bytes, or 0 for none (whatever the context's limit is)
     * @return the changed options
     * @throws IllegalArgumentException for a negative limit
     */
    public final T outputLimit(long bytes) {
        return with(limits.outputLimit(bytes));
    }

    /**
     * Reports the call's progress to the listener instead of the context's: the bytes that the
     * stream and file forms move, and gpg's own progress reports.
     *
     * @param listener the listener, or null for none (whatever the context's listener is)
     * @return the changed options
     */
    public final T progress(ProgressListener listener) {
        return with(limits.progress(listener));
    }
}
