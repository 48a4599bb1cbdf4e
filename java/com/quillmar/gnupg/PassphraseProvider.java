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
 *
 * <p>The library asks {@link #getPassphraseChars}, which by default converts the answer of
 * {@link #getPassphrase}. A provider that keeps passphrases out of {@code String}s overrides it
 * (and implements {@code getPassphrase} for other callers, or lets it throw): the library copies
 * the array it returns, writes the copy to the engine as UTF-8 and wipes it, so the provider
 * may wipe its own array whenever it likes. No passphrase may hold a line feed, carriage return
 * or NUL character: the engine would misread it, so the library refuses such an answer with an
 * {@link IllegalArgumentException}, which ends the operation, and writes nothing.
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
     * Returns the passphrase the engine asks for as characters; what the library asks. The
     * default returns the characters of {@link #getPassphrase}.
     *
     * @param userIdHint as for {@link #getPassphrase}
     * @param passphraseInfo as for {@link #getPassphrase}
     * @return the passphrase, or null to cancel the operation; the library reads a copy and
     *     leaves this array alone
     */
    default char[] getPassphraseChars(String userIdHint, String passphraseInfo) {
        String passphrase = getPassphrase(userIdHint, passphraseInfo);
        return passphrase == null ? null : passphrase.toCharArray();
    }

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

    /**
     * Returns a provider that answers every request with the same passphrase, kept as
     * characters. The provider holds a copy of the array, so the caller may wipe its own.
     *
     * @param passphrase the passphrase
     * @return a provider; its {@link #getPassphrase} throws {@link UnsupportedOperationException},
     *     since the passphrase is kept out of strings
     */
    static PassphraseProvider of(char[] passphrase) {
        char[] kept = Objects.requireNonNull(passphrase, "passphrase").clone();
        return new PassphraseProvider() {
            @Override
            public String getPassphrase(String userIdHint, String passphraseInfo) {
                throw new UnsupportedOperationException("this provider keeps its passphrase out of strings");
            }

            @Override
            public char[] getPassphraseChars(String userIdHint, String passphraseInfo) {
                return kept;
            }
        };
    }
}
