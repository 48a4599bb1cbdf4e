package com.quillmar.gnupg;

/**
 * The outcome of a key generation: the new key's fingerprint and what was generated. It holds
 * copies of GPGME's values and needs no closing; two are equal when their values are.
 *
 * <pre>{@code
 * GnuPGGenkeyResult made = ctx.keys().createKey(KeyParameters.ed25519("Alice", "alice@example.org")
 *         .expiresAfterDays(365).passphrase(secret));
 * KeyInfo alice = ctx.getKey(made.getFingerprint());
 * }</pre>
 *
 * @see KeyManager#createKey(KeyParameters)
 */
public final class GnuPGGenkeyResult extends Value {
    static {
        NativeLibrary.load();
    }

    /** Fingerprint of the generated key, or null. */
    String _fpr;
    /** Whether a primary key was generated. */
    boolean _primary;
    /** Whether a subkey was generated. */
    boolean _sub;

    GnuPGGenkeyResult() {
    }

    /**
     * Returns the fingerprint of the generated key; look the key up with
     * {@link GnuPGContext#getKey(String)}.
     *
     * @return the fingerprint, or null when GPGME reported none
     */
    public String getFingerprint() {
        return _fpr;
    }

    /**
     * Reports whether a primary key was generated.
     *
     * @return true when a primary key was generated
     */
    public boolean hasPrimaryKey() {
        return _primary;
    }

    /**
     * Reports whether a subkey was generated.
     *
     * @return true when a subkey was generated
     */
    public boolean hasSubkey() {
        return _sub;
    }

    @Override
    Object[] content() {
        return new Object[] {_fpr, _primary, _sub};
    }

    @Override
    Object[] keyFields() {
        return new Object[] {"fingerprint", _fpr, "primary", _primary, "subkey", _sub};
    }

    native String gpgmeGetFpr(long result);

    native boolean gpgmeGetPrimary(long result);

    native boolean gpgmeGetSub(long result);
}
