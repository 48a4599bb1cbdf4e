package com.quillmar.gnupg;

/** The native import that returns its result instead of printing it. */
final class ImportNative {
    static {
        NativeLibrary.load();
    }

    private ImportNative() {
    }

    /**
     * Imports the keys of the buffer (from its start). Raises for a failed import and for data
     * with no key in it at all ({@link GnuPGException#UNUSABLE_PUBKEY}).
     */
    static native ImportResult importKeys(long context, long keydata);
}
