package com.quillmar.gnupg;

import java.lang.ref.Cleaner;
import java.util.function.LongConsumer;

/** The one cleaner thread that frees GPGME objects whose Java owners were forgotten. */
final class Cleaners {
    static final Cleaner CLEANER = Cleaner.create();

    private Cleaners() {
    }

    /**
     * Has {@code free} called with {@code handle} once {@code owner} becomes unreachable, or
     * when the returned cleanable is cleaned, whichever comes first. The action is built here,
     * away from the owner, so that it cannot hold the owner reachable.
     */
    static Cleaner.Cleanable register(Object owner, long handle, LongConsumer free) {
        return CLEANER.register(owner, () -> free.accept(handle));
    }
}
