package com.quillmar.gnupg;

/**
 * A passphrase change through the agent, which checks the old passphrase. For each part of the
 * key the agent asks for the old passphrase when that part has one, then for the new one (a
 * part after the first that had the same passphrase is not asked again), and its requests carry
 * no hint that tells them apart. So a key whose parts have no passphrase asks only for new ones,
 * in the same order in which a protected key asks for the old and the new passphrase.
 */
final class PassphraseChange {
    private PassphraseChange() {
    }

    /**
     * Changes the passphrase of the key; a wrong old passphrase raises
     * {@link GnuPGException#BAD_PASSPHRASE} and leaves the key as it was.
     *
     * @param oldPassphrase the current passphrase, or null for a key without one
     * @param newPassphrase the new passphrase; empty for none
     */
    static void run(long ctx, long key, char[] oldPassphrase, char[] newPassphrase) {
        if (oldPassphrase == null) {
            // Every request is for a new passphrase; on a protected key the first one is the
            // old passphrase's, which the agent then refuses.
            KeyManagerNative.changePassphrase(new ScriptedPassphrases(newPassphrase), ctx, key);
            return;
        }
        // First every part gets the old passphrase, which checks it on the protected parts and
        // protects the parts that had none; then, the key protected alike, old and new.
        KeyManagerNative.changePassphrase(new ScriptedPassphrases(oldPassphrase), ctx, key);
        KeyManagerNative.changePassphrase(new ScriptedPassphrases(oldPassphrase, newPassphrase), ctx, key);
    }
}
