package com.quillmar.gnupg;

/** Checks an engine program and a home directory before a context takes them. */
final class EngineProbe {
    static {
        NativeLibrary.load();
    }

    private EngineProbe() {
    }

    /**
     * Checks that the engine runs and is gpg, and that the home is a writable directory whose
     * agent sockets fit into a socket address.
     *
     * @param fileName the engine program, or null for GPGME's default
     * @param homeDir the home directory, or null for the default (not checked)
     * @return the engine's version
     * @throws GnuPGException naming the cause in {@link GnuPGException#getEngineReason()}
     */
    static native String check(String fileName, String homeDir);
}
