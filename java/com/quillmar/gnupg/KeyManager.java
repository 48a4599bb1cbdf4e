package com.quillmar.gnupg;

import java.time.Instant;
import java.util.Arrays;
import java.util.Collection;
import java.util.List;
import java.util.Objects;
import java.util.Set;
import java.util.function.LongFunction;

/**
 * Key management on the keyring of a {@link GnuPGContext}: creating keys and subkeys, user IDs,
 * expiry, certification of other keys, owner trust, TOFU, revocation, passphrases and deletion.
 * Obtained with {@link GnuPGContext#keys()}; its operations run on the context like the
 * context's own (one at a time, with its time limit and {@link GnuPGContext#cancel()}), print
 * nothing, and raise {@link GnuPGException} for what the engine refuses.
 *
 * <pre>{@code
 * KeyManager keys = ctx.keys();
 * String alice = keys.createKey("Alice <alice@example.org>", "ed25519", null,
 *         EnumSet.of(KeyUsage.SIGN, KeyUsage.CERTIFY), passphrase);
 * keys.createSubkey(alice, "cv25519", null, EnumSet.of(KeyUsage.ENCRYPT));
 * keys.addUserId(alice, "Alice <alice@work.example>");
 * }</pre>
 *
 * <p>A key is named by exact identity: its full fingerprint or an e-mail address that exactly one
 * key of the keyring holds (a {@link KeyInfo} or {@link GnuPGKey} by its
 * {@code getFingerprint()}). Anything less exact is refused with {@link IllegalArgumentException},
 * a name that fits no key or several with {@link GnuPGException} ({@code NOT_FOUND},
 * {@code AMBIGUOUS}) naming them, before anything changes.
 *
 * <p>Operations that use a secret key (everything but creating a key and setting the owner
 * trust) ask the context's {@link PassphraseProvider} for its passphrase, unless the agent still
 * holds it. Read the effects back with {@link GnuPGContext#getKey(String)}. Times are instants;
 * an expiry must lie in the future, and null means none.
 */
public final class KeyManager {
    private final GnuPGContext context;

    KeyManager(GnuPGContext context) {
        this.context = context;
    }

    // GPGME's flags of creation, certification and expiry.
    private static final int CREATE_NOPASSWD = 1 << 7;
    private static final int CREATE_NOEXPIRE = 1 << 13;
    private static final int KEYSIGN_LOCAL = 1 << 7;
    private static final int KEYSIGN_LFSEP = 1 << 8;
    private static final int KEYSIGN_NOEXPIRE = 1 << 9;

    /**
     * Creates a key pair with one user ID.
     *
     * @param userId the user ID, for instance {@code "Alice <alice@example.org>"}
     * @param algorithm the engine's algorithm name: {@code "default"}, {@code "future-default"},
     *     {@code "ed25519"}, {@code "rsa3072"}, {@code "nistp256"}, ...; null for the default
     *     (which comes with an encryption subkey)
     * @param expires when the key expires, or null for never
     * @param usage what the primary key may do; empty for the algorithm's default
     * @param passphrase the passphrase that protects the secret key, or null for none
     * @return the fingerprint of the new key
     * @throws IllegalArgumentException for an empty user ID, a line break in a text, an expiry
     *     that is not in the future, or a passphrase with a line feed, carriage return or NUL
     * @throws GnuPGException if the engine refuses, for instance an unknown algorithm (its
     *     {@link GnuPGException#getEngineReason() reason} names the algorithm) or a user ID
     *     that exists already
     */
    public String createKey(String userId, String algorithm, Instant expires, Set<KeyUsage> usage,
            char[] passphrase) {
        String uid = userIdText(userId);
        String algo = parameter("algorithm", algorithm);
        long seconds = secondsUntil(expires, "the expiry");
        int flags = usageFlags(usage) | (expires == null ? CREATE_NOEXPIRE : 0) | protectionFlag(passphrase);
        return answering(passphrase,
                answers -> call(ctx -> KeyManagerNative.createKey(answers, ctx, uid, algo, seconds, flags)));
    }

