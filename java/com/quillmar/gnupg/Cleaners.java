package com.quillmar.gnupg;

import java.lang.ref.Cleaner;

/** The one cleaner thread that frees GPGME objects whose Java owners were forgotten. */
final class Cleaners {
    static final Cleaner CLEANER = Cleaner.create();

    private Cleaners() {
    }
}
