package com.quillmar.gnupg;

import java.time.Instant;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Objects;

/**
 * Finds the keys that encryption and signing use by exact identity (see {@link KeyIdentity}),
 * in the keyring of a context whose operation is running: the caller holds the context for the
 * call and passes its handle.
 *
 * <p>Each identity must name exactly one key that is usable for the purpose:
 * <ul>
 * <li>no key named: {@link GnuPGException#NOT_FOUND}, naming what was asked;
 * <li>keys named, none of them usable: {@link GnuPGException#UNUSABLE_PUBKEY} for encryption,
 * {@link GnuPGException#UNUSABLE_SECKEY} (or {@link GnuPGException#NO_SECKEY} when the keyring
 * holds no secret part of any) for signing, naming each key with why it was refused;
 * <li>more than one usable key: {@link ErrorCode#AMBIGUOUS}, naming every candidate
 * by fingerprint and user ID (and the refused ones with their reasons).
 * </ul>
 * A key that is revoked, expired, disabled or invalid, or has no usable subkey for the purpose
 * (for signing: none with its secret part in the keyring) is skipped when the identity names
 * another key that is usable: an address whose owner has replaced an expired key by a new one
 * finds the new one. {@link Purpose#ANY} accepts every key, whatever its state.
 */
final class KeyLookup {
    /** What the key is looked up for. */
    enum Purpose {
        /** A recipient: the key must be able to encrypt. */
        ENCRYPT("encryption"),
        /** A signer: the key must be able to sign, with its secret part in the keyring. */
        SIGN("signing"),
        /** Any use: every key counts, whatever its state. */
        ANY("any use");

        private final String text;

        Purpose(String text) {
            this.text = text;
        }
    }

    /** A call on the handles of looked-up keys. */
    @FunctionalInterface
    interface KeysCall<T, E extends Exception> {
        T run(long[] keys) throws E;
    }

    private KeyLookup() {
    }

    /**
     * Looks up each identity (a fingerprint or e-mail address as a String, a {@link KeyInfo} or a
     * {@link GnuPGKey}) and returns the one usable key it names; see the class description.
     *
     * @param context the handle of a context the caller holds
     * @param identities at least one identity
     * @return the keys in the order of the identities, a key named twice once
     * @throws NullPointerException for a null identity
     * @throws IllegalArgumentException for no identity or one that is not exact, before any look-up
     * @throws GnuPGException when an identity names no key, no usable key or several
     */
    static List<KeyInfo> resolve(long context, Purpose purpose, List<?> identities) {
        Objects.requireNonNull(purpose, "purpose");
        Objects.requireNonNull(identities, "identities");
        if (identities.isEmpty()) {
            throw new IllegalArgumentException("name at least one key");
        }
        List<KeyIdentity> ids = new ArrayList<>();
        for (Object identity : identities) {
            ids.add(KeyIdentity.of(identity));
        }
        Map<String, KeyInfo> keys = new LinkedHashMap<>();
        for (KeyIdentity id : ids) {
            KeyInfo key = resolve(context, purpose, id);
            keys.putIfAbsent(key.getFingerprint(), key);
        }
        return List.copyOf(keys.values());
    }

    /**
     * Looks the identities up as {@link #resolve} does and runs the call on GPGME handles of the
     * keys, which are released when the call ends, however it ends.
     */
    static <T, E extends Exception> T withKeys(long context, Purpose purpose, List<?> identities, KeysCall<T, E> call)
            throws E {
        List<KeyInfo> found = resolve(context, purpose, identities);
        List<GnuPGKey> handles = new ArrayList<>();
        try {
            for (KeyInfo key : found) {
                handles.add(GnuPGKey.lookUp(context, key.getFingerprint()));
            }
            long[] keys = new long[handles.size()];
            for (int i = 0; i < keys.length; i++) {
                keys[i] = handles.get(i).handle;
            }
            return call.run(keys);
        } finally {
            handles.forEach(GnuPGKey::close);
        }
    }

