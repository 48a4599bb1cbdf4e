package com.quillmar.gnupg;

import java.util.Arrays;
import java.util.List;
import java.util.Objects;

/**
 * What {@link GnuPGContext#exportKeys(ExportOptions)} exports: the keys that match any of some
 * patterns (every key when there are none), their public or their secret parts, in full or
 * minimal. Immutable; each option returns a new value.
 */
public final class ExportOptions {
    // GPGME's GPGME_EXPORT_MODE_* bits.
    static final int MODE_MINIMAL = 4;
    static final int MODE_SECRET = 16;

    private final String[] patterns;
    private final int mode;

    private ExportOptions(String[] patterns, int mode) {
        this.patterns = patterns;
        this.mode = mode;
    }

    /**
     * An export of the public keys that match any of the patterns.
     *
     * @param patterns fingerprints, key IDs, e-mail addresses or parts of user IDs; none for every key
     * @return the options
     */
    public static ExportOptions of(String... patterns) {
        Objects.requireNonNull(patterns, "patterns");
        String[] copy = patterns.clone();
        for (String p : copy) {
            Objects.requireNonNull(p, "pattern");
        }
        return new ExportOptions(copy, 0);
    }

    /**
     * These options for the secret keys: the engine asks the context's passphrase provider for
     * the passphrase of each protected key.
     *
     * @return the options
     */
    public ExportOptions secret() {
        return new ExportOptions(patterns, mode | MODE_SECRET);
    }

    /** @return these options with only the newest self-signatures and no third-party signatures */
    public ExportOptions minimal() {
        return new ExportOptions(patterns, mode | MODE_MINIMAL);
    }

    /** @return the patterns */
    public List<String> getPatterns() {
        return Arrays.asList(patterns.clone());
    }

    /** @return whether secret keys are exported */
    public boolean isSecret() {
        return (mode & MODE_SECRET) != 0;
    }

    /** @return whether the export is minimal */
    public boolean isMinimal() {
        return (mode & MODE_MINIMAL) != 0;
    }

    String[] patternArray() {
        return patterns;
    }

    int mode() {
        return mode;
    }
}
