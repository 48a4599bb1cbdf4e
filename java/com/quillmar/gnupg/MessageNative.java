package com.quillmar.gnupg;

/** The natives of verification and decryption that return GPGME's results. */
final class MessageNative {
    static {
        NativeLibrary.load();
    }

    private MessageNative() {
    }

    /**
     * Verifies a signature. For a detached signature {@code signedText} holds the signed data and
     * {@code plain} is 0; otherwise {@code signedText} is 0 and {@code plain} receives the signed
     * data. With {@code requireGood} it raises unless one signature is good (gpg's judgement:
     * a key that expired or was revoked after signing still counts), NO_DATA for none at all.
     */
    static native Verification verify(GnuPGContext self, long context, long signature, long signedText, long plain,
            boolean requireGood);

    /** Decrypts and reports recipients and signatures; with {@code requireGood} as {@link #verify}. */
    static native Decryption decrypt(GnuPGContext self, long context, long cipher, long plain, boolean requireGood);
}
