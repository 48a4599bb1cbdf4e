package com.quillmar.gnupg;

/**
 * Hears how a long operation proceeds: the bytes that the stream and file forms read and write as
 * they flow, and gpg's own progress reports (during key generation, and while gpg works through
 * a large payload). Set one for a context with {@link ContextOptions#progress} or
 * {@link GnuPGContext#setProgressListener}, or for one call with {@link OperationOptions#progress}.
 *
 * <pre>{@code
 * ctx.setProgressListener((read, written) -> System.out.printf("%d MiB in%n", read >> 20));
 * ctx.setProgressListener(ProgressListener.ofEngine(
 *         (what, type, current, total) -> System.out.println(what + " " + current + "/" + total)));
 * }</pre>
 *
 * <p>The methods are called on the thread that runs the operation, while it runs: the byte counts
 * once for every chunk (64 KiB) that crosses into a stream and about every 64 KiB for a file, and
 * gpg's reports as gpg makes them. They should return quickly. An exception a method throws ends
 * the operation (its engine is stopped, the file forms leave no output file) and reaches the
 * caller of the operation unchanged.
 */
@FunctionalInterface
public interface ProgressListener {
    /**
     * The bytes moved so far by the running operation: read from its input (for a detached
     * verification, from the signature and the data together) and written into its output. Both
     * totals only grow; they reach the whole input's size and the whole output's size by the time
     * the operation returns.
     *
     * @param bytesRead bytes read from the input so far
     * @param bytesWritten bytes written into the output so far
     */
    void transferred(long bytesRead, long bytesWritten);

    /**
     * One of gpg's progress reports, as GPGME passes it on: what gpg is doing (for instance
     * {@code "primegen"} or {@code "need_entropy"} during key generation, or a name for the data
     * it processes), a character for the kind of step, and how far it is. Ignored unless
     * overridden.
     *
     * @param what what gpg reports on
     * @param type gpg's character for the step
     * @param current how far it is, in gpg's units (0 when it does not say)
     * @param total where it will end, in gpg's units (0 when it does not know)
     */
    default void progress(String what, char type, long current, long total) {
    }

    /** What {@link #ofEngine} takes: gpg's reports, as {@link #progress} hears them. */
    @FunctionalInterface
    interface EngineReports {
        /**
         * One of gpg's progress reports; see {@link ProgressListener#progress}.
         *
         * @param what what gpg reports on
         * @param type gpg's character for the step
         * @param current how far it is
         * @param total where it will end, 0 when unknown
         */
        void progress(String what, char type, long current, long total);
    }

    /**
     * A listener that hears only gpg's reports.
     *
     * @param reports what to call for each report
     * @return the listener
     */
    static ProgressListener ofEngine(EngineReports reports) {
        java.util.Objects.requireNonNull(reports, "reports");
        return new ProgressListener() {
            @Override
            public void transferred(long bytesRead, long bytesWritten) {
            }

            @Override
            public void progress(String what, char type, long current, long total) {
                reports.progress(what, type, current, total);
            }
        };
    }
}
