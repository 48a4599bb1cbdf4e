package com.quillmar.gnupg;

import java.util.Locale;
import java.util.Objects;

/**
 * A request for one key by exact identity: a full fingerprint or an e-mail address, read from a
 * string, a listed {@link KeyInfo} or a {@link GnuPGKey} handle. Anything less exact (a key ID,
 * a name, part of a user ID) is refused when the request is made, so that no look-up can pick a
 * key the caller did not mean.
 *
 * <p>A fingerprint is 40 (version 4) or 64 (version 5) hexadecimal digits in either case; spaces
 * between them, as gpg prints fingerprints in groups, and a leading {@code 0x} are ignored. It
 * names the key whose primary key or one of whose subkeys has it.
 *
 * <p>An e-mail address is {@code local@domain} with no white space, optionally in angle
 * brackets. It names the keys with a user ID whose address is exactly this one: the part in
 * angle brackets of {@code "Alice <alice@example.org>"}, or the whole of a user ID that is a
 * bare address. Addresses compare without regard to case (ASCII and Unicode letters alike), as
 * gpg's own address search does: no mail system in use gives two mailboxes that differ in case
 * only to two people.
 */
final class KeyIdentity {
    /** The fingerprint asked for, upper case without spaces; null for an address. */
    private final String fingerprint;
    /** The address asked for, lower case; null for a fingerprint. */
    private final String address;

    private KeyIdentity(String fingerprint, String address) {
        this.fingerprint = fingerprint;
        this.address = address;
    }

    /**
     * Reads a request: a string (fingerprint or address), a {@link KeyInfo} or a {@link GnuPGKey}
     * (both by their primary fingerprint).
     *
     * @throws NullPointerException for null, which names no key
     * @throws IllegalArgumentException for anything that is not an exact identity
     * @throws IllegalStateException for a closed key handle
     */
    static KeyIdentity of(Object request) {
        Objects.requireNonNull(request, "a null identity names no key: give a full fingerprint or an e-mail address");
        if (request instanceof KeyInfo) {
            return ofFingerprint(((KeyInfo) request).getFingerprint());
        }
        if (request instanceof GnuPGKey) {
            return ofFingerprint(((GnuPGKey) request).getFingerprint());
        }
        if (request instanceof String) {
            return parse((String) request);
        }
        throw new IllegalArgumentException("a key is named by a fingerprint or e-mail address (String), a KeyInfo or a "
                + "GnuPGKey, not by a " + request.getClass().getName());
    }

    /** A full fingerprint, as {@link #of} reads it; refuses anything else. */
    static String fingerprint(String request) {
        KeyIdentity id = parse(Objects.requireNonNull(request, "a null fingerprint names no key"));
        if (id.fingerprint == null) {
            throw new IllegalArgumentException("\"" + request + "\" is an e-mail address, not a fingerprint: "
                    + "give the key's full fingerprint");
        }
        return id.fingerprint;
    }

    private static KeyIdentity ofFingerprint(String fingerprint) {
        return new KeyIdentity(fingerprint.toUpperCase(Locale.ROOT), null);
    }

    private static KeyIdentity parse(String request) {
        String text = request.strip();
        if (text.isEmpty()) {
            throw new IllegalArgumentException("an empty identity names no key: give a full fingerprint or an e-mail "
                    + "address");
        }
        String hex = text.replace(" ", "");
        if (hex.startsWith("0x") || hex.startsWith("0X")) {
            hex = hex.substring(2);
        }
        boolean isHex = hex.chars().allMatch(KeyIdentity::isHexDigit);
        if (isHex && (hex.length() == 40 || hex.length() == 64)) {
            return ofFingerprint(hex);
        }
        if (isHex && (hex.length() == 8 || hex.length() == 16)) {
            throw new IllegalArgumentException("\"" + request + "\" is a key ID, not an exact identity: give the "
                    + "key's full fingerprint (40 or 64 hexadecimal digits) or an e-mail address");
        }
        String mail = text.startsWith("<") && text.endsWith(">") ? text.substring(1, text.length() - 1) : text;
        if (isHex || !isAddress(mail)) {
            throw new IllegalArgumentException("\"" + request + "\" is not an exact identity: give a full fingerprint "
                    + "(40 or 64 hexadecimal digits) or an e-mail address; key IDs, names and parts of user IDs are "
                    + "refused");
        }
        return new KeyIdentity(null, mail.toLowerCase(Locale.ROOT));
    }

    /** @return the request for messages: the fingerprint, or the address in angle brackets */
    String describe() {
        return fingerprint != null ? fingerprint : "<" + address + ">";
    }

    /** @return whether this is a fingerprint request */
    boolean isFingerprint() {
        return fingerprint != null;
    }

    /**
     * A gpg search pattern that finds at least every key this identity names: the fingerprint,
     * or the address as a substring (which also finds longer addresses; {@link #names} sorts
     * those out, so that no key rests on how gpg parses user IDs).
     */
    String pattern() {
        return fingerprint != null ? fingerprint : "*" + address;
    }

    /** Whether the key is one this identity names. */
    boolean names(KeyInfo key) {
        if (fingerprint != null) {
            for (Subkey s : key.getSubkeys()) {
                if (fingerprint.equalsIgnoreCase(s.getFingerprint())) {
                    return true;
                }
            }
            return false;
        }
        for (UserId uid : key.getUserIds()) {
            String own = addressOf(uid.getText());
            if (own != null && address.equals(own.toLowerCase(Locale.ROOT))) {
                return true;
            }
        }
        return false;
    }

    /**
     * The address of a user ID: the last part in angle brackets, or the whole user ID when it is
     * a bare address; null when it has none.
     */
    static String addressOf(String userId) {
        if (userId == null) {
            return null;
        }
        int close = userId.lastIndexOf('>');
        int open = close < 0 ? -1 : userId.lastIndexOf('<', close);
        String candidate = open >= 0 ? userId.substring(open + 1, close) : userId.strip();
        return isAddress(candidate) ? candidate : null;
    }

    /** local@domain: one at sign with text on both sides, no white space or angle brackets. */
    private static boolean isAddress(String text) {
        int at = text.indexOf('@');
        if (at <= 0 || at != text.lastIndexOf('@') || at == text.length() - 1) {
            return false;
        }
        return text.codePoints().noneMatch(c -> Character.isWhitespace(c) || Character.isISOControl(c)
                || c == '<' || c == '>');
    }

    private static boolean isHexDigit(int c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
}
