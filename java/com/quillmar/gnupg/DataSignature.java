package com.quillmar.gnupg;

import java.time.Instant;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Locale;
import java.util.Objects;
import java.util.Set;

/**
 * One signature on data, as verification found it: who made it, whether it holds, and how. An
 * immutable copy of GPGME's signature record.
 *
 * <p>{@link #isGood()} follows gpg's own judgement: a signature that matches its data counts as
 * good when gpg accepts it, which includes a key that expired or was revoked after signing
 * (gpg's {@code EXPKEYSIG} and {@code REVKEYSIG}; the summary then holds
 * {@link SignatureSummary#KEY_EXPIRED} or {@link SignatureSummary#KEY_REVOKED}). An expired
 * signature ({@code EXPSIG}), a bad one ({@code BADSIG}) and one that could not be checked
 * ({@code ERRSIG}, e.g. for a missing key) are not good. A {@link SignerPolicy} (and
 * {@link Verification#requireSignedBy(String...)}) asks more of a signature than gpg does: it
 * refuses the revoked key's signature and the expired key's unless the key expired after signing
 * and the policy accepts that.
 *
 * <p>Two are equal when every field is.
 *
 * <pre>{@code
 * Verification v = ctx.verifyDetached(signature, release, VerifyOptions.signedBy(RELEASE_KEY_FINGERPRINT));
 * DataSignature by = v.requireSignedBy(RELEASE_KEY_FINGERPRINT);
 * System.out.println(by.getUserId() + " signed on " + by.getCreated());
 * }</pre>
 */
public final class DataSignature extends Value {
    private final String fingerprint;
    private final String primaryFingerprint;
    private final String userId;
    private final int status;
    private final boolean good;
    private final String statusText;
    private final Set<SignatureSummary> summary;
    private final Validity validity;
    private final int validityReason;
    private final Instant created;
    private final Instant expires;
    private final String publicKeyAlgorithm;
    private final String hashAlgorithm;
    private final boolean wrongKeyUsage;
    private final List<Notation> notations;

    DataSignature(String fingerprint, String primaryFingerprint, String userId, int status, boolean good,
            String statusText, int summary, int validity, int validityReason, long created, long expires,
            String publicKeyAlgorithm, String hashAlgorithm, boolean wrongKeyUsage, Notation[] notations) {
        this.fingerprint = fingerprint;
        this.primaryFingerprint = primaryFingerprint;
        this.userId = userId;
        this.status = status;
        this.good = good;
        this.statusText = statusText;
        this.summary = SignatureSummary.fromBits(summary);
        this.validity = Validity.fromValue(validity);
        this.validityReason = validityReason;
        this.created = instant(created);
        this.expires = instant(expires);
        this.publicKeyAlgorithm = publicKeyAlgorithm;
        this.hashAlgorithm = hashAlgorithm;
        this.wrongKeyUsage = wrongKeyUsage;
        this.notations = Collections.unmodifiableList(Arrays.asList(notations.clone()));
    }

    /**
     * @return the fingerprint of the key (or subkey) that made the signature. When the key is
     *     missing from the keyring, the issuer fingerprint that the signature carries (40 hex
     *     digits, as gpg 2.2 and later make them); only the 16-digit key ID for a signature that
     *     carries no fingerprint, as older software made them
     */
    public String getFingerprint() {
        return fingerprint;
    }

    /** @return the fingerprint of the signing key's primary key, or null when the keyring lacks the key */
    public String getPrimaryKeyFingerprint() {
        return primaryFingerprint;
    }

    /** @return the signing key's primary user ID, or null when the keyring lacks the key */
    public String getUserId() {
        return userId;
    }

    /**
     * @return whether gpg accepts the signature (see the class description)
     */
    public boolean isGood() {
        return good;
    }

