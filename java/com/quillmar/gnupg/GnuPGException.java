package com.quillmar.gnupg;

/**
 * Raised when GnuPG or GPGME reports an error.
 *
 * <p>The message has the form {@code "N: text"}: the whole GPGME error value in unsigned decimal
 * followed by GPGME's description of it.
 */
public class GnuPGException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    /**
     * Creates an exception with the given message.
     *
     * @param message the message, normally {@code "N: text"}
     */
    public GnuPGException(String message) {
        super(message);
    }
}
