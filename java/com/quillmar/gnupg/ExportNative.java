package com.quillmar.gnupg;

/** The native export with GPGME's export modes and several patterns. */
final class ExportNative {
    static {
        NativeLibrary.load();
    }

    private ExportNative() {
    }

    /**
     * Exports the keys matching any pattern (every key for none) in the given GPGME export mode
     * into keydata; the passphrase requests of a secret export go to context's provider.
     */
    static native void exportKeys(GnuPGContext context, long handle, String[] patterns, int mode, long keydata);
}