    /**
     * @return the status as a {@link GnuPGException} code: 0 for good, else e.g.
     *     {@link GnuPGException#BAD_SIGNATURE}, {@link GnuPGException#NO_PUBKEY},
     *     {@link GnuPGException#SIG_EXPIRED}, {@link GnuPGException#KEY_EXPIRED},
     *     {@link GnuPGException#CERT_REVOKED}
     */
    public int getStatusCode() {
        return status & 0xFFFF;
    }

    /** @return GPGME's description of the status, e.g. {@code "Success"} or {@code "Bad signature"} */
    public String getStatusText() {
        return statusText;
    }

    /** @return GPGME's summary flags */
    public Set<SignatureSummary> getSummary() {
        return summary;
    }

    /** @return how far the keyring holds the signing key valid */
    public Validity getValidity() {
        return validity;
    }

    /** @return the code of why the validity is not higher, 0 when GPGME names none */
    public int getValidityReasonCode() {
        return validityReason & 0xFFFF;
    }

    /** @return when the signature was made, or null when unknown */
    public Instant getCreated() {
        return created;
    }

    /** @return when the signature expires, or null for never */
    public Instant getExpires() {
        return expires;
    }

    /** @return the public-key algorithm, e.g. {@code "EdDSA"} or {@code "RSA"}; null when unknown */
    public String getPublicKeyAlgorithm() {
        return publicKeyAlgorithm;
    }

    /** @return the hash algorithm, e.g. {@code "SHA512"}; null when unknown */
    public String getHashAlgorithm() {
        return hashAlgorithm;
    }

    /** @return whether the key should not have been used for signing */
    public boolean isWrongKeyUsage() {
        return wrongKeyUsage;
    }

    /**
     * @return the notations and policy URLs of the signature in its order; empty for none. They
     *     are covered by the signature, but say only what the signer chose to state.
     */
    public List<Notation> getNotations() {
        return notations;
    }

    /**
     * Returns the value of a named notation.
     *
     * @param name the notation's name, e.g. {@code "release@example.org"}
     * @return its value decoded as UTF-8, or null when the signature has no notation of that name
     */
    public String getNotation(String name) {
        Objects.requireNonNull(name, "name");
        for (Notation n : notations) {
            if (name.equals(n.getName())) {
                return n.getValue();
            }
        }
        return null;
    }

    /** @return the signature's policy URL, or null when it names none */
    public String getPolicyUrl() {
        for (Notation n : notations) {
            if (n.isPolicyUrl()) {
                return n.getValue();
            }
        }
        return null;
    }

    /**
     * Reports whether the signature was made by the key with the fingerprint, given as the
     * primary key's or the signing subkey's (case and spaces do not matter).
     *
     * @param fingerprint a fingerprint
     * @return true when it names the signing key
     */
    public boolean isBy(String fingerprint) {
        String wanted = normalize(fingerprint);
        return !wanted.isEmpty() && (wanted.equals(normalize(this.fingerprint))
                || wanted.equals(normalize(primaryFingerprint)));
    }

    static String normalize(String fingerprint) {
        return fingerprint == null ? "" : fingerprint.replace(" ", "").toUpperCase(Locale.ROOT);
    }

    /**
     * The signature in a sentence, for the reason of a refusal: "good signature by FPR (user ID)",
     * with ": status" after it unless the status is a plain success ("not good signature by FPR:
     * Bad signature", "good signature by FPR (user ID): Key expired").
     */
    String describe() {
        return (isGood() ? "good" : "not good") + " signature by " + fingerprint
                + (userId != null ? " (" + userId + ")" : "") + (getStatusCode() == 0 ? "" : ": " + statusText);
    }

    @Override
    Object[] content() {
        return new Object[] {fingerprint, primaryFingerprint, userId, status, good, statusText, summary, validity,
                validityReason, created, expires, publicKeyAlgorithm, hashAlgorithm, wrongKeyUsage, notations};
    }

    @Override
    Object[] keyFields() {
        return new Object[] {"fingerprint", fingerprint, "userId", userId, "good", good, "status", statusText,
                "created", created};
    }
}
