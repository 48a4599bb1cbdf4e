package com.quillmar.gnupg;

import java.nio.CharBuffer;
import java.time.Duration;
import java.time.Instant;
import java.time.LocalDate;
import java.time.ZoneOffset;
import java.util.EnumSet;
import java.util.Objects;

/**
 * What {@link KeyManager#createKey(KeyParameters)} generates, for the common case: a
 * primary key that signs and certifies, a subkey that encrypts, one user ID, an expiry and a
 * passphrase (or, on request, none).
 *
 * <pre>{@code
 * KeyParameters params = KeyParameters.ed25519("Alice", "alice@example.org")
 *         .expiresAfterDays(365)
 *         .passphrase(secret);
 * }</pre>
 *
 * <p>A value is immutable; each method returns a changed copy. Choosing either
 * {@link #passphrase(String)} or {@link #withoutPassphrase()} is required: generation cannot
 * ask for a passphrase. No text may contain a line break, and a passphrase may neither start
 * nor end with white space, which gpg's parameter files would drop.
 * {@link #toString()} never shows the passphrase. The passphrase is kept as characters (a copy
 * of the array given to {@link #passphrase(char[])}), never as a {@code String}, and reaches the
 * engine through native memory that the library wipes. Generation runs GPGME's creation
 * operations, as {@link KeyManager} does; for anything else, use {@link KeyManager} or hand
 * GPGME's parameter text to {@link KeyManager#createKey(char[])}.
 */
public final class KeyParameters {
    private final String algorithm;
    private final int rsaBits;
    private final String name;
    private final String email;
    private final String comment;
    private final String expiry;
    private final char[] passphrase;
    private final boolean protectionChosen;

    private KeyParameters(String algorithm, int rsaBits, String name, String email, String comment, String expiry,
            char[] passphrase, boolean protectionChosen) {
        this.algorithm = algorithm;
        this.rsaBits = rsaBits;
        this.name = name;
        this.email = email;
        this.comment = comment;
        this.expiry = expiry;
        this.passphrase = passphrase;
        this.protectionChosen = protectionChosen;
    }

    /**
     * An Ed25519 primary key for signing with a Cv25519 subkey for encryption.
     *
     * @param name the real name of the user ID, or null
     * @param email the e-mail address of the user ID, or null (not both null)
     * @return parameters that never expire and have no passphrase chosen yet
     */
    public static KeyParameters ed25519(String name, String email) {
        return new KeyParameters("ed25519", 0, name, email, null, "0", null, false).checkUserId();
    }

    /**
     * An RSA primary key for signing with an RSA subkey for encryption, both of the given size.
     *
     * @param bits the key size, for instance 3072
     * @param name the real name of the user ID, or null
     * @param email the e-mail address of the user ID, or null (not both null)
     * @return parameters that never expire and have no passphrase chosen yet
     */
    public static KeyParameters rsa(int bits, String name, String email) {
        if (bits < 1024 || bits > 4096) {
            throw new IllegalArgumentException("RSA key size must be between 1024 and 4096 bits: " + bits);
        }
        return new KeyParameters("rsa", bits, name, email, null, "0", null, false).checkUserId();
    }

    /**
     * Adds a comment to the user ID.
     *
     * @param comment the comment, or null for none
     * @return the changed parameters
     */
    public KeyParameters comment(String comment) {
        return new KeyParameters(algorithm, rsaBits, name, email, line("comment", comment), expiry, passphrase,
                protectionChosen);
    }

    /**
     * Lets both keys expire the given number of days after their creation.
     *
     * @param days at least 1
     * @return the changed parameters
     */
    public KeyParameters expiresAfterDays(int days) {
        if (days < 1) {
            throw new IllegalArgumentException("days must be at least 1: " + days);
        }
        return withExpiry(days + "d");
    }

    /**
     * Lets both keys expire on the given day (at noon, UTC). A day that has passed when the key
     * is generated is refused then ({@link IllegalArgumentException}).
     *
     * @param date the day of expiry
     * @return the changed parameters
     */
    public KeyParameters expiresOn(LocalDate date) {
        return withExpiry(Objects.requireNonNull(date, "date").toString());
    }

    /**
     * Lets the keys never expire, the default.
     *
     * @return the changed parameters
     */
    public KeyParameters neverExpires() {
        return withExpiry("0");
    }

    /**
     * Protects the secret keys with the given passphrase.
     *
     * @param passphrase the passphrase, not empty
     * @return the changed parameters
     */
    public KeyParameters passphrase(String passphrase) {
        Objects.requireNonNull(passphrase, "passphrase");
        char[] chars = passphrase.toCharArray();
        try {
            return passphrase(chars);
        } finally {
            Passphrases.wipe(chars);
        }
    }

