package com.quillmar.gnupg;

import java.util.List;
import java.util.Objects;

/**
 * What {@link GnuPGContext#exportKeys(ExportOptions) exportKeys} exports: the keys named by exact
 * identity, or every key; their public or their secret parts, in full or minimal; armored or
 * binary; with the call settings of {@link OperationOptions}.
 *
 * <pre>{@code
 * String block = ctx.exportKeys(ExportOptions.of("alice@example.org")).getText();
 * ctx.exportKeys(ExportOptions.all().minimal(), Path.of("keyring.gpg"));
 * }</pre>
 *
 * <p>A key is named by its full fingerprint, its exact e-mail address, or a {@link KeyInfo} or
 * {@link GnuPGKey}; a name that matches no key or several raises {@link GnuPGException}
 * ({@link ErrorCode#NOT_FOUND}, {@link ErrorCode#AMBIGUOUS}) and nothing is exported. Values are
 * immutable: each method returns a changed copy.
 */
public final class ExportOptions extends OperationOptions<ExportOptions> {
    // GPGME's GPGME_EXPORT_MODE_* bits.
    static final int MODE_MINIMAL = 4;
    static final int MODE_SECRET = 16;

    /** The keys named; null for every key. */
    private final List<Object> keys;
    private final int mode;
    private final boolean armor;

    private ExportOptions(CallLimits limits, List<Object> keys, int mode, boolean armor) {
        super(limits);
        this.keys = keys;
        this.mode = mode;
        this.armor = armor;
    }

    private static ExportOptions of(List<Object> keys) {
        if (keys.isEmpty()) {
            throw new IllegalArgumentException("name at least one key to export, or use ExportOptions.all()");
        }
        return new ExportOptions(CallLimits.NONE, keys, 0, false);
    }

    /**
     * An export of the public keys named by full fingerprint or exact e-mail address.
     *
     * @param keys the identities, at least one
     * @return the options
     * @throws IllegalArgumentException for none
     */
    public static ExportOptions of(String... keys) {
        return of(Identities.copy(keys, "keys"));
    }

    /**
     * An export of the public keys of a listing.
     *
     * @param keys the keys, at least one
     * @return the options
     * @throws IllegalArgumentException for none
     */
    public static ExportOptions of(KeyInfo... keys) {
        return of(Identities.copy(keys, "keys"));
    }

    /**
     * An export of the public keys of the handles.
     *
     * @param keys the keys, at least one
     * @return the options
     * @throws IllegalArgumentException for none
     */
    public static ExportOptions of(GnuPGKey... keys) {
        return of(Identities.copy(keys, "keys"));
    }

    /** @return an export of every public key of the keyring */
    public static ExportOptions all() {
        return new ExportOptions(CallLimits.NONE, null, 0, false);
    }

    /**
     * These options for the secret keys: the engine asks the context's passphrase provider for
     * the passphrase of each protected key.
     *
     * @return the changed options
     */
    public ExportOptions secret() {
        return new ExportOptions(limits, keys, mode | MODE_SECRET, armor);
    }

    /** @return these options with only the newest self-signatures and no third-party signatures */
    public ExportOptions minimal() {
        return new ExportOptions(limits, keys, mode | MODE_MINIMAL, armor);
    }

    /**
     * Writes the key block ASCII-armored into a stream, file or buffer too (the in-memory export
     * always is).
     *
     * @return the changed options
     */
    public ExportOptions armor() {
        return new ExportOptions(limits, keys, mode, true);
    }

    @Override
    ExportOptions with(CallLimits changed) {
        return new ExportOptions(changed, keys, mode, armor);
    }

    /** @return whether secret keys are exported */
    public boolean isSecret() {
        return (mode & MODE_SECRET) != 0;
    }

    /** @return whether the export is minimal */
    public boolean isMinimal() {
        return (mode & MODE_MINIMAL) != 0;
    }

    /** The keys as given, or null for every key. */
    List<Object> keys() {
        return keys;
    }

    int mode() {
        return mode;
    }

    boolean isArmor() {
        return armor;
    }

    @Override
    Object[] ownFields() {
        return new Object[] {"keys", keys == null ? "all" : Identities.describe(keys), "secret",
            isSecret() ? true : null, "minimal", isMinimal() ? true : null, "armor", armor ? true : null};
    }
}
