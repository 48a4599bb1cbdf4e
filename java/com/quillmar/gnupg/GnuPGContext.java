package com.quillmar.gnupg;

/** A GPGME context: settings, engine and the operations that run on them. */
public class GnuPGContext implements AutoCloseable {
    static {
        NativeLibrary.load();
        gpgmeCheckVersion();
    }

    /** Engine report, written by {@link #gpgmeGetEngineInfo()}. */
    String _version;
    String _filename;
    String _reqversion;
    int _protocol;

    /** The context handle; 0 once closed. */
    long handle;

    /** Creates a context with armor and text mode on. */
    public GnuPGContext() {
        handle = gpgmeNew();
    }

    /** Returns the version of the first engine GPGME knows, or null. */
    public String getEngineVersion() {
        gpgmeGetEngineInfo();
        return _version;
    }

    /** Returns the file name of the first engine GPGME knows, or null. */
    public String getEngineFileName() {
        gpgmeGetEngineInfo();
        return _filename;
    }

    /** Switches ASCII armor on or off. */
    public void setArmor(boolean on) {
        gpgmeSetArmor(handle, on ? 1 : 0);
    }

    /** Reports whether ASCII armor is on. */
    public boolean getArmor() {
        return gpgmeGetArmor(handle) != 0;
    }

    /** Switches text mode on or off. */
    public void setTextMode(boolean on) {
        gpgmeSetTextmode(handle, on ? 1 : 0);
    }

    /** Reports whether text mode is on. */
    public boolean getTextMode() {
        return gpgmeGetTextmode(handle) != 0;
    }

    /** Releases the context. */
    @Override
    public void close() {
        if (handle != 0) {
            gpgmeRelease(handle);
            handle = 0;
        }
    }

    /**
     * Answers GPGME's passphrase requests during operations on this context.
     *
     * @param hint GPGME's user-ID hint, or null
     * @param info GPGME's passphrase information, or null
     * @param flag always 0
     * @return the passphrase, or null to cancel
     */
    String passphraseCallback(String hint, String info, int flag) {
        return null;
    }

    // Lifecycle and settings
    static native void gpgmeCheckVersion();

    native void gpgmeGetEngineInfo();

    native long gpgmeNew();

    native void gpgmeRelease(long context);

    native void gpgmeAddSigners(long context, long key);

    native void gpgmeClearSigners(long context);

    native long gpgmeGetArmor(long context);

    native void gpgmeSetArmor(long context, long armor_state);

    native long gpgmeGetTextmode(long context);

    native void gpgmeSetTextmode(long context, long mode);

    native void gpgmeCtxSetEngineInfo(long ctx, int proto, String fileName, String homeDir);

    // Cryptographic operations
    native void gpgmeOpEncrypt(long context, long[] recipients, long plain, long cipher);

    native void gpgmeOpEncryptSign(long context, long[] recipients, long plain, long cipher);

    native void gpgmeOpDecrypt(long context, long cipher, long plain);

    native void gpgmeOpDecryptVerify(long context, long cipher, long plain);

    native void gpgmeOpSign(long context, long plain, long signature);

    native void gpgmeOpVerify(long context, long signature, long signedtxt, long plain);

    // Key listing
    native GnuPGKey[] gpgmeKeylist(long context, String query);

    // Import, export, deletion
    native void gpgmeOpImport(long context, long keydata);

    native void gpgmeOpExport(long context, String pattern, long reserved, long keydata);

    native void gpgmeOpDelete(long ctx, long key, boolean allowSecret);

    // Key generation
    native void gpgmeOpGenKey(long context, String params);

    native GnuPGGenkeyResult gpgmeOpGenkeyResult(long ctx);

    // Passphrase change
    /**
     * Changes the passphrase of a key through GnuPG's key-edit dialogue; {@link
     * #passphraseCallback} is asked for the old passphrase, then for the new one (GnuPG 2.2 passes
     * null for both texts). The dialogue is logged to standard output.
     *
     * <p>Limitation: when the old passphrase is wrong, GnuPG 2.2 does not report it. The call then
     * returns normally and the key keeps its old passphrase; try the new passphrase (for instance
     * by signing) to learn whether the change took place.
     */
    native void gpgmeOpChangePassphrase(long context, long keydata);
}