    /**
     * The key that has the fingerprint as its primary key's or a subkey's, whatever its state.
     *
     * @return the key, or null when the keyring does not hold it
     */
    static KeyInfo byFingerprint(long context, String fingerprint) {
        for (KeyInfo key : KeyListNative.list(context, new String[] {fingerprint}, false, false)) {
            for (Subkey s : key.getSubkeys()) {
                if (fingerprint.equalsIgnoreCase(s.getFingerprint())) {
                    return key;
                }
            }
        }
        return null;
    }

    private static KeyInfo resolve(long context, Purpose purpose, KeyIdentity id) {
        List<KeyInfo> usable = new ArrayList<>();
        List<String> refused = new ArrayList<>();
        boolean anySecret = false;
        for (KeyInfo key : KeyListNative.list(context, new String[] {id.pattern()}, false, false)) {
            if (!id.names(key)) {
                continue;
            }
            anySecret |= key.hasSecret();
            String problem = problem(key, purpose);
            if (problem == null) {
                usable.add(key);
            } else {
                refused.add(describe(key) + ": " + problem);
            }
        }
        if (usable.size() == 1) {
            return usable.get(0);
        }
        if (usable.size() > 1) {
            List<String> candidates = new ArrayList<>();
            usable.forEach(key -> candidates.add(describe(key)));
            throw GnuPGException.of(ErrorCode.AMBIGUOUS, id.describe() + " names " + usable.size()
                    + " keys usable for " + purpose.text + ": " + String.join("; ", candidates)
                    + (refused.isEmpty() ? "" : " (refused: " + String.join("; ", refused) + ")")
                    + "; name the one meant by its fingerprint");
        }
        if (refused.isEmpty()) {
            throw GnuPGException.of(ErrorCode.NOT_FOUND, "no key in the keyring "
                    + (id.isFingerprint() ? "has the fingerprint " : "has a user ID with the address ")
                    + id.describe());
        }
        String reason = id.describe() + " names no key usable for " + purpose.text + ": " + String.join("; ", refused);
        if (purpose == Purpose.SIGN) {
            throw anySecret ? GnuPGException.of(ErrorCode.UNUSABLE_SECKEY, reason)
                    : GnuPGException.of(ErrorCode.NO_SECKEY, reason);
        }
        throw GnuPGException.of(ErrorCode.UNUSABLE_PUBKEY, reason);
    }

    /** Why the key cannot serve the purpose, or null when it can. */
    private static String problem(KeyInfo key, Purpose purpose) {
        if (purpose == Purpose.ANY) {
            return null;
        }
        if (key.isRevoked()) {
            return "key revoked";
        }
        if (key.isExpired()) {
            Instant expires = key.getPrimaryKey() == null ? null : key.getPrimaryKey().getExpires();
            return expires == null ? "key expired" : "key expired on " + expires;
        }
        if (key.isDisabled()) {
            return "key disabled";
        }
        if (key.isInvalid()) {
            return "key invalid";
        }
        if (purpose == Purpose.ENCRYPT) {
            return key.canEncrypt() ? null
                    : "no usable encryption subkey (each is revoked or expired, or there is none)";
        }
        if (!key.hasSecret()) {
            return "no secret key in the keyring";
        }
        for (Subkey s : key.getSubkeys()) {
            if (s.canSign() && s.isSecret() && !s.isRevoked() && !s.isExpired() && !s.isDisabled() && !s.isInvalid()) {
                return null;
            }
        }
        return "no usable signing subkey with its secret part in the keyring";
    }

    /** A key for messages: fingerprint and primary user ID. */
    static String describe(KeyInfo key) {
        UserId uid = key.getPrimaryUserId();
        return key.getFingerprint() + (uid == null ? "" : " (" + uid.getText() + ")");
    }
}