    /** GPGME's no-passphrase flag for a null passphrase; a given one is checked. */
    private static int protectionFlag(char[] passphrase) {
        if (passphrase == null) {
            return CREATE_NOPASSWD;
        }
        Passphrases.check(passphrase, "the passphrase");
        if (passphrase.length == 0) {
            throw new IllegalArgumentException("the passphrase is empty: pass null for none");
        }
        return 0;
    }

    /** Runs the call with the passphrase as the only answer, its copy wiped afterwards. */
    private static <T> T answering(char[] passphrase, java.util.function.Function<ScriptedPassphrases, T> call) {
        char[] copy = Passphrases.copy(passphrase);
        try {
            return call.apply(new ScriptedPassphrases(copy));
        } finally {
            Passphrases.wipe(copy);
        }
    }

    /**
     * Adds a subkey to a key whose secret part is in the keyring.
     *
     * <p>The subkey gets the key's protection: for a key with a passphrase the engine asks the
     * context's {@link PassphraseProvider} for it and protects the subkey with it too.
     *
     * @param key the key
     * @param algorithm the engine's algorithm name, for instance {@code "cv25519"} or
     *     {@code "rsa3072"}; null for the default
     * @param expires when the subkey expires, or null for never
     * @param usage what the subkey may do; empty for the algorithm's default
     * @return the fingerprint of the new subkey
     * @throws GnuPGException if the engine refuses, for instance an unknown algorithm
     */
    public String createSubkey(String key, String algorithm, Instant expires, Set<KeyUsage> usage) {
        return createSubkey(key, algorithm, expires, usage, context);
    }

    /**
     * Adds a subkey to a key, stating the key's passphrase, as GPGME's Python binding does: the
     * engine is asked once, in loopback mode, with this passphrase as the only answer, and the
     * subkey is protected with it. Null states that the key has no passphrase; the subkey then
     * has none either, and a key that has one is refused.
     *
     * @param key the key, its secret part in the keyring
     * @param algorithm the engine's algorithm name, or null for the default
     * @param expires when the subkey expires, or null for never
     * @param usage what the subkey may do; empty for the algorithm's default
     * @param passphrase the key's passphrase, or null for a key without one
     * @return the fingerprint of the new subkey
     * @throws IllegalArgumentException for an empty passphrase or one with a line feed, carriage
     *     return or NUL
     * @throws GnuPGException if the engine refuses: {@link GnuPGException#BAD_PASSPHRASE} or
     *     {@link GnuPGException#GENERAL} for a wrong passphrase, or when null was given for a key
     *     with one
     */
    public String createSubkey(String key, String algorithm, Instant expires, Set<KeyUsage> usage,
            char[] passphrase) {
        String algo = parameter("algorithm", algorithm);
        long seconds = secondsUntil(expires, "the expiry");
        int flags = usageFlags(usage) | (expires == null ? CREATE_NOEXPIRE : 0) | protectionFlag(passphrase);
        return answering(passphrase,
                answers -> withKey(key, (ctx, k) -> SubkeyNative.create(answers, ctx, k, algo, seconds, flags)));
    }

    /** Adds a subkey; the answering object gives the key's passphrase if the engine asks. */
    String createSubkey(String key, String algorithm, Instant expires, Set<KeyUsage> usage, Object answers) {
        String algo = parameter("algorithm", algorithm);
        long seconds = secondsUntil(expires, "the expiry");
        int flags = usageFlags(usage) | (expires == null ? CREATE_NOEXPIRE : 0);
        return withKey(key, (ctx, k) -> KeyManagerNative.createSubkey(answers, ctx, k, algo, seconds, flags));
    }

    /**
     * Adds a user ID to a key.
     *
     * @param key a key whose secret part is in the keyring
     * @param userId the new user ID
     * @throws GnuPGException if the engine refuses, for instance for a user ID the key has
     */
    public void addUserId(String key, String userId) {
        userIdOperation(key, KeyManagerNative.ADD_USER_ID, userId);
    }

    /**
     * Revokes a user ID of a key; the key keeps it, marked revoked.
     *
     * @param key a key whose secret part is in the keyring
     * @param userId the user ID, exactly as the key has it
     * @throws IllegalArgumentException if the key has no such user ID
     * @throws GnuPGException if the engine refuses, for instance for the key's last valid user ID
     */
    public void revokeUserId(String key, String userId) {
        userIdOperation(key, KeyManagerNative.REVOKE_USER_ID, userId);
    }

