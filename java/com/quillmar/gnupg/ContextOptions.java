package com.quillmar.gnupg;

import java.nio.file.Path;
import java.util.Objects;

/**
 * What a {@link GnuPGContext} is made with: its GnuPG home directory (keyring and agent), the
 * engine program, the passphrase provider, and the defaults of its calls (time limit, output
 * limit, progress listener) that the options of each call may replace.
 *
 * <pre>{@code
 * try (GnuPGContext ctx = new GnuPGContext(ContextOptions.home(Path.of("/srv/app/gnupg"))
 *         .passphraseProvider(PassphraseProvider.of(secret))
 *         .timeLimit(Duration.ofMinutes(10)))) {
 *     KeyInfo alice = ctx.getKey("alice@example.org");
 * }
 * }</pre>
 *
 * <p>A context made with a home uses that home and no other for its whole life: it never reads
 * or writes {@code ~/.gnupg}. Values are immutable: each method returns a changed copy.
 */
public final class ContextOptions extends OperationOptions<ContextOptions> {
    private final Path home;
    private final Path engine;
    private final Protocol protocol;
    private final PassphraseProvider passphraseProvider;

    private ContextOptions(CallLimits limits, Path home, Path engine, Protocol protocol,
            PassphraseProvider passphraseProvider) {
        super(limits);
        this.home = home;
        this.engine = engine;
        this.protocol = protocol;
        this.passphraseProvider = passphraseProvider;
    }

    /**
     * Options for a context on the given home directory, with GPGME's default gpg program.
     *
     * @param home the home directory; it must exist
     * @return the options
     */
    public static ContextOptions home(Path home) {
        return new ContextOptions(CallLimits.NONE, Objects.requireNonNull(home, "home"), null, Protocol.OPENPGP,
                null);
    }

    /**
     * Options for a context on GnuPG's default home directory: {@code $GNUPGHOME}, or else
     * {@code ~/.gnupg}, the user's own keyring.
     *
     * @return the options
     */
    public static ContextOptions defaultHome() {
        return new ContextOptions(CallLimits.NONE, null, null, Protocol.OPENPGP, null);
    }

    /**
     * Uses the given engine program instead of GPGME's default gpg.
     *
     * @param program the engine program, e.g. {@code /usr/bin/gpg}
     * @return the changed options
     */
    public ContextOptions engine(Path program) {
        return new ContextOptions(limits, home, Objects.requireNonNull(program, "program"), protocol,
                passphraseProvider);
    }

    /**
     * Uses another protocol than OpenPGP for the context's engine. The operations of this library
     * are OpenPGP's; another protocol is for its own engine's settings.
     *
     * @param protocol the protocol
     * @return the changed options
     */
    public ContextOptions protocol(Protocol protocol) {
        return new ContextOptions(limits, home, engine, Objects.requireNonNull(protocol, "protocol"),
                passphraseProvider);
    }

    /**
     * Answers the passphrase requests of the context's decryptions and signings; without one,
     * such a request is cancelled.
     *
     * @param provider the provider, or null for none
     * @return the changed options
     */
    public ContextOptions passphraseProvider(PassphraseProvider provider) {
        return new ContextOptions(limits, home, engine, protocol, provider);
    }

    @Override
    ContextOptions with(CallLimits changed) {
        return new ContextOptions(changed, home, engine, protocol, passphraseProvider);
    }

    /** @return the home directory, or null for GnuPG's default */
    public Path getHome() {
        return home;
    }

    /** @return the engine program, or null for GPGME's default */
    public Path getEngine() {
        return engine;
    }

    /** @return the protocol of the context's engine */
    public Protocol getProtocol() {
        return protocol;
    }

    /** @return the passphrase provider, or null for none */
    public PassphraseProvider getPassphraseProvider() {
        return passphraseProvider;
    }

    @Override
    Object[] ownFields() {
        return new Object[] {"home", home, "engine", engine, "protocol", protocol, "passphraseProvider",
            passphraseProvider};
    }
}
