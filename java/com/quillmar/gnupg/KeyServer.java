package com.quillmar.gnupg;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Path;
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
 * <p>A keyserver that cannot be reached raises {@link GnuPGException#NO_KEYSERVER}; make the
 * context with a {@link ContextOptions#timeLimit(java.time.Duration) time limit} to bound a server
 * that accepts the connection and never answers ({@link GnuPGException#TIMEOUT}). The limit does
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

    /**
     * Imports the keys of an armored key block and records where they came from, as
     * {@link KeyInfo#getOrigin()} and {@link KeyInfo#getLastUpdate()} report it later.
     *
     * @param keys the armored key block
     * @param origin where the keys came from; not {@link KeyOrigin#UNKNOWN} or {@link KeyOrigin#OTHER}
     * @param url the place they came from, or null
     * @return what the import did with each key
     * @throws IllegalArgumentException for an origin gpg records no name for, or a URL with a line break
     * @throws GnuPGException as {@link GnuPGContext#importKeys(String)} does
     */
    public ImportResult importWithOrigin(String keys, KeyOrigin origin, String url) {
        return context.runner().text(keys, Operation.importKeys(origin, url));
    }

    /**
     * Imports the keys of a key block and records where they came from. See
     * {@link #importWithOrigin(String, KeyOrigin, String)}.
     *
     * @param keys the key block, armored or binary
     * @param origin where the keys came from
     * @param url the place they came from, or null
     * @return what the import did with each key
     */
    public ImportResult importWithOrigin(byte[] keys, KeyOrigin origin, String url) {
        return context.runner().bytes(keys, Operation.importKeys(origin, url));
    }

    /**
     * Imports the keys that a stream delivers and records where they came from. See
     * {@link #importWithOrigin(String, KeyOrigin, String)}.
     *
     * @param keys the stream of the key block
     * @param origin where the keys came from
     * @param url the place they came from, or null
     * @return what the import did with each key
     * @throws IOException if the stream fails
     */
    public ImportResult importWithOrigin(InputStream keys, KeyOrigin origin, String url) throws IOException {
        return context.runner().stream(keys, Operation.importKeys(origin, url));
    }

    /**
     * Imports the keys of a file and records where they came from. See
     * {@link #importWithOrigin(String, KeyOrigin, String)}.
     *
     * @param keys the file of the key block
     * @param origin where the keys came from
     * @param url the place they came from, or null
     * @return what the import did with each key
     * @throws IOException if the file cannot be read
     */
    public ImportResult importWithOrigin(Path keys, KeyOrigin origin, String url) throws IOException {
        return context.runner().file(keys, Operation.importKeys(origin, url));
    }

    /**
     * Imports the keys of a buffer and records where they came from. See
     * {@link #importWithOrigin(String, KeyOrigin, String)}.
     *
     * @param keys the buffer of the key block
     * @param origin where the keys came from
     * @param url the place they came from, or null
     * @return what the import did with each key
     */
    public ImportResult importWithOrigin(GnuPGData keys, KeyOrigin origin, String url) {
        return context.runner().buffer(keys, Operation.importKeys(origin, url));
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
