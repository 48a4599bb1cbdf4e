package com.quillmar.gnupg;

/**
 * Raised when an operation's output passes the limit set with
 * {@link OperationOptions#outputLimit(long)}: the operation was stopped there and its engine ended.
 * Its code is {@link #LIMIT_REACHED} ({@link ErrorCode#LIMIT_REACHED}), its message
 * {@code "Limit reached: the output passed its limit of N bytes"}.
 *
 * <pre>{@code
 * try {
 *     ctx.decrypt(in, out, DecryptOptions.defaults().outputLimit(1L << 30));
 * } catch (OutputLimitException e) {
 *     System.out.println("more than " + e.getLimit() + " bytes: stopped");
 * }
 * }</pre>
 */
public class OutputLimitException extends GnuPGException {
    private static final long serialVersionUID = 1L;

    /** Code of a limit that was reached ("Limit reached"). */
    public static final int LIMIT_REACHED = 183;

    /** The limit that was passed, in bytes. */
    private final long limit;

    OutputLimitException(long limit) {
        super(LIMIT_REACHED + ": " + ErrorCode.LIMIT_REACHED.getDescription());
        this.limit = limit;
    }

    /**
     * Returns that the output passed its limit, followed by what the engine said when it was
     * stopped, if anything.
     *
     * @return the reason, never null
     */
    @Override
    public String getEngineReason() {
        String said = super.getEngineReason();
        return "the output passed its limit of " + limit + " bytes" + (said == null ? "" : "; " + said);
    }

    /**
     * The limit that was passed.
     *
     * @return the limit in bytes
     */
    public long getLimit() {
        return limit;
    }
}
