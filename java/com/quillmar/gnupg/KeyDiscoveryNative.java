package com.quillmar.gnupg;

/** The natives of key discovery: keyservers through dirmngr, look-ups by mail address, key origins. */
final class KeyDiscoveryNative {
    static {
        NativeLibrary.load();
    }

    private KeyDiscoveryNative() {
    }

    /** Imports the keys of the buffer (from its start) with gpg's {@code --key-origin} set to origin. */
    static native ImportResult importWithOrigin(long context, long keydata, String origin);

    /**
     * Receives the keys with the fingerprints from the keyserver and imports them. Raises
     * {@link GnuPGException#NOT_FOUND} when the server had none of them.
     */
    static native ImportResult receive(long context, String[] fingerprints);

    /** Sends the keys matching the patterns to the keyserver. */
    static native void send(long context, String[] patterns);

    /**
     * Searches the keyserver for keys matching the patterns, importing nothing; with locate, looks
     * the keys up in the keyring and then by the engine's auto-key-locate mechanisms, importing
     * what those find.
     */
    static native KeySearchResult search(long context, String[] patterns, boolean locate);
}
