package com.quillmar.gnupg;

import java.util.function.LongFunction;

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

    /** The object without a signature of its own through which the natives are called. */
    static final GnuPGSignature PEER = new GnuPGSignature(null, 0);

    private final GnuPGKey key;
    private final long handle;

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
        return read(this::gpgmeGetRevoked);
    }

    /**
     * Reports whether the signature has expired, as GPGME flags it.
     *
     * @return GPGME's expired flag
     * @throws IllegalStateException if the key is closed
     */
    public boolean isExpired() {
        return read(this::gpgmeGetExpired);
    }

    /**
     * Reports whether the signature is invalid.
     *
     * @return GPGME's invalid flag
     * @throws IllegalStateException if the key is closed
     */
    public boolean isInvalid() {
        return read(this::gpgmeGetInvalid);
    }

    /**
     * Reports whether the signature is exportable.
     *
     * @return GPGME's exportable flag
     * @throws IllegalStateException if the key is closed
     */
    public boolean isExportable() {
        return read(this::gpgmeGetExportable);
    }

    /**
     * Returns the key ID of the key that made the signature.
     *
     * @return the signer's key ID
     * @throws IllegalStateException if the key is closed
     */
    public String getKeyId() {
        return read(this::gpgmeGetKeyID);
    }

    /**
     * Returns the user ID of the key that made the signature.
     *
     * @return the signer's user ID, empty when the signer is not in the keyring
     * @throws IllegalStateException if the key is closed
     */
    public String getUserId() {
        return read(this::gpgmeGetUserID);
    }

    /**
     * Returns the name of the key that made the signature.
     *
     * @return the signer's name, empty when the signer is not in the keyring
     * @throws IllegalStateException if the key is closed
     */
    public String getName() {
        return read(this::gpgmeGetName);
    }

    /**
     * Returns the e-mail address of the key that made the signature.
     *
     * @return the signer's e-mail address, empty when the signer is not in the keyring
     * @throws IllegalStateException if the key is closed
     */
    public String getEmail() {
        return read(this::gpgmeGetEmail);
    }

    /**
     * Returns the comment of the key that made the signature.
     *
     * @return the signer's comment, empty when there is none
     * @throws IllegalStateException if the key is closed
     */
    public String getComment() {
        return read(this::gpgmeGetComment);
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

    /** Reads the signature under its key's lock while the key is open. */
    private <T> T read(LongFunction<T> reader) {
        return key().read(k -> reader.apply(handle));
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