    /**
     * Makes a user ID the key's primary one.
     *
     * @param key a key whose secret part is in the keyring
     * @param userId the user ID, exactly as the key has it
     * @throws IllegalArgumentException if the key has no such user ID
     * @throws GnuPGException if the engine refuses
     */
    public void setPrimaryUserId(String key, String userId) {
        userIdOperation(key, KeyManagerNative.PRIMARY_USER_ID, userId);
    }

    /**
     * Sets or clears the expiry of a key's primary key.
     *
     * @param key a key whose secret part is in the keyring
     * @param expires the new expiry, or null for none
     * @throws IllegalArgumentException for an expiry that is not in the future
     * @throws GnuPGException if the engine refuses
     */
    public void setExpiry(String key, Instant expires) {
        long seconds = secondsUntil(expires, "the expiry");
        withKey(key, (ctx, k) -> {
            KeyManagerNative.setExpiry(context, ctx, k, seconds, null);
            return null;
        });
    }

    /**
     * Sets or clears the expiry of chosen subkeys of a key.
     *
     * @param key a key whose secret part is in the keyring
     * @param expires the new expiry, or null for none
     * @param subkeyFingerprints the fingerprints of the subkeys, at least one
     * @throws IllegalArgumentException for an expiry that is not in the future
     * @throws GnuPGException if the engine refuses, for instance for a fingerprint that is not
     *     one of the key's subkeys
     */
    public void setSubkeyExpiry(String key, Instant expires, String... subkeyFingerprints) {
        long seconds = secondsUntil(expires, "the expiry");
        String subkeys = lines("subkey fingerprint", Arrays.asList(subkeyFingerprints));
        withKey(key, (ctx, k) -> {
            KeyManagerNative.setExpiry(context, ctx, k, seconds, subkeys);
            return null;
        });
    }

    /**
     * Certifies user IDs of another key: signs them with one's own key, stating that they
     * belong to the key's owner. The key then becomes valid in this keyring if the signer's key
     * is trusted. A user ID that the signer has certified before, even with a certification
     * revoked since, is left as it is: the engine makes no second certification and reports no
     * failure.
     *
     * @param key the key to certify
     * @param signer the certifying key (its secret part in the keyring), or null for the
     *     engine's default key
     * @param local true for a certification that never leaves this keyring (not exported)
     * @param expires when the certification expires, or null for never
     * @param userIds the user IDs to certify, exactly as the key has them; none for all
     * @throws IllegalArgumentException for an expiry that is not in the future or a user ID
     *     that the key lacks
     * @throws GnuPGException if the engine refuses
     */
    public void certify(String key, String signer, boolean local, Instant expires, String... userIds) {
        long seconds = secondsUntil(expires, "the certification's expiry");
        String uids = userIds.length == 0 ? null : lines("user ID", Arrays.asList(userIds));
        requireUserIds(key, userIds);
        int flags = (local ? KEYSIGN_LOCAL : 0) | (uids != null ? KEYSIGN_LFSEP : 0)
                | (expires == null ? KEYSIGN_NOEXPIRE : 0);
        withKeys(key, signer, (ctx, k, s) -> KeyManagerNative.certify(context, ctx, k, s, uids, seconds, flags));
    }

    /**
     * Certifies user IDs of another key with several keys of one's own in one operation, each
     * signer making its own certification, as gpg does with one {@code --local-user} per key.
     * The context's own signers are left as they were.
     *
     * @param key the key to certify
     * @param signers the certifying keys (their secret parts in the keyring), at least one
     * @param local true for certifications that never leave this keyring
     * @param expires when the certifications expire, or null for never
     * @param userIds the user IDs to certify, exactly as the key has them; none for all
     * @throws IllegalArgumentException for no signer, an expiry that is not in the future or a
     *     user ID that the key lacks
     * @throws GnuPGException if the engine refuses
     */
    public void certifyWith(String key, List<String> signers, boolean local, Instant expires, String... userIds) {
        Objects.requireNonNull(signers, "signers");
        if (signers.isEmpty()) {
            throw new IllegalArgumentException("a certification needs at least one signer");
        }
        List<Object> by = Identities.copy(signers.toArray(), "signers");
        long seconds = secondsUntil(expires, "the certification's expiry");
        String uids = userIds.length == 0 ? null : lines("user ID", Arrays.asList(userIds));
        requireUserIds(key, userIds);
        int flags = (local ? KEYSIGN_LOCAL : 0) | (uids != null ? KEYSIGN_LFSEP : 0)
                | (expires == null ? KEYSIGN_NOEXPIRE : 0);
        withKey(key, (ctx, k) -> KeyLookup.withKeys(ctx, KeyLookup.Purpose.SIGN, by, handles -> {
            CertificationNative.certify(context, ctx, k, handles, uids, seconds, flags);
            return null;
        }));
    }

