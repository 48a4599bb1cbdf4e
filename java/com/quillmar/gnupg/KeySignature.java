package com.quillmar.gnupg;

import java.time.Instant;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/**
 * A signature on a user ID (a certification, or a revocation of one), as the keyring lists it.
 * An immutable copy: it stays readable after its key and context are gone; equal when every
 * field is.
 *
 * <pre>{@code
 * for (UserId uid : ctx.getKey("alice@example.org").getUserIds()) {
 *     for (KeySignature s : uid.getSignatures()) {
 *         System.out.println(uid.getText() + " certified by " + s.getKeyId() + " (" + s.getUserId() + ")");
 *     }
 * }
 * }</pre>
 */
public final class KeySignature extends KeyFlags {
    private final String keyId;
    private final String userId;
    private final String name;
    private final String email;
    private final String comment;
    private final Instant created;
    private final Instant expires;
    private final int signatureClass;
    private final int status;
    private final int algorithm;
    private final List<Notation> notations;

    KeySignature(String keyId, String userId, String name, String email, String comment, long created,
            long expires, int signatureClass, int flags, int status, int algorithm, Notation[] notations) {
        super(flags);
        this.keyId = keyId;
        this.userId = userId;
        this.name = name;
        this.email = email;
        this.comment = comment;
        this.created = instant(created);
        this.expires = instant(expires);
        this.signatureClass = signatureClass;
        this.status = status;
        this.algorithm = algorithm;
        this.notations = Collections.unmodifiableList(Arrays.asList(notations.clone()));
    }

    /**
     * @return the notations and policy URL of the certification (gpg's {@code --cert-notation}
     *     and {@code --cert-policy-url}); empty for none. See {@link Notation#isCritical()} on
     *     the criticality of a policy URL.
     */
    public List<Notation> getNotations() {
        return notations;
    }

    /** @return the signer's long key ID */
    public String getKeyId() {
        return keyId;
    }

    /** @return the signer's user ID; empty or null when the signer's key is not in the keyring */
    public String getUserId() {
        return userId;
    }

    /** @return the name part of the signer's user ID; empty or null when unknown */
    public String getName() {
        return name;
    }

    /** @return the e-mail part of the signer's user ID; empty or null when unknown */
    public String getEmail() {
        return email;
    }

    /** @return the comment part of the signer's user ID; empty or null when unknown */
    public String getComment() {
        return comment;
    }

    /** @return when the signature was made; null when unknown */
    public Instant getCreated() {
        return created;
    }

    /** @return when the signature expires (or expired); null when it does not expire */
    public Instant getExpires() {
        return expires;
    }

    /** @return the OpenPGP signature class, e.g. 0x13 for a positive certification, 0x30 for a revocation */
    public int getSignatureClass() {
        return signatureClass;
    }

    /** @return GPGME's number of the signature's public-key algorithm; see {@link Subkey#getAlgorithm()} */
    public int getAlgorithm() {
        return algorithm;
    }

    /** @return whether the signature has expired */
    public boolean isExpired() {
        return has(EXPIRED);
    }

    /** @return whether the signature may be exported (not a local signature) */
    public boolean isExportable() {
        return has(EXPORTABLE);
    }

    /**
     * The outcome of checking the signature, as a GnuPG error code: 0 for a good signature,
     * {@link GnuPGException#BAD_SIGNATURE}, {@link GnuPGException#NO_PUBKEY} when the signer's
     * key is missing, {@link GnuPGException#GENERAL} for another failure.
     *
     * @return the error code
     */
    public int getStatus() {
        return status;
    }

    @Override
    Object[] content() {
        return new Object[] {keyId, userId, name, email, comment, created, expires, signatureClass, flags(), status,
                algorithm, notations};
    }

    @Override
    Object[] keyFields() {
        return new Object[] {"keyId", keyId, "userId", userId, "class", String.format("0x%02x", signatureClass),
                "created", created, "expires", expires, "status", status, "state", state()};
    }
}
