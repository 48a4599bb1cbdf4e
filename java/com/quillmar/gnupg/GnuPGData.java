package com.quillmar.gnupg;

/** A GPGME data buffer. */
public class GnuPGData {
    static {
        NativeLibrary.load();
    }

    native long gpgmeDataNewFromMem(byte[] plain);

    native long gpgmeDataNew();

    native void gpgmeDataWrite(long data, Object out);

    native void gpgmeDataRead(long data, Object in);

    native void gpgmeDataRelease(long data);
}