    /**
     * Revokes the certifications that a key of one's own made on user IDs of a key. The engine
     * compares the times of certification and revocation to the second: a revocation made in the
     * same second as the certification does not outweigh it.
     *
     * @param key the certified key
     * @param signer the key that certified, its secret part in the keyring
     * @param userIds the user IDs whose certifications to revoke; none for all
     * @throws IllegalArgumentException for a user ID that the key lacks
     * @throws GnuPGException if the engine refuses, for instance when there is no such
     *     certification
     */
    public void revokeCertification(String key, String signer, String... userIds) {
        Objects.requireNonNull(signer, "signer");
        String uids = userIds.length == 0 ? null : lines("user ID", Arrays.asList(userIds));
        requireUserIds(key, userIds);
        withKeys(key, signer, (ctx, k, s) -> KeyManagerNative.revokeCertification(context, ctx, k, s, uids));
    }

    /**
     * Sets the owner trust of a key: how far this keyring trusts its owner to certify other
     * keys. Read it back with {@link KeyInfo#getOwnerTrust()}.
     *
     * @param key the key
     * @param trust {@link Validity#UNKNOWN} or {@link Validity#UNDEFINED} for gpg's "I don't
     *     know" (which GPGME reads back as {@link Validity#UNKNOWN}), {@link Validity#NEVER},
     *     {@link Validity#MARGINAL}, {@link Validity#FULL} or {@link Validity#ULTIMATE}
     * @throws GnuPGException if the engine refuses
     */
    public void setOwnerTrust(String key, Validity trust) {
        Objects.requireNonNull(trust, "trust");
        // The engine's menu: 1 don't know, 2 never, 3 marginal, 4 full, 5 ultimate.
        String value = Integer.toString(Math.max(1, trust.ordinal()));
        edit(key, List.of("trust"), "edit_ownertrust.value", value, "edit_ownertrust.set_ultimate.okay", "y");
    }

    /**
     * Sets the trust-on-first-use policy of a key: of the bindings to all its user IDs, in a home
     * whose trust model is {@code tofu} or {@code tofu+pgp}. Read it back with
     * {@link KeyManager#getTofuInfo(String)}.
     *
     * @param key the key
     * @param policy the policy; not {@link TofuPolicy#NONE}
     * @throws IllegalArgumentException for {@link TofuPolicy#NONE}
     * @throws GnuPGException if the engine refuses, for instance in a home without TOFU
     */
    public void setTofuPolicy(String key, TofuPolicy policy) {
        Objects.requireNonNull(policy, "policy");
        if (policy == TofuPolicy.NONE) {
            throw new IllegalArgumentException("NONE is no policy that can be set");
        }
        withKey(key, (ctx, k) -> {
            TofuNative.setPolicy(ctx, k, policy.ordinal());
            return null;
        });
    }

    /**
     * Creates a key from GPGME's key parameters (several subkeys, a passphrase, a creation date).
     * Most keys are made more simply with {@link #createKey(String, String, Instant, Set, char[])}.
     *
     * @param parameters the parameters
     * @return the generation's result: the fingerprint and which parts were made
     * @throws GnuPGException if the engine refuses the parameters
     */
    public GnuPGGenkeyResult createKey(KeyParameters parameters) {
        return Objects.requireNonNull(parameters, "parameters").create(context);
    }

