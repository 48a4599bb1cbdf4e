package com.quillmar.gnupg;

import java.nio.charset.StandardCharsets;

/**
 * A notation or policy URL that a signature carries: a name with a value, or the URL of the
 * policy under which the signature was made. An immutable copy of GPGME's record. Notations of
 * one's own are added with {@link SignOptions#notation(String, String)} and
 * {@link SignOptions#policyUrl(String)}. Two are equal when name, value bytes and flags are.
 *
 * <pre>{@code
 * DataSignature by = ctx.verifyDetached(signature, release, VerifyOptions.signedBy(RELEASE_KEY_FINGERPRINT))
 *         .requireSignedBy(RELEASE_KEY_FINGERPRINT);
 * String version = by.getNotation("release@example.org");
 * }</pre>
 */
public final class Notation extends Value {
    private final String name;
    private final byte[] value;
    private final boolean humanReadable;
    private final boolean critical;

    Notation(String name, byte[] value, boolean humanReadable, boolean critical) {
        this.name = name;
        this.value = value;
        this.humanReadable = humanReadable;
        this.critical = critical;
    }

    /** @return whether this is a policy URL rather than a named notation */
    public boolean isPolicyUrl() {
        return name == null;
    }

    /** @return the notation's name, e.g. {@code "release@example.org"}; null for a policy URL */
    public String getName() {
        return name;
    }

    /**
     * @return the value, or the policy URL, decoded as UTF-8 (bytes that are not UTF-8 read as
     *     U+FFFD; see {@link #getValueBytes()} for a value that is not human-readable)
     */
    public String getValue() {
        return new String(value, StandardCharsets.UTF_8);
    }

    /** @return a copy of the value's bytes as the signature holds them */
    public byte[] getValueBytes() {
        return value.clone();
    }

    /** @return whether the signer marked the value as text meant for people */
    public boolean isHumanReadable() {
        return humanReadable;
    }

    /**
     * @return whether the signer marked it critical: a verifier that does not know the notation
     *     must not accept the signature (gpg rejects such a signature as bad unless its
     *     {@code known-notation} option names it). Always false for a policy URL read from a
     *     verified signature: gpg does not report whether a policy URL is critical.
     */
    public boolean isCritical() {
        return critical;
    }

    @Override
    Object[] content() {
        return new Object[] {name, value, humanReadable, critical};
    }

    @Override
    Object[] keyFields() {
        return new Object[] {"name", name, name == null ? "policyUrl" : "value", getValue(), "critical", critical};
    }
}
