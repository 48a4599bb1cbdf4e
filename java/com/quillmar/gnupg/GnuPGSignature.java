package com.quillmar.gnupg;

/**
 * A key signature (certification) on the first user ID of a key, read in place from the key.
 *
 * <p>A signature keeps its key reachable, so the key cannot be freed under it; once the key is
 * closed, its signatures can no longer be read and raise {@link IllegalStateException}.
 * Signatures come from {@link GnuPGKey#getSignatures()}. A signature whose signing key is not
 * in the keyring reads empty texts for its user ID, name, e-mail address and comment.
 */
public class GnuPGSignature {
    static {
        NativeLibrary.load();
    }

    private final GnuPGKey key;
    private final long handle;

    /** A peer without a signature, for calling the natives directly. */
    GnuPGSignature() {
        this(null, 0);
    }

    GnuPGSignature(GnuPGKey key, long handle) {
        this.key = key;
        this.handle = handle;
    }

    /**
     * Returns the key that carries this signature.
     *
     * @return the signed key
     */
    public GnuPGKey getKey() {
        return key;
    }

    /**
     * Reports whether this is a revocation signature.
     *
     * @return GPGME's revoked flag
     * @throws IllegalStateException if the key is closed
     */
    public boolean isRevoked() {
        synchronized (key()) {
            return gpgmeGetRevoked(openHandle());
        }
    }

    /**
     * Reports whether the signature has expired, as GPGME flags it.
     *
     * @return GPGME's expired flag
     * @throws IllegalStateException if the key is closed
     */
    public boolean isExpired() {
        synchronized (key()) {
            return gpgmeGetExpired(openHandle());
        }
    }

    /**
     * Reports whether the signature is invalid.
     *
     * @return GPGME's invalid flag
     * @throws IllegalStateException if the key is closed
     */
    public boolean isInvalid() {
        synchronized (key()) {
            return gpgmeGetInvalid(openHandle());
        }
    }

    /**
     * Reports whether the signature is exportable.
     *
     * @return GPGME's exportable flag
     * @throws IllegalStateException if the key is closed
     */
    public boolean isExportable() {
        synchronized (key()) {
            return gpgmeGetExportable(openHandle());
        }
    }

    /**
     * Returns the key ID of the key that made the signature.
     *
     * @return the signer's key ID
     * @throws IllegalStateException if the key is closed
     */
    public String getKeyId() {
        synchronized (key()) {
            return gpgmeGetKeyID(openHandle());
        }
    }

    /**
     * Returns the user ID of the key that made the signature.
     *
     * @return the signer's user ID, empty when the signer is not in the keyring
     * @throws IllegalStateException if the key is closed
     */
    public String getUserId() {
        synchronized (key()) {
            return gpgmeGetUserID(openHandle());
        }
    }

    /**
     * Returns the name of the key that made the signature.
     *
     * @return the signer's name, empty when the signer is not in the keyring
     * @throws IllegalStateException if the key is closed
     */
    public String getName() {
        synchronized (key()) {
            return gpgmeGetName(openHandle());
        }
    }

    /**
     * Returns the e-mail address of the key that made the signature.
     *
     * @return the signer's e-mail address, empty when the signer is not in the keyring
     * @throws IllegalStateException if the key is closed
     */
    public String getEmail() {
        synchronized (key()) {
            return gpgmeGetEmail(openHandle());
        }
    }

    /**
     * Returns the comment of the key that made the signature.
     *
     * @return the signer's comment, empty when there is none
     * @throws IllegalStateException if the key is closed
     */
    public String getComment() {
        synchronized (key()) {
            return gpgmeGetComment(openHandle());
        }
    }

    /**
     * Describes the signature by its signer.
     *
     * @return a short description
     */
    @Override
    public String toString() {
        synchronized (key()) {
            if (key.isClosed()) {
                return "GnuPGSignature[key closed]";
            }
            return "GnuPGSignature[" + gpgmeGetKeyID(handle) + " " + gpgmeGetUserID(handle) + "]";
        }
    }

    private GnuPGKey key() {
        if (key == null) {
            throw new IllegalStateException("not a signature of a key");
        }
        return key;
    }

    /** The signature's handle while its key is open; called under the key's lock. */
    private long openHandle() {
        key.openHandle();
        return handle;
    }

    native boolean gpgmeGetRevoked(long sig);

    native boolean gpgmeGetExpired(long sig);

    native boolean gpgmeGetInvalid(long sig);

    native boolean gpgmeGetExportable(long sig);

    native String gpgmeGetKeyID(long sig);

    native String gpgmeGetUserID(long sig);

    native String gpgmeGetName(long sig);

    native String gpgmeGetEmail(long sig);

    native String gpgmeGetComment(long sig);

    native long gpgmeGetNextSignature(long sig);
}
