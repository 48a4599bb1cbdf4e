package com.quillmar.gnupg;

/** A key of the keyring, holding one GPGME reference. */
public class GnuPGKey {
    static {
        NativeLibrary.load();
    }

    /** The key handle; owns one GPGME reference. */
    long handle;

    /** Wraps a key handle and takes over its one reference. */
    GnuPGKey(long handle) {
        this.handle = handle;
    }

    native long gpgmeGetKey(long context, String fingerprint);

    native long gpgmeKeyUnref(long key);

    native String gpgmeGetName(long key);

    native String gpgmeGetEmail(long key);

    native String gpgmeGetKeyID(long key);

    native String gpgmeGetFingerprint(long key);

    native String gpgmeGetComment(long key);

    native String gpgmeGetUserID(long key);

    native long gpgmeGetSignature(long key);
}
