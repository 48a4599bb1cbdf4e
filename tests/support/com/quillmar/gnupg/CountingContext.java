package com.quillmar.gnupg;

/**
 * A context whose passphrase callback answers with a fixed passphrase and only counts, so that
 * long runs keep no history. Calls made on a thread other than {@code owner} (when set) are
 * counted apart, for the tests that give every thread its own context. Native tests make it
 * without a constructor and set the fields directly.
 */
public class CountingContext extends GnuPGContext {
    public String passphrase;
    public Thread owner;
    public int calls;
    public int foreignCalls;

    @Override
    String passphraseCallback(String hint, String info, int flag) {
        calls++;
        if (owner != null && Thread.currentThread() != owner) {
            foreignCalls++;
        }
        return passphrase;
    }
}
