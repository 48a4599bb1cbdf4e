package com.quillmar.gnupg;

import java.util.Objects;
import java.util.function.LongFunction;
import java.util.regex.Pattern;

/**
 * Keys from and to the keyserver of a {@link GnuPGContext}'s home, through the user's dirmngr:
 * the keyserver named in the home's {@code dirmngr.conf} (or gpg's {@code keyserver} option).
 * Obtained with {@link GnuPGContext#keyServer()}; its operations run on the context like the
 * context's own (one at a time, with its time limit and {@link GnuPGContext#cancel()}), print
 * nothing, and raise {@link GnuPGException} for what fails, with the engine's account in
 * {@link GnuPGException#getEngineReason()}.
 *
 * <pre>{@code
 * KeyServer server = ctx.keyServer();
 * ImportResult got = server.receive("A0FF4590BB6122EDEF6E3C542D727CC768697734");
 * KeySearchResult found = server.search("alice@example.org");
 * }</pre>
 *
 * <p>A keyserver that cannot be reached raises {@link GnuPGException#NO_KEYSERVER}; set a
 * {@link GnuPGContext#setTimeLimit(java.time.Duration) time limit} to bound a server that
 * accepts the connection and never answers ({@link GnuPGException#TIMEOUT}). The limit does
 * not cover {@link #receive(String...)}, which GPGME runs on its own; dirmngr's timeouts
 * bound it.
 */
public final class KeyServer {
    private static final Pattern KEY_ID = Pattern.compile("(0[xX])?([0-9A-Fa-f]{16}|[0-9A-Fa-f]{32,64})");
    private static final Pattern LINE_BREAK = Pattern.compile("[\\r\\n\\x00]");

    private final GnuPGContext context;

    KeyServer(GnuPGContext context) {
        this.context = context;
    }

    /**
     * Fetches keys by fingerprint from the keyserver and imports them. gpg imports only the keys
     * asked for, whatever else the server sends; the keyring records their origin as
     * {@link KeyOrigin#KEYSERVER} with the time of the fetch as their last update.
     *
     * @param fingerprints the keys' fingerprints (a 16-digit key ID is taken too, but names a key
     *     less surely)
     * @return what the import did
     * @throws IllegalArgumentException for none, or for one that is not a fingerprint or key ID
     * @throws GnuPGException {@link GnuPGException#NOT_FOUND} when the server has none of the
     *     keys, {@link GnuPGException#NO_KEYSERVER} when it cannot be reached
     */
    public ImportResult receive(String... fingerprints) {
        String[] ids = checked(fingerprints, "fingerprint");
        for (String id : ids) {
            if (!KEY_ID.matcher(id).matches()) {
                throw new IllegalArgumentException("not a fingerprint or key ID: " + id);
            }
        }
        return call(ctx -> KeyDiscoveryNative.receive(ctx, ids));
    }

    /**
     * Sends public keys of the keyring to the keyserver.
     *
     * @param keys the keys' fingerprints (or other key specifications gpg takes)
     * @throws IllegalArgumentException for no key
     * @throws GnuPGException {@link GnuPGException#NOT_FOUND} when a key is not in the keyring,
     *     {@link GnuPGException#NO_KEYSERVER} when the server cannot be reached, or the error of a
     *     server that refuses
     */
    public void send(String... keys) {
        String[] patterns = checked(keys, "key");
        call(ctx -> {
            KeyDiscoveryNative.send(ctx, patterns);
            return null;
        });
    }

    /**
     * Searches the keyserver's index. Nothing is imported: receive the keys wanted by
     * fingerprint with {@link #receive(String...)}.
     *
     * @param patterns what to search for: mail addresses, names, key IDs or fingerprints
     * @return the index entries found
     * @throws IllegalArgumentException for no pattern
     * @throws GnuPGException {@link GnuPGException#NO_KEYSERVER} when the server cannot be
     *     reached; a server with no match gives an empty result
     */
    public KeySearchResult search(String... patterns) {
        String[] texts = checked(patterns, "pattern");
        return call(ctx -> KeyDiscoveryNative.search(ctx, texts, false));
    }

    /**
     * Finds the key for a mail address: in the keyring, else by gpg's {@code auto-key-locate}
     * mechanisms (for instance {@code keyserver} or {@code wkd}, as configured in the home's
     * {@code gpg.conf}), importing the key found.
     *
     * @param mailAddress the address, for instance {@code "alice@example.org"}
     * @return the keys found, each as the keyring holds it after the import; empty when no
     *     mechanism found one
     * @throws IllegalArgumentException if the text is no mail address
     * @throws GnuPGException when the look-up itself fails
     */
    public KeySearchResult locate(String mailAddress) {
        Objects.requireNonNull(mailAddress, "mailAddress");
        String address = mailAddress.trim();
        if (address.indexOf('@') <= 0 || address.indexOf('@') == address.length() - 1
                || address.chars().anyMatch(Character::isWhitespace) || LINE_BREAK.matcher(address).find()) {
            throw new IllegalArgumentException("not a mail address: " + mailAddress);
        }
        return call(ctx -> KeyDiscoveryNative.search(ctx, new String[] {address}, true));
    }

    private static String[] checked(String[] values, String what) {
        Objects.requireNonNull(values, what + "s");
        if (values.length == 0) {
            throw new IllegalArgumentException("no " + what + " given");
        }
        String[] copy = values.clone();
        for (String v : copy) {
            Objects.requireNonNull(v, what);
            if (v.isBlank() || LINE_BREAK.matcher(v).find()) {
                throw new IllegalArgumentException("empty " + what + " or one with a line break");
            }
        }
        return copy;
    }

    private <T> T call(LongFunction<T> op) {
        return context.callOperation(op);
    }
}
