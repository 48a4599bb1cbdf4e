package com.quillmar.gnupg;

/** A key signature (certification) on a key's first user ID. */
public class GnuPGSignature {
    static {
        NativeLibrary.load();
    }

    native boolean gpgmeGetRevoked(long sig);

    native boolean gpgmeGetExpired(long sig);

    native boolean gpgmeGetInvalid(long sig);

    native boolean gpgmeGetExportable(long sig);

    native String gpgmeGetKeyID(long sig);

    native String gpgmeGetUserID(long sig);

    native String gpgmeGetName(long sig);

    native String gpgmeGetEmail(long sig);

    native String gpgmeGetComment(long sig);

    native long gpgmeGetNextSignature(long sig);
}