    /**
     * Creates a key from GPGME's parameter text ({@code <GnupgKeyParms format="internal">} and its
     * lines), given as characters that the library converts in memory it wipes afterwards.
     *
     * @param parameters the parameter text
     * @return the generation's result
     * @throws IllegalArgumentException for a NUL character in the text
     * @throws GnuPGException if the engine refuses the parameters
     */
    public GnuPGGenkeyResult createKey(char[] parameters) {
        return call(Operation.generateKey(context, parameters)::run);
    }

    /**
     * Changes the passphrase of a key whose secret part is in the keyring. The engine is given
     * these two passphrases and asks nothing else; the copies it is given are wiped afterwards.
     *
     * @param key the key
     * @param oldPassphrase the current passphrase, or null for a key without one
     * @param newPassphrase the new passphrase
     * @throws IllegalArgumentException for a passphrase with a line feed, carriage return or NUL
     * @throws GnuPGException if the engine refuses, for instance {@link GnuPGException#BAD_PASSPHRASE}
     */
    public void changePassphrase(String key, char[] oldPassphrase, char[] newPassphrase) {
        call(Operation.changePassphrase(key, oldPassphrase, newPassphrase)::run);
    }

    /**
     * Deletes a key from the keyring.
     *
     * @param key the key
     * @param withSecret true to delete its secret part too; false refuses a key that has one
     * @throws GnuPGException if the engine refuses, for instance {@link GnuPGException#CONFLICT}
     *     for a key with a secret part when {@code withSecret} is false
     */
    public void delete(String key, boolean withSecret) {
        call(Operation.delete(context, key, withSecret)::run);
    }

    /**
     * The trust-on-first-use statistics of a key's user IDs, in a home whose trust model is
     * {@code tofu} or {@code tofu+pgp}.
     *
     * @param key the key
     * @return one entry for each user ID with TOFU data; empty in a home without TOFU
     * @throws GnuPGException if the engine fails
     */
    public List<TofuInfo> getTofuInfo(String key) {
        String fingerprint = context.getKey(key).getFingerprint();
        return call(Operation.tofuInfo(fingerprint)::run);
    }

    /**
     * Revokes a whole key. The key stays in the keyring, marked revoked; export it to tell
     * others.
     *
     * @param key a key whose secret part is in the keyring
     * @param reason why
     * @param description a line that explains it, or null
     * @throws GnuPGException if the engine refuses
     */
    public void revokeKey(String key, RevocationReason reason, String description) {
        revoke(key, List.of("revkey"), reason, description);
    }

    /**
     * Revokes one subkey of a key.
     *
     * @param key a key whose secret part is in the keyring
     * @param subkeyFingerprint the subkey's fingerprint (not the primary key's)
     * @param reason why
     * @param description a line that explains it, or null
     * @throws IllegalArgumentException if the key has no such subkey
     * @throws GnuPGException if the engine refuses
     */
    public void revokeSubkey(String key, String subkeyFingerprint, RevocationReason reason, String description) {
        String fpr = parameter("subkey fingerprint", Objects.requireNonNull(subkeyFingerprint, "subkeyFingerprint"));
        // The dialogue revokes the whole key when its selection finds nothing, so the subkey is
        // checked against the key's listing first.
        KeyInfo info = context.getKey(key);
        boolean found = false;
        List<Subkey> subkeys = info.getSubkeys();
        for (int i = 1; i < subkeys.size(); i++) {
            found |= fpr.equalsIgnoreCase(subkeys.get(i).getFingerprint());
        }
        if (!found) {
            throw new IllegalArgumentException("the key " + info.getFingerprint() + " has no subkey " + fpr);
        }
        revoke(key, List.of("key " + fpr, "revkey"), reason, description);
    }

    private void revoke(String key, List<String> commands, RevocationReason reason, String description) {
        Objects.requireNonNull(reason, "reason");
        String text = description == null ? "" : parameter("description", description);
        edit(key, commands, "keyedit.revoke.subkey.okay", "y", "ask_revocation_reason.code", reason.code(),
                "ask_revocation_reason.text", text, "ask_revocation_reason.text", "",
                "ask_revocation_reason.okay", "y");
    }

