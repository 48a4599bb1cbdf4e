package com.quillmar.gnupg;

/** The native that adds a subkey in one attempt, with the flags exactly as given. */
final class SubkeyNative {
    static {
        NativeLibrary.load();
    }

    private SubkeyNative() {
    }

    /** {@code gpgme_op_createsubkey}; returns the fingerprint GPGME reports. */
    static native String create(Object answers, long context, long key, String algorithm, long expires, int flags);
}
