package com.quillmar.gnupg;

import java.time.Instant;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import java.util.Set;
import java.util.function.Function;

/**
 * Whose signatures a verification accepts: a good signature by one of the demanded keys (its
 * primary key or a signing subkey) made while the key was valid. Immutable.
 *
 * <pre>{@code
 * SignerPolicy release = SignerPolicy.signedBy(RELEASE_KEY_FINGERPRINT);
 * }</pre>
 *
 * <p>gpg calls a signature good also when its key was revoked ({@code REVKEYSIG}) or has expired
 * ({@code EXPKEYSIG}) since; a caller who pins a key means "signed by this key while it was
 * valid", so by default this policy refuses:
 * <ul>
 * <li>every signature by a revoked key or signing subkey, whenever it was made. gpg knows when
 * and why a key was revoked (a superseded or retired key may have signed honestly before), but
 * GPGME does not pass a primary key's revocation date and reason on, so this policy cannot tell
 * a signature made before the revocation from one made after a compromise, and offers no way to
 * accept either;
 * <li>a signature made at or after the time its key (the primary key or the signing subkey)
 * expired: the key's owner no longer vouched for it, or someone made it with a faked clock;
 * <li>a signature by a key that expired after the signature was made. This one is sound and is
 * accepted when the caller says so with {@link #acceptKeyExpiredSinceSigning()}, as for old
 * releases whose signing key has since expired;
 * <li>a signature whose key the keyring lacks ("no public key"), a bad, expired or uncheckable
 * signature, and one by a subkey not meant for signing.
 * </ul>
 * Expiry is judged by the key as the keyring holds it now, looked up when the policy is applied:
 * a key that had expired and was extended since counts as valid over the whole time.
 *
 * <p>{@link Verification#requireSignedBy(String...)} applies the same policy without a key
 * look-up: it never accepts a signature that gpg reports as {@code REVKEYSIG} or
 * {@code EXPKEYSIG}, since it cannot tell when the key expired. The policy with the look-up is
 * what {@link VerifyOptions#signedBy(String...)} (and the other operations' options) apply.
 */
public final class SignerPolicy extends Value {
    private final List<String> signers;
    private final boolean keyExpiredSinceSigning;

    private SignerPolicy(List<String> signers, boolean keyExpiredSinceSigning) {
        this.signers = signers;
        this.keyExpiredSinceSigning = keyExpiredSinceSigning;
    }

    /**
     * Demands a signature by one of the keys.
     *
     * @param fingerprints full fingerprints (40 or 64 hexadecimal digits, any case, spaces
     *     ignored) of primary keys or signing subkeys; a primary key's stands for its signing
     *     subkeys too
     * @return the policy, with the strict defaults
     * @throws NullPointerException if a fingerprint is null
     * @throws IllegalArgumentException if none is given, or one is a key ID or not a fingerprint
     */
    public static SignerPolicy signedBy(String... fingerprints) {
        Objects.requireNonNull(fingerprints, "fingerprints");
        if (fingerprints.length == 0) {
            throw new IllegalArgumentException("name at least one expected signer");
        }
        List<String> signers = new ArrayList<>();
        for (String f : fingerprints) {
            signers.add(KeyIdentity.fingerprint(f));
        }
        return new SignerPolicy(List.copyOf(signers), false);
    }

    /**
     * Also accepts a signature by a demanded key that has expired since the signature was made
     * (gpg's {@code EXPKEYSIG} with the signature older than the key's expiry). A signature made
     * after the key expired stays refused.
     *
     * @return a policy that accepts it, otherwise the same
     */
    public SignerPolicy acceptKeyExpiredSinceSigning() {
        return new SignerPolicy(signers, true);
    }

    /** @return the demanded fingerprints, upper case without spaces */
    public List<String> getSigners() {
        return signers;
    }

    /** @return whether a signature by a key expired since signing is accepted */
    public boolean acceptsKeyExpiredSinceSigning() {
        return keyExpiredSinceSigning;
    }

    /**
     * Applies the policy inside a running operation, looking the signers' keys up in the keyring
     * of the context whose handle the caller holds.
     *
     * @return the first accepted signature
     * @throws GnuPGException when none is accepted; see {@link #check(Verification, Function)}
     */
    DataSignature check(long context, Verification verification) {
        return check(verification, fingerprint -> KeyLookup.byFingerprint(context, fingerprint));
    }

