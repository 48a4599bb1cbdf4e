package com.quillmar.gnupg;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Objects;

/**
 * Whom {@link GnuPGContext#encrypt(String, EncryptOptions) encrypt} encrypts to and how: the
 * recipients by exact identity, a passphrase, trust, hidden recipients, compression, armor, and
 * signing in the same pass, with the call settings of {@link OperationOptions}.
 *
 * <pre>{@code
 * String forAlice = ctx.encrypt(text, EncryptOptions.to("alice@example.org")).getText();
 * ctx.encrypt(in, out, EncryptOptions.to(alice, bob).signBy("me@example.org"));
 * ctx.encrypt(Path.of("report.pdf"), Path.of("report.pdf.gpg"), EncryptOptions.symmetric());
 * }</pre>
 *
 * <p>A recipient is named by its full fingerprint, by its exact e-mail address
 * ({@code "alice@example.org"} or {@code "<alice@example.org>"} matches a user ID with exactly that
 * address, never {@code "malice@example.org"}), or by a {@link KeyInfo} or {@link GnuPGKey} of a
 * listing. A name that matches no key raises {@link GnuPGException} with {@link ErrorCode#NOT_FOUND},
 * one that matches several keys {@link ErrorCode#AMBIGUOUS} naming them, and nothing is encrypted.
 *
 * <p>By default each recipient's key must be valid in the keyring's trust model (one's own key,
 * or certified by a key one trusts): a recipient that is not raises {@link GnuPGException} with
 * {@link ErrorCode#UNUSABLE_PUBKEY} naming it. Values are immutable: each method returns a
 * changed copy.
 */
public final class EncryptOptions extends OperationOptions<EncryptOptions> {
    private static final int ALWAYS_TRUST = 1;
    private static final int NO_COMPRESS = 16;
    private static final int SYMMETRIC = 32;
    private static final int THROW_KEYIDS = 64;

    private final List<Object> recipients;
    private final int flags;
    private final boolean armor;
    /** How the message is signed as well; null for not at all. */
    private final SignOptions signing;

    private EncryptOptions(CallLimits limits, List<Object> recipients, int flags, boolean armor, SignOptions signing) {
        super(limits);
        this.recipients = recipients;
        this.flags = flags;
        this.armor = armor;
        this.signing = signing;
    }

    private static EncryptOptions start(List<Object> recipients, int flags) {
        return new EncryptOptions(CallLimits.NONE, recipients, flags, false, null);
    }

    /**
     * Encryption to the recipients named by full fingerprint or exact e-mail address.
     *
     * @param recipients the identities, at least one at the call
     * @return the options
     * @throws NullPointerException for a null array or identity
     */
    public static EncryptOptions to(String... recipients) {
        return start(Identities.copy(recipients, "recipients"), 0);
    }

    /**
     * Encryption to the keys of a listing ({@link GnuPGContext#listKeys}, {@link GnuPGContext#getKey}).
     *
     * @param recipients the keys, at least one at the call
     * @return the options
     */
    public static EncryptOptions to(KeyInfo... recipients) {
        return start(Identities.copy(recipients, "recipients"), 0);
    }

    /**
     * Encryption to the key handles.
     *
     * @param recipients the keys, at least one at the call
     * @return the options
     */
    public static EncryptOptions to(GnuPGKey... recipients) {
        return start(Identities.copy(recipients, "recipients"), 0);
    }

    /**
     * Encryption with a passphrase only: the engine asks the context's {@link PassphraseProvider}
     * for it, and whoever knows it can decrypt.
     *
     * @return the options
     */
    public static EncryptOptions symmetric() {
        return start(List.of(), SYMMETRIC);
    }

    /**
     * Adds recipients named by full fingerprint or exact e-mail address.
     *
     * @param more the identities
     * @return the changed options
     */
    public EncryptOptions alsoTo(String... more) {
        return withRecipients(Identities.copy(more, "recipients"));
    }

    /**
     * Adds recipients from a listing.
     *
     * @param more the keys
     * @return the changed options
     */
    public EncryptOptions alsoTo(KeyInfo... more) {
        return withRecipients(Identities.copy(more, "recipients"));
    }

    /**
     * Adds recipients by handle.
     *
     * @param more the keys
     * @return the changed options
     */
    public EncryptOptions alsoTo(GnuPGKey... more) {
        return withRecipients(Identities.copy(more, "recipients"));
    }

