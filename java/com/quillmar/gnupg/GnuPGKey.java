package com.quillmar.gnupg;

import java.lang.ref.Cleaner;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * A key of the keyring: its primary key and its first user ID, as GPGME listed them.
 *
 * <p>Keys come from {@link GnuPGContext#listKeys(String)} and
 * {@link GnuPGContext#getKey(String)}. Each holds one GPGME reference, which {@link #close()}
 * drops; a key that was forgotten drops it after it becomes unreachable. A key does not
 * depend on the context that found it and may outlive it. Deleting a key from the keyring does
 * not close the Java object: it still reads the values it was listed with.
 *
 * <p>The accessors read the first user ID in the keyring's order (name, e-mail address, comment,
 * the whole user ID text) and the primary key (key ID, fingerprint).
 * A key may be read from several threads at once. Closing a key that an operation is using
 * on another thread is safe: the reference is dropped when that operation ends.
 */
public class GnuPGKey implements AutoCloseable {
    static {
        NativeLibrary.load();
    }

    /** Calls the natives on behalf of keys that are already unreachable. */
    private static final GnuPGKey PEER = new GnuPGKey(0);

    /** The key handle; owns one GPGME reference; 0 once closed. */
    long handle;

    private Cleaner.Cleanable cleanable;
    private int users;
    private boolean closeRequested;

    /** Wraps a key handle and takes over its one reference. */
    GnuPGKey(long handle) {
        this.handle = handle;
    }

    /** Looks a key up on a context; the caller holds the context for the call. */
    static GnuPGKey lookUp(long context, String fingerprint) {
        return new GnuPGKey(PEER.gpgmeGetKey(context, fingerprint)).track();
    }

    /** Lets the cleaner drop the reference of this key once it becomes unreachable. */
    synchronized GnuPGKey track() {
        if (cleanable == null && handle != 0) {
            cleanable = Cleaners.CLEANER.register(this, new Unref(handle));
        }
        return this;
    }

    /**
     * Returns the name of the first user ID.
     *
     * @return the name; empty when the user ID has none, null for a key without user IDs
     * @throws IllegalStateException if the key is closed
     */
    public synchronized String getName() {
        return gpgmeGetName(openHandle());
    }

    /**
     * Returns the e-mail address of the first user ID.
     *
     * @return the e-mail address; empty when the user ID has none, null for a key without user IDs
     * @throws IllegalStateException if the key is closed
     */
    public synchronized String getEmail() {
        return gpgmeGetEmail(openHandle());
    }

    /**
     * Returns the comment of the first user ID.
     *
     * @return the comment; empty when the user ID has none, null for a key without user IDs
     * @throws IllegalStateException if the key is closed
     */
    public synchronized String getComment() {
        return gpgmeGetComment(openHandle());
    }

    /**
     * Returns the whole text of the first user ID, such as {@code "Alice <alice@example.org>"}.
     *
     * @return the user ID, or null for a key without user IDs
     * @throws IllegalStateException if the key is closed
     */
    public synchronized String getUserId() {
        return gpgmeGetUserID(openHandle());
    }

    /**
     * Returns the key ID of the primary key: the last 16 hexadecimal digits of its fingerprint.
     *
     * @return the key ID
     * @throws IllegalStateException if the key is closed
     */
    public synchronized String getKeyId() {
        return gpgmeGetKeyID(openHandle());
    }

    /**
     * Returns the fingerprint of the primary key, in upper-case hexadecimal digits.
     *
     * @return the fingerprint
     * @throws IllegalStateException if the key is closed
     */
    public synchronized String getFingerprint() {
        return gpgmeGetFingerprint(openHandle());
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
     * Reports whether the key was closed.
     *
     * @return true after {@link #close()}
     */
    public synchronized boolean isClosed() {
        return handle == 0 || closeRequested;
    }

    /**
     * Drops the key's reference. Closing twice does nothing; while an operation on another
     * thread still uses the key, the reference is dropped when that operation ends.
     */
    @Override
    public synchronized void close() {
        if (handle == 0 || closeRequested) {
            return;
        }
        closeRequested = true;
        if (users == 0) {
            free();
        }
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

    /** The handle of an open key, for reading it under this key's lock. */
    long openHandle() {
        if (handle == 0 || closeRequested) {
            throw new IllegalStateException("the GnuPGKey is closed");
        }
        return handle;
    }

    /** Takes the key for the length of an operation and returns its handle. */
    synchronized long acquire() {
        long h = openHandle();
        users++;
        return h;
    }

    /** Gives the key back after an operation. */
    synchronized void release() {
        users--;
        if (users == 0 && closeRequested) {
            free();
        }
    }

    private void free() {
        if (cleanable != null) {
            cleanable.clean();
        } else {
            gpgmeKeyUnref(handle);
        }
        handle = 0;
    }

    /** Drops a reference; holds nothing of its owner, so that the owner can become unreachable. */
    private static final class Unref implements Runnable {
        private final long handle;

        Unref(long handle) {
            this.handle = handle;
        }

        @Override
        public void run() {
            PEER.gpgmeKeyUnref(handle);
        }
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
