package com.quillmar.gnupg;

/**
 * Raised when an operation's output passes the limit set with
 * {@link GnuPGContext#setOutputLimit(long)}: the operation was stopped there and its engine ended.
 * Its code is {@link #LIMIT_REACHED}.
 */
public class OutputLimitException extends GnuPGException {
    private static final long serialVersionUID = 1L;

    /** Code of a limit that was reached ("Limit reached"). */
    public static final int LIMIT_REACHED = 183;

    /** The limit that was passed, in bytes. */
    private final long limit;

    OutputLimitException(long limit) {
        super(((long) SOURCE_GPGME << 24 | LIMIT_REACHED) + ": Limit reached: the output passed its limit of " + limit
                + " bytes");
        this.limit = limit;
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