    /** Runs a key-edit dialogue; the table holds prompt and reply by turns. */
    private void edit(String key, List<String> commands, String... table) {
        String[] prompts = new String[table.length / 2];
        String[] replies = new String[table.length / 2];
        for (int i = 0; i < prompts.length; i++) {
            prompts[i] = table[2 * i];
            replies[i] = table[2 * i + 1];
        }
        String[] lines = commands.toArray(new String[0]);
        withKey(key, (ctx, k) -> {
            KeyManagerNative.edit(context, ctx, k, lines, prompts, replies);
            return null;
        });
    }

    private void userIdOperation(String key, int operation, String userId) {
        String uid = userIdText(userId);
        if (operation != KeyManagerNative.ADD_USER_ID) {
            requireUserIds(key, uid);
        }
        withKey(key, (ctx, k) -> {
            KeyManagerNative.userIdOperation(context, ctx, k, operation, uid);
            return null;
        });
    }

    /** The engine passes over a user ID that the key lacks without a word: refuse it here. */
    private void requireUserIds(String key, String... userIds) {
        List<UserId> present = context.getKey(key).getUserIds();
        for (String uid : userIds) {
            boolean found = false;
            for (UserId u : present) {
                found |= u.getText().equals(uid);
            }
            if (!found) {
                throw new IllegalArgumentException("the key has no user ID \"" + uid + "\"");
            }
        }
    }

    @FunctionalInterface
    private interface KeyCall<T> {
        T run(long ctx, long key);
    }

    @FunctionalInterface
    private interface TwoKeyCall {
        void run(long ctx, long key, long signer);
    }

    private <T> T call(LongFunction<T> op) {
        return context.callOperation(op);
    }

    /** Runs the call on the handle of the key the identity names, whatever its state. */
    private <T> T withKey(String key, KeyCall<T> op) {
        KeyIdentity.of(key);
        return call(ctx -> KeyLookup.withKeys(ctx, KeyLookup.Purpose.ANY, List.of(key), k -> op.run(ctx, k[0])));
    }

    /** Runs the call on the key and on the signer's key, which must be able to certify; 0 for no signer. */
    private void withKeys(String key, String signer, TwoKeyCall op) {
        if (signer == null) {
            withKey(key, (ctx, k) -> run(op, ctx, k, 0));
            return;
        }
        KeyIdentity.of(signer);
        withKey(key, (ctx, k) -> KeyLookup.withKeys(ctx, KeyLookup.Purpose.SIGN, List.of(signer),
                s -> run(op, ctx, k, s[0])));
    }

    private static Void run(TwoKeyCall op, long ctx, long key, long signer) {
        op.run(ctx, key, signer);
        return null;
    }

    /** Seconds from now until the instant; 0 for null. */
    static long secondsUntil(Instant when, String what) {
        if (when == null) {
            return 0;
        }
        long seconds = when.getEpochSecond() - Instant.now().getEpochSecond();
        if (seconds <= 0) {
            throw new IllegalArgumentException(what + " " + when + " is not in the future");
        }
        return seconds;
    }

    private static int usageFlags(Set<KeyUsage> usage) {
        Objects.requireNonNull(usage, "usage");
        int flags = 0;
        for (KeyUsage u : usage) {
            flags |= u.flag();
        }
        return flags;
    }

    private static String userIdText(String userId) {
        Objects.requireNonNull(userId, "userId");
        if (userId.isBlank()) {
            throw new IllegalArgumentException("the user ID is empty");
        }
        return parameter("user ID", userId);
    }

    /** A one-line parameter: a line break would start the engine's next answer. */
    private static String parameter(String what, String value) {
        if (value != null && (value.indexOf('\n') >= 0 || value.indexOf('\r') >= 0 || value.indexOf('\0') >= 0)) {
            throw new IllegalArgumentException("the " + what + " must not contain line breaks or NUL characters");
        }
        return value;
    }

    private static String lines(String what, Collection<String> values) {
        if (values.isEmpty()) {
            throw new IllegalArgumentException("at least one " + what + " is needed");
        }
        StringBuilder text = new StringBuilder();
        for (String v : values) {
            text.append(text.length() > 0 ? "\n" : "").append(parameter(what, Objects.requireNonNull(v, what)));
        }
        return text.toString();
    }
}
