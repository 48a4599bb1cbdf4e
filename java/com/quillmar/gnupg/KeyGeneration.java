package com.quillmar.gnupg;

/** Key generation from a parameter text given as characters, which may hold a passphrase. */
final class KeyGeneration {
    static {
        NativeLibrary.load();
    }

    private KeyGeneration() {
    }

    /**
     * Generates a key pair as {@code gpgmeOpGenKey} does. The text is converted to UTF-8 in
     * native memory that is wiped afterwards; the array is left unchanged.
     *
     * @param context the context handle
     * @param parameters GPGME's parameter text
     * @throws IllegalArgumentException if the text holds a NUL character
     * @throws GnuPGException if the generation fails
     */
    static native void generate(long context, char[] parameters);
}
