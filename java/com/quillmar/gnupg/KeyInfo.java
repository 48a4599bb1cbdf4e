package com.quillmar.gnupg;

import java.time.Instant;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/**
 * A key as the keyring knows it: every user ID with its signatures, every subkey, validity,
 * owner trust and flags. An immutable copy read once from GPGME; it holds no GPGME resource and
 * needs no closing. Two are equal when every field is, their user IDs and subkeys included.
 *
 * <pre>{@code
 * KeyInfo alice = ctx.getKey("alice@example.org");
 * System.out.println(alice.getFingerprint() + " " + alice.getValidity() + " " + alice.getPrimaryUserId().getText());
 * ctx.encrypt(text, EncryptOptions.to(alice));
 * }</pre>
 */
public final class KeyInfo extends KeyRecord {
    private final Protocol protocol;
    private final Validity ownerTrust;
    private final String fingerprint;
    private final List<Subkey> subkeys;
    private final List<UserId> userIds;
    private final KeyOrigin origin;
    private final Instant lastUpdate;

    KeyInfo(int protocol, int ownerTrust, int flags, String fingerprint, Subkey[] subkeys, UserId[] userIds,
            int origin, long lastUpdate) {
        super(flags);
        this.protocol = Protocol.fromCode(protocol);
        this.ownerTrust = Validity.fromValue(ownerTrust);
        this.fingerprint = fingerprint;
        this.subkeys = Collections.unmodifiableList(Arrays.asList(subkeys));
        this.userIds = Collections.unmodifiableList(Arrays.asList(userIds));
        this.origin = KeyOrigin.fromCode(origin);
        this.lastUpdate = instant(lastUpdate);
    }

    /** @return the fingerprint of the primary key */
    public String getFingerprint() {
        return fingerprint;
    }

    /** @return the long key ID of the primary key, or null for a key without one */
    public String getKeyId() {
        return subkeys.isEmpty() ? null : subkeys.get(0).getKeyId();
    }

    /** @return the protocol of the key */
    public Protocol getProtocol() {
        return protocol;
    }

    /** @return the trust the keyring's owner puts in this key's owner as a certifier */
    public Validity getOwnerTrust() {
        return ownerTrust;
    }

    /**
     * The validity of the key: the best validity of its user IDs, as gpg computes it for the key.
     * A revoked or expired key may still show the validity it had; see {@link #isRevoked()} and
     * {@link #isExpired()}.
     *
     * @return the validity; {@link Validity#UNKNOWN} for a key without user IDs
     */
    public Validity getValidity() {
        Validity best = Validity.UNKNOWN;
        for (UserId uid : userIds) {
            if (uid.getValidity().compareTo(best) > 0) {
                best = uid.getValidity();
            }
        }
        return best;
    }

    /** @return the primary key first, then the subkeys, in the keyring's order */
    public List<Subkey> getSubkeys() {
        return subkeys;
    }

    /** @return the primary key, or null for a key without one */
    public Subkey getPrimaryKey() {
        return subkeys.isEmpty() ? null : subkeys.get(0);
    }

    /** @return the user IDs, the primary one first */
    public List<UserId> getUserIds() {
        return userIds;
    }

    /** @return the primary user ID, or null for a key without user IDs */
    public UserId getPrimaryUserId() {
        return userIds.isEmpty() ? null : userIds.get(0);
    }

    /** @return where the keyring got the key from */
    public KeyOrigin getOrigin() {
        return origin;
    }

    /**
     * When the key was last refreshed by a look-up of its fingerprint, for instance from a
     * keyserver.
     *
     * @return the time, or null when the keyring does not know it
     */
    public Instant getLastUpdate() {
        return lastUpdate;
    }

    /** @return whether the keyring holds a secret part of the key (of any subkey) */
    public boolean hasSecret() {
        return has(SECRET);
    }

    /** @return whether the key can be used as a recipient; the same as {@link #canEncrypt()} */
    public boolean isUsableForEncryption() {
        return canEncrypt();
    }

    // GPGME falls back on the primary key's own capabilities when gpg names none for the key, as
    // it does for a revoked or expired key.
    @Override
    boolean capable(int capability) {
        return !isRevoked() && !isExpired() && !isDisabled() && !isInvalid() && has(capability);
    }

    @Override
    Object[] content() {
        return new Object[] {protocol, ownerTrust, flags(), fingerprint, subkeys, userIds, origin, lastUpdate};
    }

    @Override
    Object[] keyFields() {
        UserId uid = getPrimaryUserId();
        return new Object[] {"fingerprint", fingerprint, "userId", uid == null ? null : uid.getText(),
                "validity", getValidity(), "state", state()};
    }
}
