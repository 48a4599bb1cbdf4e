package com.quillmar.gnupg;

import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/**
 * What a keyserver search or a look-up by mail address found: the keys, and whether the source
 * cut the answer short. An immutable copy; equal when keys and flag are.
 *
 * <pre>{@code
 * KeySearchResult found = ctx.keyServer().search("alice@example.org");
 * for (KeyInfo key : found.getKeys()) {
 *     System.out.println(key.getFingerprint() + " " + key.getPrimaryUserId().getText());
 * }
 * }</pre>
 */
public final class KeySearchResult extends Value {
    private final List<KeyInfo> keys;
    private final boolean truncated;

    KeySearchResult(KeyInfo[] keys, boolean truncated) {
        this.keys = Collections.unmodifiableList(Arrays.asList(keys));
        this.truncated = truncated;
    }

    /**
     * The keys found. Keys from a keyserver's index carry what the index tells: fingerprint (or
     * key ID), algorithm, size, creation and expiry, the revoked and expired flags, and the user
     * IDs; no signatures, validity or secret parts.
     *
     * @return the keys, in the order of the answer; empty when nothing matched
     */
    public List<KeyInfo> getKeys() {
        return keys;
    }

    /** @return whether the source reported that it left out further matches */
    public boolean isTruncated() {
        return truncated;
    }

    @Override
    Object[] content() {
        return new Object[] {keys, truncated};
    }

    @Override
    Object[] keyFields() {
        return new Object[] {"keys", keys, "truncated", truncated};
    }
}