    /**
     * Protects the secret keys with the given passphrase, given as characters. The parameters
     * keep a copy, so the caller may wipe its array afterwards.
     *
     * @param passphrase the passphrase, not empty
     * @return the changed parameters
     */
    public KeyParameters passphrase(char[] passphrase) {
        Objects.requireNonNull(passphrase, "passphrase");
        if (passphrase.length == 0) {
            throw new IllegalArgumentException("the passphrase is empty: use withoutPassphrase() for none");
        }
        if (Character.isWhitespace(passphrase[0]) || Character.isWhitespace(passphrase[passphrase.length - 1])) {
            throw new IllegalArgumentException("a passphrase must not start or end with white space");
        }
        line("passphrase", CharBuffer.wrap(passphrase));
        return new KeyParameters(algorithm, rsaBits, name, email, comment, expiry, passphrase.clone(), true);
    }

    /**
     * Leaves the secret keys without a passphrase: anyone who can read the keyring can use them.
     *
     * @return the changed parameters
     */
    public KeyParameters withoutPassphrase() {
        return new KeyParameters(algorithm, rsaBits, name, email, comment, expiry, null, true);
    }

    /**
     * Describes the parameters without the passphrase.
     *
     * @return algorithm, user ID, expiry and whether a passphrase is set
     */
    @Override
    public String toString() {
        StringBuilder userId = new StringBuilder();
        if (name != null) {
            userId.append(name);
        }
        if (comment != null) {
            userId.append(userId.length() > 0 ? " " : "").append('(').append(comment).append(')');
        }
        if (email != null) {
            userId.append(userId.length() > 0 ? " " : "").append('<').append(email).append('>');
        }
        return "KeyParameters[" + ("rsa".equals(algorithm) ? "rsa" + rsaBits : algorithm) + ", " + userId
                + ", expires " + expiry + ", " + (protectionChosen
                        ? (passphrase != null ? "passphrase set" : "no passphrase") : "protection not chosen")
                + "]";
    }

    /**
     * Generates the key with GPGME's creation operations: the primary key with the user ID,
     * then the encryption subkey, which the engine protects with the primary key's passphrase.
     */
    GnuPGGenkeyResult create(GnuPGContext context) {
        if (!protectionChosen) {
            throw new IllegalStateException("choose passphrase(...) or withoutPassphrase() before generating a key");
        }
        Instant expires = expiryInstant();
        boolean isRsa = "rsa".equals(algorithm);
        KeyManager keys = context.keys();
        String fpr = keys.createKey(userId(), isRsa ? "rsa" + rsaBits : "ed25519", expires,
                EnumSet.of(KeyUsage.SIGN, KeyUsage.CERTIFY), passphrase);
        keys.createSubkey(fpr, isRsa ? "rsa" + rsaBits : "cv25519", expires, EnumSet.of(KeyUsage.ENCRYPT),
                new ScriptedPassphrases(passphrase));
        GnuPGGenkeyResult result = new GnuPGGenkeyResult();
        result._fpr = fpr;
        result._primary = true;
        result._sub = true;
        return result;
    }

    /** The user ID as gpg composes it: name, comment in parentheses, address in angle brackets. */
    private String userId() {
        StringBuilder uid = new StringBuilder();
        if (name != null && !name.isEmpty()) {
            uid.append(name);
        }
        if (comment != null) {
            uid.append(uid.length() > 0 ? " " : "").append('(').append(comment).append(')');
        }
        if (email != null && !email.isEmpty()) {
            uid.append(uid.length() > 0 ? " " : "").append('<').append(email).append('>');
        }
        return uid.toString();
    }

    /** The expiry as an instant, null for none; a day counts from its noon (UTC). */
    private Instant expiryInstant() {
        if (expiry.equals("0")) {
            return null;
        }
        Instant at = expiry.endsWith("d")
                ? Instant.now().plus(Duration.ofDays(Long.parseLong(expiry.substring(0, expiry.length() - 1))))
                : LocalDate.parse(expiry).atTime(12, 0).toInstant(ZoneOffset.UTC);
        if (!at.isAfter(Instant.now())) {
            throw new IllegalArgumentException("the expiry date " + expiry + " is not in the future");
        }
        return at;
    }

    private KeyParameters withExpiry(String value) {
        return new KeyParameters(algorithm, rsaBits, name, email, comment, value, passphrase, protectionChosen);
    }

    private KeyParameters checkUserId() {
        line("name", name);
        line("email", email);
        if ((name == null || name.isBlank()) && (email == null || email.isBlank())) {
            throw new IllegalArgumentException("a key needs a name or an e-mail address");
        }
        return this;
    }

    /** A parameter value: one line, since a line break would start a parameter of its own. */
    private static <T extends CharSequence> T line(String what, T value) {
        for (int i = 0; value != null && i < value.length(); i++) {
            char c = value.charAt(i);
            if (c == '\n' || c == '\r' || c == '\0') {
                throw new IllegalArgumentException("the " + what + " must not contain line breaks or NUL characters");
            }
        }
        return value;
    }
}
