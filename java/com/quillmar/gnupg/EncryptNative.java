package com.quillmar.gnupg;

/** Encryption with the flags of {@link EncryptOptions}. */
final class EncryptNative {
    static {
        NativeLibrary.load();
    }

    private EncryptNative() {
    }

    /**
     * Encrypts plain into cipher (both rewound first) for the recipients; no recipients with
     * GPGME's symmetric flag encrypts with a passphrase only, which the answering object gives.
     *
     * @param answers the object whose passphrase hook answers (the context)
     * @param flags GPGME's encryption flags: always-trust, no-compress, symmetric, throw-keyids
     * @param sign true to sign with the context's signers as well
     */
    static native void encrypt(Object answers, long context, long[] recipients, int flags, boolean sign, long plain,
            long cipher);
}
