package com.quillmar.gnupg;

import java.nio.CharBuffer;
import java.time.LocalDate;
import java.util.Objects;

/**
 * What {@link GnuPGContext#generateKey(KeyParameters)} generates, for the common case: a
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
 * nor end with white space, since the engine's parameter format would drop or misread it.
 * {@link #toString()} never shows the passphrase. The passphrase is kept as characters (a copy
 * of the array given to {@link #passphrase(char[])}), never as a {@code String}, and reaches the
 * engine through native memory that the library wipes. For anything else, hand GPGME's parameter
 * text to {@link GnuPGContext#generateKey(String)}.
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
     * Lets both keys expire on the given day.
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
                + ", expires " + expiry + ", "
                + (protectionChosen ? (passphrase != null ? "passphrase set" : "no passphrase") : "protection not chosen")
                + "]";
    }

    /**
     * GPGME's parameter text; holds the passphrase in the clear, so it is never logged, and is
     * made as characters for the caller to wipe.
     */
    char[] toParameterText() {
        if (!protectionChosen) {
            throw new IllegalStateException("choose passphrase(...) or withoutPassphrase() before generating a key");
        }
        StringBuilder text = new StringBuilder("<GnupgKeyParms format=\"internal\">\n");
        if ("rsa".equals(algorithm)) {
            text.append("Key-Type: RSA\nKey-Length: ").append(rsaBits).append('\n')
                    .append("Key-Usage: sign\n")
                    .append("Subkey-Type: RSA\nSubkey-Length: ").append(rsaBits).append('\n');
        } else {
            text.append("Key-Type: EDDSA\nKey-Curve: ed25519\nKey-Usage: sign\n")
                    .append("Subkey-Type: ECDH\nSubkey-Curve: cv25519\n");
        }
        text.append("Subkey-Usage: encrypt\n");
        if (name != null) {
            text.append("Name-Real: ").append(name).append('\n');
        }
        if (email != null) {
            text.append("Name-Email: ").append(email).append('\n');
        }
        if (comment != null) {
            text.append("Name-Comment: ").append(comment).append('\n');
        }
        text.append("Expire-Date: ").append(expiry).append('\n');
        String head = text.append(passphrase != null ? "Passphrase: " : "%no-protection\n").toString();
        String tail = (passphrase != null ? "\n" : "") + "</GnupgKeyParms>\n";
        int secret = passphrase != null ? passphrase.length : 0;
        char[] chars = new char[head.length() + secret + tail.length()];
        head.getChars(0, head.length(), chars, 0);
        if (passphrase != null) {
            System.arraycopy(passphrase, 0, chars, head.length(), secret);
        }
        tail.getChars(0, tail.length(), chars, head.length() + secret);
        return chars;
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
