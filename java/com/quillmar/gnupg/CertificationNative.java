package com.quillmar.gnupg;

/** The native that certifies a key with several signer keys in one operation. */
final class CertificationNative {
    static {
        NativeLibrary.load();
    }

    private CertificationNative() {
    }

    /**
     * {@code gpgme_op_keysign} with the signers as the context's signers for the call (its own
     * come back afterwards); user IDs separated by line feeds, or null for all.
     */
    static native void certify(Object answers, long context, long key, long[] signers, String userIds, long expires,
            int flags);
}
