package com.quillmar.gnupg;

/** The outcome of a key generation. */
public class GnuPGGenkeyResult {
    static {
        NativeLibrary.load();
    }

    /** Fingerprint of the generated key, or null. */
    String _fpr;
    /** Whether a primary key was generated. */
    boolean _primary;
    /** Whether a subkey was generated. */
    boolean _sub;

    GnuPGGenkeyResult() {
    }

    native String gpgmeGetFpr(long result);

    native boolean gpgmeGetPrimary(long result);

    native boolean gpgmeGetSub(long result);
}
