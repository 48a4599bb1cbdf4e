package com.quillmar.gnupg;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * A key of the keyring: its primary key and its first user ID, as GPGME listed them.
 *
 * <p>Keys come from GPGME's own key listing; the public listings of this library return
 * {@link KeyInfo} values instead, which need no closing, and every operation takes either. Each
 * holds one GPGME reference, which {@link #close()}
 * drops; a key that was forgotten drops it after it becomes unreachable. A key does not
 * depend on the context that found it and may outlive it. Deleting a key from the keyring does
 * not close the Java object: it still reads the values it was listed with.
 *
 * <p>The accessors read the first user ID in the keyring's order (name, e-mail address, comment,
 * the whole user ID text) and the primary key (key ID, fingerprint).
 * A key may be read from several threads at once. Closing a key that an operation is using
 * on another thread is safe: the reference is dropped when that operation ends.
 */
public class GnuPGKey extends NativeOwner {
    static {
        NativeLibrary.load();
    }

    /** The object without a key of its own through which the natives are called. */
    static final GnuPGKey PEER = new GnuPGKey(0);

    /** Wraps a key handle and takes over its one reference. */
    GnuPGKey(long handle) {
        super(handle, Sharing.COUNTED, "GnuPGKey", key -> PEER.gpgmeKeyUnref(key));
    }

    /** Looks a key up on a context; the caller holds the context for the call. */
    static GnuPGKey lookUp(long context, String fingerprint) {
        GnuPGKey key = new GnuPGKey(PEER.gpgmeGetKey(context, fingerprint));
        key.track();
        return key;
    }

    /** The listed keys without the null elements of keys the listing could not make, each tracked. */
    static GnuPGKey[] tracked(GnuPGKey[] listed) {
        List<GnuPGKey> keys = new ArrayList<>();
        if (listed != null) {
            for (GnuPGKey key : listed) {
                if (key != null) {
                    key.track();
                    keys.add(key);
                }
            }
        }
        return keys.toArray(new GnuPGKey[0]);
    }

    /**
     * Returns the name of the first user ID.
     *
     * @return the name; empty when the user ID has none, null for a key without user IDs
     * @throws IllegalStateException if the key is closed
     */
    public String getName() {
        return read(this::gpgmeGetName);
    }

    /**
     * Returns the e-mail address of the first user ID.
     *
     * @return the e-mail address; empty when the user ID has none, null for a key without user IDs
     * @throws IllegalStateException if the key is closed
     */
    public String getEmail() {
        return read(this::gpgmeGetEmail);
    }

    /**
     * Returns the comment of the first user ID.
     *
     * @return the comment; empty when the user ID has none, null for a key without user IDs
     * @throws IllegalStateException if the key is closed
     */
    public String getComment() {
        return read(this::gpgmeGetComment);
    }

    /**
     * Returns the whole text of the first user ID, such as {@code "Alice <alice@example.org>"}.
     *
     * @return the user ID, or null for a key without user IDs
     * @throws IllegalStateException if the key is closed
     */
    public String getUserId() {
        return read(this::gpgmeGetUserID);
    }

    /**
     * Returns the key ID of the primary key: the last 16 hexadecimal digits of its fingerprint.
     *
     * @return the key ID
     * @throws IllegalStateException if the key is closed
     */
    public String getKeyId() {
        return read(this::gpgmeGetKeyID);
    }

    /**
     * Returns the fingerprint of the primary key, in upper-case hexadecimal digits.
     *
     * @return the fingerprint
     * @throws IllegalStateException if the key is closed
     */
    public String getFingerprint() {
        return read(this::gpgmeGetFingerprint);
    }

    /**
     * Returns the key signatures (certifications) on the first user ID, in GPGME's order; a
     * user ID's self-signature is among them. Each signature keeps this key reachable and reads
     * its values from the key, so it can be read as long as the key is not closed.
     *
     * @return an unmodifiable list, empty when the user ID carries no signatures
     * @throws IllegalStateException if the key is closed
     */
    public synchronized List<GnuPGSignature> getSignatures() {
        List<GnuPGSignature> signatures = new ArrayList<>();
        long sig = gpgmeGetSignature(openHandle());
        while (sig != 0) {
            GnuPGSignature signature = new GnuPGSignature(this, sig);
            signatures.add(signature);
            sig = signature.gpgmeGetNextSignature(sig);
        }
        return Collections.unmodifiableList(signatures);
    }

    /**
     * Describes the key by fingerprint and first user ID.
     *
     * @return a short description
     */
    @Override
    public synchronized String toString() {
        if (isClosed()) {
            return "GnuPGKey[closed]";
        }
        return "GnuPGKey[" + gpgmeGetFingerprint(handle) + " " + gpgmeGetUserID(handle) + "]";
    }

    native long gpgmeGetKey(long context, String fingerprint);

    native long gpgmeKeyUnref(long key);

    native String gpgmeGetName(long key);

    native String gpgmeGetEmail(long key);

    native String gpgmeGetKeyID(long key);

    native String gpgmeGetFingerprint(long key);

    native String gpgmeGetComment(long key);

    native String gpgmeGetUserID(long key);

    native long gpgmeGetSignature(long key);
}
