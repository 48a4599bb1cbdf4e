package com.quillmar.gnupg;

/**
 * How {@link GnuPGContext#encrypt(String, EncryptOptions, GnuPGKey...)} encrypts: whether it
 * requires valid recipients, hides them, compresses, and whether a passphrase opens the message
 * too (symmetric encryption).
 *
 * <pre>{@code
 * String forBob = ctx.encrypt(text, EncryptOptions.defaults().requireValidRecipients(), bob);
 * String withPassphrase = ctx.encrypt(text, EncryptOptions.defaults().symmetric());
 * }</pre>
 *
 * <p>A value is immutable; each method returns a changed copy. The defaults are those of
 * {@link GnuPGContext#encrypt(String, GnuPGKey...)}: every recipient key given is used whatever
 * validity the keyring gives it, recipients are named in the message, the data is compressed
 * as the engine sees fit, and no passphrase is asked.
 */
public final class EncryptOptions {
    private static final int ALWAYS_TRUST = 1;
    private static final int NO_COMPRESS = 16;
    private static final int SYMMETRIC = 32;
    private static final int THROW_KEYIDS = 64;

    private final int flags;

    private EncryptOptions(int flags) {
        this.flags = flags;
    }

    /**
     * The defaults: recipients trusted as given, named, compressed, no passphrase.
     *
     * @return the default options
     */
    public static EncryptOptions defaults() {
        return new EncryptOptions(ALWAYS_TRUST);
    }

    /**
     * Uses only recipient keys that the keyring holds valid (signed by a trusted key, or one's
     * own): a recipient that is not raises {@link GnuPGException#UNUSABLE_PUBKEY} naming its
     * fingerprint in {@link GnuPGException#getEngineReason()}, and nothing is encrypted.
     *
     * @return the changed options
     */
    public EncryptOptions requireValidRecipients() {
        return new EncryptOptions(flags & ~ALWAYS_TRUST);
    }

    /**
     * Leaves the recipients' key IDs out of the message; a recipient's engine then tries each of
     * its secret keys.
     *
     * @return the changed options
     */
    public EncryptOptions hideRecipients() {
        return new EncryptOptions(flags | THROW_KEYIDS);
    }

    /**
     * Stores the data uncompressed, for instance for data that is compressed already.
     *
     * @return the changed options
     */
    public EncryptOptions noCompression() {
        return new EncryptOptions(flags | NO_COMPRESS);
    }

    /**
     * Lets a passphrase open the message as well: the engine asks the context's
     * {@link PassphraseProvider} for it. Without recipient keys the passphrase is the only way
     * in.
     *
     * @return the changed options
     */
    public EncryptOptions symmetric() {
        return new EncryptOptions(flags | SYMMETRIC);
    }

    /** GPGME's flags. */
    int flags() {
        return flags;
    }

    boolean isSymmetric() {
        return (flags & SYMMETRIC) != 0;
    }

    /**
     * Describes the options.
     *
     * @return which options are set
     */
    @Override
    public String toString() {
        return "EncryptOptions[" + ((flags & ALWAYS_TRUST) != 0 ? "any recipient" : "valid recipients only")
                + ((flags & THROW_KEYIDS) != 0 ? ", hidden recipients" : "")
                + ((flags & NO_COMPRESS) != 0 ? ", uncompressed" : "")
                + ((flags & SYMMETRIC) != 0 ? ", with passphrase" : "") + "]";
    }
}
