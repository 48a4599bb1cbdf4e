package com.quillmar.gnupg;

import java.util.Arrays;
import java.util.List;
import java.util.Objects;

/**
 * What {@link GnuPGContext#listKeys(KeyListing)} lists: every key, or the keys that match any
 * of some patterns, optionally only those with a secret part, optionally with the signatures on
 * their user IDs. Immutable; each option returns a new listing.
 *
 * <p>A pattern is gpg's search: a fingerprint, a key ID, or any part of a user ID, so that
 * {@code "alice@example.org"} also lists {@code "malice@example.org"}. Use it for display; never
 * choose a recipient or signer from it. Name those by exact identity in the options of the
 * operation, or look one up with {@link GnuPGContext#getKey(String)}.
 *
 * <p>Signatures make a listing slow on large keyrings, since gpg checks each one; they are left
 * out unless asked for.
 *
 * <pre>{@code
 * List<KeyInfo> mine = ctx.listKeys(KeyListing.all().secretOnly());
 * List<KeyInfo> shown = ctx.listKeys(KeyListing.matching("example.org").withSignatures()); // for display
 * }</pre>
 */
public final class KeyListing {
    private final String[] patterns;
    private final boolean secretOnly;
    private final boolean signatures;

    private KeyListing(String[] patterns, boolean secretOnly, boolean signatures) {
        this.patterns = patterns;
        this.secretOnly = secretOnly;
        this.signatures = signatures;
    }

    /** @return a listing of every key */
    public static KeyListing all() {
        return new KeyListing(new String[0], false, false);
    }

    /**
     * A listing of the keys that match any of the patterns.
     *
     * @param patterns fingerprints, key IDs, e-mail addresses or parts of user IDs, as gpg
     *     understands them; none for every key
     * @return the listing
     */
    public static KeyListing matching(String... patterns) {
        Objects.requireNonNull(patterns, "patterns");
        String[] copy = patterns.clone();
        for (String p : copy) {
            Objects.requireNonNull(p, "pattern");
        }
        return new KeyListing(copy, false, false);
    }

    /** @return this listing restricted to keys whose secret part the keyring holds */
    public KeyListing secretOnly() {
        return new KeyListing(patterns, true, signatures);
    }

    /** @return this listing with the signatures on each user ID */
    public KeyListing withSignatures() {
        return new KeyListing(patterns, secretOnly, true);
    }

    /** @return the patterns */
    public List<String> getPatterns() {
        return Arrays.asList(patterns.clone());
    }

    /** @return whether only keys with a secret part are listed */
    public boolean isSecretOnly() {
        return secretOnly;
    }

    /** @return whether the signatures on user IDs are listed */
    public boolean hasSignatures() {
        return signatures;
    }

    String[] patternArray() {
        return patterns;
    }
}
