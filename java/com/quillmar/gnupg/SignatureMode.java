package com.quillmar.gnupg;

/** The kinds of signature that signing makes. */
public enum SignatureMode {
    /**
     * The data wrapped into a signed OpenPGP message (armored or binary), which verification
     * unpacks again.
     */
    NORMAL(0),
    /** A signature on its own, kept beside the data it signs (a {@code .sig} or {@code .asc} file). */
    DETACHED(1),
    /** The text readable as it is with the signature below it; always armored text. */
    CLEAR(2);

    private final int code;

    SignatureMode(int code) {
        this.code = code;
    }

    /** GPGME's {@code gpgme_sig_mode_t}. */
    int code() {
        return code;
    }
}
