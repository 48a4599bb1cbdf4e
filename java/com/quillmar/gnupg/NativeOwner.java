package com.quillmar.gnupg;

import java.lang.ref.Cleaner;
import java.util.function.LongConsumer;
import java.util.function.LongFunction;

/**
 * The Java owner of one GPGME object: its handle, its release on {@link #close()} or once the
 * owner becomes unreachable, and the operations that use it meanwhile. A close while operations
 * still use the object defers the release to the end of the last of them. The sharing policy
 * says how many operations may use the object at once.
 */
abstract class NativeOwner implements AutoCloseable {
    /** How many operations may use the object at once. */
    enum Sharing {
        /** Any number: a key that several operations read. */
        COUNTED,
        /** One: a buffer, which an operation reads or writes from its start. */
        EXCLUSIVE
    }

    /** The handle; 0 for none or once released. */
    long handle;

    private final Sharing sharing;
    /** What the owner is called in messages, e.g. "GnuPGKey". */
    private final String name;
    /** Releases a handle; never refers to the owner, so that the cleaner can run it. */
    private final LongConsumer release;
    private Cleaner.Cleanable cleanable;
    private int users;
    private boolean closeRequested;

    NativeOwner(long handle, Sharing sharing, String name, LongConsumer release) {
        this.handle = handle;
        this.sharing = sharing;
        this.name = name;
        this.release = release;
    }

    /** Lets the cleaner release the handle once this owner becomes unreachable. */
    final synchronized void track() {
        if (cleanable == null && handle != 0) {
            cleanable = Cleaners.register(this, handle, release);
        }
    }

    /**
     * Reports whether this object was closed.
     *
     * @return true after {@link #close()}
     */
    public synchronized boolean isClosed() {
        return handle == 0 || closeRequested;
    }

    /**
     * Frees the GPGME object (for a key: drops its reference). Closing twice does nothing; while
     * an operation on another thread still uses the object, it is freed when that operation ends.
     */
    @Override
    public synchronized void close() {
        if (isClosed()) {
            return;
        }
        closeRequested = true;
        if (users == 0) {
            free();
        }
    }

    /** The handle of an open owner; called under this owner's lock. */
    final long openHandle() {
        if (isClosed()) {
            throw new IllegalStateException("the " + name + " is closed");
        }
        return handle;
    }

    /** Reads the object under this owner's lock while it is open. */
    final synchronized <T> T read(LongFunction<T> reader) {
        return reader.apply(openHandle());
    }

    /** Takes the object for the length of an operation and returns its handle. */
    final synchronized long acquire() {
        long h = openHandle();
        if (sharing == Sharing.EXCLUSIVE && users > 0) {
            throw new IllegalStateException("the " + name + " is in use by another operation");
        }
        users++;
        return h;
    }

    /** Gives the object back after an operation. */
    final synchronized void release() {
        users--;
        if (users == 0 && closeRequested) {
            free();
        }
    }

    /** Runs a call with the object taken, and gives it back however the call ends. */
    final <T, E extends Exception> T using(HandleCall<T, E> call) throws E {
        long h = acquire();
        try {
            return call.run(h);
        } finally {
            release();
        }
    }

    /** A call on a taken handle. */
    @FunctionalInterface
    interface HandleCall<T, E extends Exception> {
        T run(long handle) throws E;
    }

    private void free() {
        if (cleanable != null) {
            cleanable.clean();
        } else {
            release.accept(handle);
        }
        handle = 0;
    }
}