    /**
     * Lets a passphrase open the message as well as the recipients' keys; the engine asks the
     * context's {@link PassphraseProvider} for it.
     *
     * @return the changed options
     */
    public EncryptOptions withPassphrase() {
        return new EncryptOptions(limits, recipients, flags | SYMMETRIC, armor, signing);
    }

    /**
     * Encrypts to every recipient key whatever validity the keyring gives it.
     *
     * <p><b>Risk:</b> anyone can make a key with any name and address. A key that nobody one trusts
     * has certified may be an impostor's, who then reads the message; use this only for keys whose
     * fingerprints were checked another way (for instance pinned in the program's configuration).
     *
     * @return the changed options
     */
    public EncryptOptions alwaysTrust() {
        return new EncryptOptions(limits, recipients, flags | ALWAYS_TRUST, armor, signing);
    }

    /**
     * Leaves the recipients' key IDs out of the message; a recipient's engine then tries each of
     * its secret keys.
     *
     * @return the changed options
     */
    public EncryptOptions hideRecipients() {
        return new EncryptOptions(limits, recipients, flags | THROW_KEYIDS, armor, signing);
    }

    /**
     * Stores the data uncompressed, for instance for data that is compressed already.
     *
     * @return the changed options
     */
    public EncryptOptions noCompression() {
        return new EncryptOptions(limits, recipients, flags | NO_COMPRESS, armor, signing);
    }

    /**
     * Writes the message ASCII-armored in the byte[], stream, {@code Path} and {@link GnuPGData}
     * forms too (the String form always armors).
     *
     * @return the changed options
     */
    public EncryptOptions armor() {
        return new EncryptOptions(limits, recipients, flags, true, signing);
    }

    /**
     * Signs the message as well, by the keys named by full fingerprint or exact e-mail address.
     *
     * @param signers the signing keys' identities, at least one
     * @return the changed options
     */
    public EncryptOptions signBy(String... signers) {
        return signing(signingOrNormal().by(signers));
    }

    /**
     * Signs the message as well, by the keys of a listing.
     *
     * @param signers the signing keys, at least one
     * @return the changed options
     */
    public EncryptOptions signBy(KeyInfo... signers) {
        return signing(signingOrNormal().by(signers));
    }

    /**
     * Signs the message as well, by the key handles.
     *
     * @param signers the signing keys, at least one
     * @return the changed options
     */
    public EncryptOptions signBy(GnuPGKey... signers) {
        return signing(signingOrNormal().by(signers));
    }

    /**
     * Signs the message as well with the signing options: their signers, notations, policy URL and
     * sender. Their mode must be {@link SignatureMode#NORMAL}; their call settings are not used.
     *
     * @param options the signing options
     * @return the changed options
     * @throws IllegalArgumentException for another mode
     */
    public EncryptOptions signing(SignOptions options) {
        Objects.requireNonNull(options, "options");
        if (options.mode() != SignatureMode.NORMAL) {
            throw new IllegalArgumentException("an encrypted message holds a normal signature, not a "
                    + options.mode() + " one");
        }
        return new EncryptOptions(limits, recipients, flags, armor, options);
    }

    @Override
    EncryptOptions with(CallLimits changed) {
        return new EncryptOptions(changed, recipients, flags, armor, signing);
    }

    private SignOptions signingOrNormal() {
        return signing == null ? SignOptions.normal() : signing;
    }

    private EncryptOptions withRecipients(List<Object> more) {
        List<Object> all = new ArrayList<>(recipients);
        all.addAll(more);
        return new EncryptOptions(limits, Collections.unmodifiableList(all), flags, armor, signing);
    }

    /** The recipients as given: String, KeyInfo or GnuPGKey values. */
    List<Object> recipients() {
        return recipients;
    }

    /** GPGME's flags. */
    int flags() {
        return flags;
    }

    boolean isSymmetric() {
        return (flags & SYMMETRIC) != 0;
    }

    boolean isArmor() {
        return armor;
    }

    /** The signing options, or null when the message is not signed. */
    SignOptions signingOptions() {
        return signing;
    }

    @Override
    Object[] ownFields() {
        return new Object[] {"to", Identities.describe(recipients), "passphrase", isSymmetric() ? true : null,
            "alwaysTrust", (flags & ALWAYS_TRUST) != 0 ? true : null,
            "hideRecipients", (flags & THROW_KEYIDS) != 0 ? true : null,
            "noCompression", (flags & NO_COMPRESS) != 0 ? true : null, "armor", armor ? true : null,
            "signing", signing};
    }
}
