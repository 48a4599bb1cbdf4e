package com.quillmar.gnupg;

/** What the natives raise for a GPGME error. */
final class GnuPGException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    GnuPGException(String message) {
        super(message);
    }
}
