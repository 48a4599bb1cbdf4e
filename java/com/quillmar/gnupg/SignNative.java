package com.quillmar.gnupg;

/**
 * The natives of signing that return what was signed: the signatures made, with the notations,
 * policy URLs and sender of {@link SignOptions}; and the context's sender.
 */
final class SignNative {
    static {
        NativeLibrary.load();
    }

    private SignNative() {
    }

    /**
     * Signs plain into signature (both rewound first) in GPGME's mode (0 normal, 1 detached,
     * 2 clear) with the given keys, or the context's signers for none. The notations (a null
     * name for a policy URL, GPGME's flags) replace the context's for the call; a non-null
     * sender replaces the context's. A refused signer is named in the exception's engine reason.
     *
     * @param answers the object whose passphrase hook answers (the context)
     */
    static native Signing sign(Object answers, long context, long[] signers, int mode, String[] notationNames,
            String[] notationValues, int[] notationFlags, String sender, long plain, long signature);

    /**
     * Encrypts plain into cipher for the recipients with GPGME's encryption flags (as
     * {@link EncryptNative#encrypt}) and signs it with the context's signers, with notations and
     * sender as for {@link #sign}. Refused recipients and signers are named in the exception.
     */
    static native Signing encryptAndSign(Object answers, long context, long[] recipients, int flags,
            String[] notationNames, String[] notationValues, int[] notationFlags, String sender, long plain,
            long cipher);

    /** Sets the context's sender address; null clears it. */
    static native void setSender(long context, String sender);

    /** The context's sender address as GPGME keeps it (the bare address), or null. */
    static native String getSender(long context);
}
