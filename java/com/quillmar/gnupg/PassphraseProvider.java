package com.quillmar.gnupg;

import java.util.Objects;

/**
 * Answers the engine's requests for a passphrase during an operation on a
 * {@link GnuPGContext}: set one with {@link GnuPGContext#setPassphraseProvider}.
 *
 * <p>The provider runs on the thread of the operation, inside the call that started it, and
 * must not use the context that asks it. An exception it throws ends the operation and reaches
 * the caller of the operation unchanged. The gpg-agent caches passphrases it was given, so a
 * provider is not asked for a key whose passphrase the agent still holds.
 *
 * <pre>{@code
 * ctx.setPassphraseProvider((hint, info) -> askUser("Passphrase for " + hint));
 * }</pre>
 */
@FunctionalInterface
public interface PassphraseProvider {
    /**
     * Returns the passphrase the engine asks for.
     *
     * @param userIdHint GPGME's hint naming the key: the ID of the (sub)key that needs the
     *     passphrase and the key's user ID, such as
     *     {@code "2D727CC768697734 Alfa Test (demo key) <alfa@example.net>"}; null when the
     *     engine gives none
     * @param passphraseInfo GPGME's information on the request (key IDs, algorithm number), or
     *     null
     * @return the passphrase, or null to cancel the operation, which then fails with
     *     {@link GnuPGException#CANCELED}
     */
    String getPassphrase(String userIdHint, String passphraseInfo);

    /**
     * Returns a provider that answers every request with the same passphrase.
     *
     * @param passphrase the passphrase
     * @return a provider
     */
    static PassphraseProvider of(String passphrase) {
        Objects.requireNonNull(passphrase, "passphrase");
        return (hint, info) -> passphrase;
    }
}
