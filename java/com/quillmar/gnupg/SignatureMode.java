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

    /** The mode of GPGME's code; null for one this library does not know. */
    static SignatureMode fromCode(int code) {
        for (SignatureMode m : values()) {
            if (m.code == code) {
                return m;
            }
        }
        return null;
    }
}
