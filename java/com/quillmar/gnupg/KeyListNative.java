package com.quillmar.gnupg;

/** The natives that copy GPGME's key records into {@link KeyInfo} values. */
final class KeyListNative {
    static {
        NativeLibrary.load();
    }

    private KeyListNative() {
    }

    /**
     * Lists the keys matching any pattern (every key for none) with their secret flags, and the
     * key signatures when asked; the context's listing mode is restored afterwards.
     */
    static native KeyInfo[] list(long context, String[] patterns, boolean secretOnly, boolean signatures);

    /** Looks up one key by fingerprint, with its signatures; secret selects the secret key. */
    static native KeyInfo get(long context, String fingerprint, boolean secret);
}