    /**
     * Applies the policy.
     *
     * @param signerKeys finds the key of a signing (sub)key's fingerprint, null when the keyring
     *     lacks it; null for no look-up, which refuses every signature by a key that has
     *     expired, as gpg's {@code EXPKEYSIG} reports
     * @return the first accepted signature
     * @throws GnuPGException when none is accepted, with the code of the refusal of the first
     *     signature by a demanded key ({@link GnuPGException#CERT_REVOKED},
     *     {@link GnuPGException#KEY_EXPIRED}, {@link GnuPGException#NO_PUBKEY}, its own status),
     *     or {@link GnuPGException#BAD_SIGNATURE} when no demanded key signed; the reason names
     *     every signature found and why a demanded one was refused
     */
    DataSignature check(Verification verification, Function<String, KeyInfo> signerKeys) {
        Refusal first = null;
        List<String> found = new ArrayList<>();
        for (DataSignature s : verification.getSignatures()) {
            if (!demands(s)) {
                found.add(s.describe());
                continue;
            }
            Refusal refusal = refusal(s, signerKeys);
            if (refusal == null) {
                return s;
            }
            found.add(refusal.text);
            first = first == null ? refusal : first;
        }
        String reason = "not signed by " + String.join(" or ", signers) + " while the key was valid; found "
                + (found.isEmpty() ? "no signature" : String.join("; ", found));
        if (first == null) {
            throw GnuPGException.of(ErrorCode.BAD_SIGNATURE, reason);
        }
        throw GnuPGException.of(first.code, first.description, reason);
    }

    private boolean demands(DataSignature s) {
        for (String f : signers) {
            if (s.isBy(f)) {
                return true;
            }
        }
        return false;
    }

    /** Why a signature by a demanded key is refused, or null when it is accepted. */
    private Refusal refusal(DataSignature s, Function<String, KeyInfo> signerKeys) {
        String by = "signature by " + s.getFingerprint() + (s.getUserId() == null ? "" : " (" + s.getUserId() + ")");
        Set<SignatureSummary> summary = s.getSummary();
        if (summary.contains(SignatureSummary.KEY_MISSING) || s.getStatusCode() == GnuPGException.NO_PUBKEY) {
            return new Refusal(ErrorCode.NO_PUBKEY, by + " refused: no public key");
        }
        if (!s.isGood()) {
            return new Refusal(s.getStatusCode(), s.getStatusText(), by + " refused: " + s.getStatusText());
        }
        if (s.isWrongKeyUsage()) {
            return new Refusal(ErrorCode.WRONG_KEY_USAGE,
                    by + " refused: made by a key not meant for signing");
        }
        if (summary.contains(SignatureSummary.KEY_REVOKED) || s.getStatusCode() == GnuPGException.CERT_REVOKED) {
            return new Refusal(ErrorCode.CERT_REVOKED,
                    by + " refused: the key is revoked, and when or why is not known, so no signature of it counts");
        }
        if (summary.contains(SignatureSummary.KEY_EXPIRED) || s.getStatusCode() == GnuPGException.KEY_EXPIRED) {
            return expired(s, by, signerKeys);
        }
        return null;
    }

    private Refusal expired(DataSignature s, String by, Function<String, KeyInfo> signerKeys) {
        if (signerKeys == null) {
            return keyExpired(by + " refused: the key has expired; a SignerPolicy applied by the operation looks up "
                    + "when, and accepts a key expired since signing only when told to");
        }
        KeyInfo key = signerKeys.apply(s.getFingerprint());
        if (key == null) {
            return new Refusal(ErrorCode.NO_PUBKEY, by + " refused: no public key");
        }
        Instant expiry = expiry(key, s.getFingerprint());
        Instant made = s.getCreated();
        if (expiry == null || made == null) {
            return keyExpired(by + " refused: the key has expired, and " + (made == null
                    ? "the signature's time is unknown" : "the keyring does not say when"));
        }
        if (!made.isBefore(expiry)) {
            return keyExpired(by + " made " + made + " refused: made after the key expired on " + expiry);
        }
        if (keyExpiredSinceSigning) {
            return null;
        }
        return keyExpired(by + " made " + made + " refused: the key expired on " + expiry + ", after signing; "
                + "SignerPolicy.acceptKeyExpiredSinceSigning() accepts that deliberately");
    }

    private static Refusal keyExpired(String text) {
        return new Refusal(ErrorCode.KEY_EXPIRED, text);
    }

    /**
     * When the signing key stopped being valid: the earlier expiry of the primary key and the
     * signing subkey; null when neither expires.
     */
    private static Instant expiry(KeyInfo key, String signingFingerprint) {
        Instant earliest = null;
        for (int i = 0; i < key.getSubkeys().size(); i++) {
            Subkey sub = key.getSubkeys().get(i);
            Instant e = sub.getExpires();
            if ((i == 0 || sub.getFingerprint().equalsIgnoreCase(signingFingerprint)) && e != null
                    && (earliest == null || e.isBefore(earliest))) {
                earliest = e;
            }
        }
        return earliest;
    }

    /** Why a signature was refused: the exception's code and description, and the reason's text. */
    private static final class Refusal {
        final int code;
        final String description;
        final String text;

        Refusal(int code, String description, String text) {
            this.code = code;
            this.description = description;
            this.text = text;
        }

        Refusal(ErrorCode code, String text) {
            this(code.getCode(), code.getDescription(), text);
        }
    }

    @Override
    Object[] content() {
        return new Object[] {signers, keyExpiredSinceSigning};
    }

    @Override
    Object[] keyFields() {
        return new Object[] {"signers", signers, "acceptKeyExpiredSinceSigning", keyExpiredSinceSigning};
    }
}
