package com.quillmar.gnupg;

/** A listed key: the handle the listing hands over, and the native that drops its reference. */
final class GnuPGKey {
    private final long handle;

    GnuPGKey(long handle) {
        this.handle = handle;
    }

    void release() {
        gpgmeKeyUnref(handle);
    }

    native long gpgmeKeyUnref(long key);
}
