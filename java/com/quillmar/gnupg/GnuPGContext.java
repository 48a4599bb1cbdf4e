package com.quillmar.gnupg;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.Path;
import java.lang.ref.Cleaner;
import java.util.List;
import java.util.Objects;

/**
 * A GnuPG session: settings, the keyring of an engine, and the operations that run on them.
 *
 * <pre>{@code
 * try (GnuPGContext ctx = new GnuPGContext()) {
 *     GnuPGKey[] keys = ctx.listKeys("alice@example.org");
 *     String message = ctx.encrypt("Hello, Alice!", keys);
 *     ctx.setPassphraseProvider(PassphraseProvider.of(alicesPassphrase));
 *     String text = ctx.decrypt(message);
 * }
 * }</pre>
 *
 * <h2>Settings</h2>
 * A new context uses GnuPG's default home directory ({@code $GNUPGHOME} or {@code ~/.gnupg})
 * and engine; {@link #setHomeDirectory(String)} and {@link #setEngineInfo} choose others (after
 * one of them was refused, operations raise {@link IllegalStateException} until one succeeds). Armor
 * (ASCII output) and text mode are on. Key listings include the key signatures.
 *
 * <h2 id="forms">Forms of the operations</h2>
 * Each operation comes in five forms, which differ in how they treat text mode and armor and run
 * the same native with the same options and the same judgement of signatures:
 * <table class="striped">
 * <caption>Forms of the operations</caption>
 * <thead><tr><th>Form</th><th>Text mode</th><th>Armor</th><th>Use for</th></tr></thead>
 * <tbody>
 * <tr><td>{@code String}</td><td>as set (on by default)</td><td>always on: the output is text</td>
 * <td>text, encoded as UTF-8</td></tr>
 * <tr><td>{@code byte[]}, streams, {@code Path}</td><td>off for the operation</td><td>as set</td>
 * <td>any bytes, kept byte for byte</td></tr>
 * <tr><td>{@link GnuPGData}</td><td>as set</td><td>as set</td>
 * <td>full control over both settings</td></tr>
 * </tbody>
 * </table>
 * Text mode lets gpg treat data as text and canonicalise its line endings, which must never
 * happen to binary data. The byte[], stream and Path forms therefore switch it off for the length of
 * the call and restore it afterwards, so that their payloads pass byte for byte whatever GPGME
 * does with the setting (GPGME 1.18 hands it to the engine only when signing). A clear-text
 * signature ({@link #sign(String) sign}) is a text format in every form: the signature does not
 * cover white space at the ends of lines, and verification returns the lines without it.
 *
 * <p>The stream forms run in constant memory whatever the size of the payload: the engine reads
 * the input stream and the output stream receives the output while the operation runs, in chunks
 * of 64 KiB. They neither flush nor close the streams. An exception that a stream throws ends the
 * operation and reaches the caller unchanged; output written before a failure stays written. The
 * {@code Path} forms are the same for files, which GPGME reads and writes itself; their output
 * replaces the target file only when the operation succeeded: it is written beside the target
 * under a temporary name and renamed over it. A symbolic link is followed, so that the file it
 * points to is replaced and the link stays. A replaced file keeps its permissions; a new file is
 * made readable and writable by its owner only (0600). A FIFO, device or other file that is not
 * a regular file is written directly as the operation runs (a failure may leave part of the
 * output there). An output that is the input file, by whatever path (a link, {@code ..}, another
 * hard link), raises {@link IllegalArgumentException} before anything runs, since writing it
 * would destroy the input. {@link #setOutputLimit} bounds the
 * output of both, and a {@link ProgressListener} ({@link #setProgressListener}) hears their bytes
 * flow and gpg's progress reports; {@link #scope(CallOptions)} sets either for some calls only.
 *
 * <p>The byte[] forms read the caller's array while the engine runs, without copying it first:
 * the array must not change during the call. Their output comes back in a new array of the exact
 * size.
 *
 * <h2>Passphrases</h2>
 * Decrypting and signing with a protected key ask the {@link PassphraseProvider} set with
 * {@link #setPassphraseProvider}; without one, such a request is cancelled. The gpg-agent
 * of the home directory caches passphrases, so a provider is not asked while the agent still
 * holds the passphrase. Key generation takes its passphrase from the parameters; a passphrase
 * change takes both passphrases as arguments. Passphrases may be given as {@code char[]}
 * everywhere ({@link PassphraseProvider#getPassphraseChars}, {@link KeyParameters#passphrase(char[])},
 * {@link #changePassphrase(GnuPGKey, char[], char[])}): the library copies them into native
 * memory that it wipes after use, so a caller who keeps passphrases out of strings can wipe its
 * own arrays. A passphrase with a line feed, carriage return or NUL character is refused with
 * {@link IllegalArgumentException}, since the engine would misread it. Texts cross to and from
 * GnuPG as UTF-8; a user ID in another encoding reads with U+FFFD replacement characters.
 *
 * <h2>Errors</h2>
 * A failure of GnuPG or GPGME raises a {@link GnuPGException} whose {@link GnuPGException#getCode()
 * code} tells what went wrong; a bad or unknown signature is such a failure too. Arguments that
 * cannot be right raise {@link NullPointerException} or {@link IllegalArgumentException} before
 * anything runs. Null stands for something only where a parameter says so: a key pattern of
 * {@link #listKeys(String) listKeys} and {@link #exportKeys(String) exportKeys} means every key,
 * as the empty pattern does; the settings take null for their defaults; an old passphrase is
 * null for a key without one. Every other null argument raises {@link NullPointerException}.
 * Using a closed context raises {@link IllegalStateException}; only
 * {@link #close()}, {@link #isClosed()} and the passphrase provider's setter and getter still
 * work.
 *
 * <h2>Threads and lifetime</h2>
 * A context runs one operation at a time: calls from several threads wait for each other, so
 * give each thread its own context to work in parallel. A passphrase provider, progress
 * listener or stream must not use the context whose operation calls it (that raises
 * {@link IllegalStateException} naming it). Closing releases the
 * context; a context that was forgotten is released after it becomes unreachable. Keys do not
 * depend on the context that found them.
 */
public class GnuPGContext implements AutoCloseable {
    static {
        NativeLibrary.load();
        gpgmeCheckVersion();
    }

    /** Engine report, written by {@link #gpgmeGetEngineInfo()}. */
    String _version;
    String _filename;
    String _reqversion;
    int _protocol;

    /** The context handle; 0 once closed. Volatile for {@link #cancel()}, which takes no lock. */
    volatile long handle;

    /** The object without a context of its own through which the natives are called. */
    static final GnuPGContext PEER = new GnuPGContext((Void) null);

    /** The signature of an encryption that also signs, when the caller gives no signing options. */
    private static final SignOptions NORMAL_SIGNATURE = SignOptions.of(SignatureMode.NORMAL);

    private final Cleaner.Cleanable cleanable;
    /** Runs this context's calls one at a time; null only in the peer. */
    private final OperationRunner runner;
    private volatile PassphraseProvider passphraseProvider;

    /**
     * The version of gpgmebridge, for example {@code 1.0.0}: of these classes and of the native
     * library they loaded, which are refused at loading when the two differ.
     *
     * @return the version this library was built as
     */
    public static String getLibraryVersion() {
        return NativeVersion.libraryVersion();
    }

    /**
     * Creates a context with armor and text mode on, on GnuPG's default home directory.
     *
     * @throws GnuPGException if GPGME cannot create a context
     */
    public GnuPGContext() {
        handle = gpgmeNew();
        cleanable = Cleaners.register(this, handle, context -> PEER.gpgmeRelease(context));
        runner = new OperationRunner(this);
    }

    private GnuPGContext(Void peer) {
        cleanable = null;
        runner = null;
    }

    // ----------------------------------------------------------------------------------------
    // Settings

    /**
     * Switches ASCII armor on or off for the output of encryption and key export.
     *
     * @param on true for ASCII output, false for binary OpenPGP
     */
    public void setArmor(boolean on) {
        runner.change(ctx -> gpgmeSetArmor(ctx, on ? 1 : 0));
    }

    /**
     * Reports whether ASCII armor is on.
     *
     * @return true when output is ASCII-armored
     */
    public boolean isArmor() {
        return runner.setting(ctx -> gpgmeGetArmor(ctx) != 0);
    }

    /**
     * Switches text mode on or off for the String and {@link GnuPGData} forms of the operations.
     *
     * @param on true to let gpg treat data as text
     */
    public void setTextMode(boolean on) {
        runner.change(ctx -> gpgmeSetTextmode(ctx, on ? 1 : 0));
    }

    /**
     * Reports whether text mode is on.
     *
     * @return true when gpg treats data as text
     */
    public boolean isTextMode() {
        return runner.setting(ctx -> gpgmeGetTextmode(ctx) != 0);
    }

    /**
     * Chooses the engine program and home directory this context uses for a protocol.
     *
     * <p>When the settings are refused, the context runs no operation until a setting succeeds:
     * its operations raise {@link IllegalStateException} instead of working on the default home
     * directory, so that a program which carries on after the refusal cannot touch the user's
     * own keyring by mistake.
     *
     * @param protocol the protocol, normally {@link Protocol#OPENPGP}
     * @param fileName the engine program, or null for GPGME's default
     * @param homeDirectory the engine's home directory (the keyring and agent), or null for the
     *     default
     * @throws GnuPGException if GPGME refuses the settings, for instance for an unknown protocol
     */
    public void setEngineInfo(Protocol protocol, String fileName, String homeDirectory) {
        runner.changeEngine(protocol, fileName, homeDirectory);
    }

    /**
     * Reports the version of the OpenPGP engine that the last {@link #setEngineInfo} or
     * {@link #setHomeDirectory} checked.
     *
     * @return the version, for instance {@code "2.2.40"}; null before either was called
     */
    public String getEngineVersion() {
        return runner.engineVersion();
    }

    /**
     * Ends the operation that is running on this context on another thread; that operation then
     * raises {@link GnuPGException} with {@link GnuPGException#CANCELED}. Takes no lock, so it
     * works while the operation holds the context.
     *
     * <p>The engine is stopped at once, also while the operation's thread is inside the caller's
     * own input or output stream, passphrase provider or progress listener (the library cuts the
     * engine's pipes), and whatever the library itself waits on ends at once. A call into the
     * caller's own code cannot be interrupted: the operation raises when that call returns, and
     * the library makes no further call into it and gives the engine no passphrase. A stream or
     * provider that blocks for ever keeps the call for ever.
     *
     * @return true when an operation was running and was asked to end; false when none ran
     */
    public boolean cancel() {
        return runner.cancel();
    }

    /**
     * Limits how long each later operation on this context may run. An operation that runs
     * longer is ended and raises {@link GnuPGException} with {@link GnuPGException#TIMEOUT}. Key
     * listings and key look-ups are not limited. The limit ends the operation as {@link #cancel()}
     * does: the engine is stopped when the limit passes, and the call raises at once, or, where
     * the operation's thread is inside the caller's own stream, provider or listener at the
     * limit, when that call returns.
     *
     * @param limit the limit, or null or zero for none
     * @throws IllegalArgumentException for a negative limit
     */
    public void setTimeLimit(java.time.Duration limit) {
        runner.setTimeLimit(limit);
    }

    /**
     * Limits the output of each later stream and file form on this context (decryptions,
     * verifications, and every other operation that writes into a stream or file). An operation
     * whose output would pass the limit is stopped there, its engine ends, and it raises
     * {@link OutputLimitException}; what was written before stays written. The forms that return
     * arrays or strings, and buffers, are not limited.
     *
     * @param bytes the limit in bytes, or 0 for none
     * @throws IllegalArgumentException for a negative limit
     */
    public void setOutputLimit(long bytes) {
        runner.setOutputLimit(bytes);
    }

    /**
     * Sets the listener that hears the progress of each later operation on this context: the
     * bytes that the stream and file forms read and write, and gpg's own progress reports (key
     * generation included). Calls inside a {@link #scope(CallOptions) scope} may use another.
     *
     * @param listener the listener, or null for none
     */
    public void setProgressListener(ProgressListener listener) {
        runner.setProgressListener(listener);
    }

    /**
     * The listener set with {@link #setProgressListener}.
     *
     * @return the listener, or null for none
     */
    public ProgressListener getProgressListener() {
        return runner.contextListener();
    }

    /**
     * Opens a scope in which the calls of this thread on this context run with the given options
     * (an output limit, a progress listener) instead of the context's; calls of other threads run
     * as before. Every operation and form reads them, and closing the scope ends them.
     *
     * <pre>{@code
     * try (CallScope call = ctx.scope(CallOptions.defaults().outputLimit(1 << 30).progress(listener))) {
     *     ctx.decrypt(message, plaintext);
     * }
     * }</pre>
     *
     * @param options what the calls inside the scope use
     * @return the scope, to be closed on this thread
     * @throws IllegalStateException if the context is closed
     */
    public CallScope scope(CallOptions options) {
        return runner.openScope(options);
    }

    /**
     * Uses the given GnuPG home directory (keyring and agent) with the default gpg program. When
     * the directory is refused, the context runs no operation until a setting succeeds (see
     * {@link #setEngineInfo}).
     *
     * @param homeDirectory the home directory, or null for the default
     * @throws GnuPGException if GPGME refuses it
     */
    public void setHomeDirectory(String homeDirectory) {
        setEngineInfo(Protocol.OPENPGP, null, homeDirectory);
    }

    /**
     * Reports GPGME's default engine: its version, file name, the version GPGME requires, and
     * its protocol.
     *
     * @return the report; its texts are null when GPGME knows no engine
     */
    public EngineInfo getEngineInfo() {
        return runner.setting(ctx -> engineInfo());
    }

    /**
     * Adds a key to the signers of this context. Signing and encrypting with a signature use
     * all signers; with none, the engine takes its default secret key. The context keeps a
     * reference of its own, so the key may be closed afterwards.
     *
     * @param key a key with a secret part in the keyring
     * @throws GnuPGException if GPGME refuses the key
     */
    public void addSigner(GnuPGKey key) {
        runner.change(Operation.addSigner(this, key));
    }

    /** Removes every signer from this context. */
    public void clearSigners() {
        runner.change(this::gpgmeClearSigners);
    }

    /**
     * Sets the sender of this context's messages, as a mail address. Signing tells gpg the
     * sender, which embeds it in each signature as the signer's user ID. Where the verifier's
     * home lets gpg fetch missing keys ({@code auto-key-retrieve}), gpg 2.2 looks that embedded
     * address up in its Web Key Directory, then asks the keyserver by the issuer's fingerprint.
     * Verification gives this context's sender to gpg as well, but gpg 2.2 uses it only to
     * narrow what TOFU reports, not to find a key.
     * {@link SignOptions#sender(String)} replaces it for some calls.
     *
     * @param mailAddress an address such as {@code "alice@example.org"} or
     *     {@code "Alice <alice@example.org>"}, or null for none
     * @throws GnuPGException with {@link GnuPGException#INV_VALUE} for text that holds no mail address
     */
    public void setSender(String mailAddress) {
        runner.change(ctx -> SignNative.setSender(ctx, mailAddress));
    }

    /**
     * Returns the sender of this context's messages.
     *
     * @return the bare mail address, or null for none
     */
    public String getSender() {
        return runner.setting(SignNative::getSender);
    }

    /**
     * Sets what answers passphrase requests during decryption and signing.
     *
     * @param provider the provider, or null to cancel every request
     */
    public void setPassphraseProvider(PassphraseProvider provider) {
        passphraseProvider = provider;
    }

    /**
     * Returns what answers passphrase requests.
     *
     * @return the provider, or null
     */
    public PassphraseProvider getPassphraseProvider() {
        return passphraseProvider;
    }

    // ----------------------------------------------------------------------------------------
    // Encryption, signing, decryption and verification

    /**
     * Encrypts a text for the given recipients.
     *
     * @param plaintext the text, encoded as UTF-8
     * @param recipients the keys to encrypt to, at least one; used whatever trust the keyring
     *     gives them
     * @return the ASCII-armored message
     * @throws GnuPGException if the engine fails, for instance for a key that cannot encrypt
     */
    public String encrypt(String plaintext, GnuPGKey... recipients) {
        return encrypt(plaintext, EncryptOptions.defaults(), recipients);
    }

    /**
     * Encrypts bytes for the given recipients, byte-exact.
     *
     * @param plaintext the bytes to encrypt
     * @param recipients the keys to encrypt to, at least one
     * @return the message, armored if armor is on
     * @throws GnuPGException if the engine fails
     */
    public byte[] encrypt(byte[] plaintext, GnuPGKey... recipients) {
        return encrypt(plaintext, EncryptOptions.defaults(), recipients);
    }

    /**
     * Encrypts everything the input stream delivers for the given recipients, byte-exact.
     *
     * @param plaintext the stream to read to its end
     * @param message the stream that receives the message, armored if armor is on
     * @param recipients the keys to encrypt to, at least one
     * @throws IOException if a stream fails
     * @throws GnuPGException if the engine fails
     */
    public void encrypt(InputStream plaintext, OutputStream message, GnuPGKey... recipients) throws IOException {
        encrypt(plaintext, message, EncryptOptions.defaults(), recipients);
    }

    /**
     * Encrypts a file for the recipients into a file. See <a href="#forms">the Path forms</a>.
     *
     * @param plaintext the file to encrypt
     * @param message the file that receives the message, replaced on success
     * @param recipients the keys to encrypt to
     * @throws IOException if a file cannot be read or written
     * @throws GnuPGException if the engine fails
     */
    public void encrypt(Path plaintext, Path message, GnuPGKey... recipients) throws IOException {
        encrypt(plaintext, message, EncryptOptions.defaults(), recipients);
    }

    /**
     * Encrypts a buffer for the given recipients with the context's settings as they stand.
     *
     * @param plaintext the buffer to encrypt
     * @param message an empty buffer that receives the message
     * @param recipients the keys to encrypt to, at least one
     * @throws GnuPGException if the engine fails
     */
    public void encrypt(GnuPGData plaintext, GnuPGData message, GnuPGKey... recipients) {
        encrypt(plaintext, message, EncryptOptions.defaults(), recipients);
    }

    /**
     * Encrypts a text with the given options: for recipients that must be valid, hidden
     * recipients, without compression, or with a passphrase (symmetric encryption), which the
     * engine asks the {@link PassphraseProvider} for.
     *
     * @param plaintext the text, encoded as UTF-8
     * @param options how to encrypt
     * @param recipients the keys to encrypt to; none for a message that only a passphrase opens
     *     ({@link EncryptOptions#symmetric()} required then)
     * @return the ASCII-armored message
     * @throws IllegalArgumentException for no recipients without {@link EncryptOptions#symmetric()}
     * @throws GnuPGException if the engine fails: {@link GnuPGException#UNUSABLE_PUBKEY} for a
     *     recipient that is not valid when valid ones are required (its fingerprint in
     *     {@link GnuPGException#getEngineReason()}), {@link GnuPGException#CANCELED} when no
     *     passphrase comes
     */
    public String encrypt(String plaintext, EncryptOptions options, GnuPGKey... recipients) {
        return runner.textOutput(plaintext, Operation.encrypt(this, options, recipients));
    }

    /**
     * Encrypts bytes with the given options, byte-exact. See
     * {@link #encrypt(String, EncryptOptions, GnuPGKey...)}.
     *
     * @param plaintext the bytes to encrypt
     * @param options how to encrypt
     * @param recipients the keys to encrypt to; none with {@link EncryptOptions#symmetric()}
     * @return the message, armored if armor is on
     * @throws GnuPGException if the engine fails
     */
    public byte[] encrypt(byte[] plaintext, EncryptOptions options, GnuPGKey... recipients) {
        return runner.bytes(plaintext, Operation.encrypt(this, options, recipients));
    }

    /**
     * Encrypts everything the input stream delivers with the given options, byte-exact. See
     * {@link #encrypt(String, EncryptOptions, GnuPGKey...)}.
     *
     * @param plaintext the stream to read to its end
     * @param message the stream that receives the message, armored if armor is on
     * @param options how to encrypt
     * @param recipients the keys to encrypt to; none with {@link EncryptOptions#symmetric()}
     * @throws IOException if a stream fails
     * @throws GnuPGException if the engine fails
     */
    public void encrypt(InputStream plaintext, OutputStream message, EncryptOptions options, GnuPGKey... recipients)
            throws IOException {
        runner.streams(plaintext, message, Operation.encrypt(this, options, recipients));
    }

    /**
     * Encrypts a file with the given options into a file (see <a href="#forms">the Path forms</a>).
     * See {@link #encrypt(String, EncryptOptions, GnuPGKey...)}.
     *
     * @param plaintext the file to encrypt
     * @param message the file that receives the message, replaced on success
     * @param options how to encrypt
     * @param recipients the keys to encrypt to; none with {@link EncryptOptions#symmetric()}
     * @throws IOException if a file cannot be read or written
     * @throws GnuPGException if the engine fails
     */
    public void encrypt(Path plaintext, Path message, EncryptOptions options, GnuPGKey... recipients)
            throws IOException {
        runner.files(plaintext, message, Operation.encrypt(this, options, recipients));
    }

    /**
     * Encrypts a buffer with the given options and the context's settings as they stand. See
     * {@link #encrypt(String, EncryptOptions, GnuPGKey...)}.
     *
     * @param plaintext the buffer to encrypt
     * @param message an empty buffer that receives the message
     * @param options how to encrypt
     * @param recipients the keys to encrypt to; none with {@link EncryptOptions#symmetric()}
     * @throws GnuPGException if the engine fails
     */
    public void encrypt(GnuPGData plaintext, GnuPGData message, EncryptOptions options, GnuPGKey... recipients) {
        runner.buffers(plaintext, message, Operation.encrypt(this, options, recipients));
    }

    /**
     * Encrypts a text with the given options and signs it with the signers (or the default
     * key). See {@link #encrypt(String, EncryptOptions, GnuPGKey...)}.
     *
     * @param plaintext the text, encoded as UTF-8
     * @param options how to encrypt
     * @param recipients the keys to encrypt to; none with {@link EncryptOptions#symmetric()}
     * @return the ASCII-armored message
     * @throws GnuPGException if the engine fails
     */
    public String encryptAndSign(String plaintext, EncryptOptions options, GnuPGKey... recipients) {
        return runner.textOutput(plaintext, Operation.encryptAndSign(this, options, NORMAL_SIGNATURE, recipients)
                .outputOnly());
    }

    /**
     * Encrypts and signs bytes with the given options, byte-exact. See
     * {@link #encryptAndSign(String, EncryptOptions, GnuPGKey...)}.
     *
     * @param plaintext the bytes to encrypt
     * @param options how to encrypt
     * @param recipients the keys to encrypt to; none with {@link EncryptOptions#symmetric()}
     * @return the message, armored if armor is on
     * @throws GnuPGException if the engine fails
     */
    public byte[] encryptAndSign(byte[] plaintext, EncryptOptions options, GnuPGKey... recipients) {
        return runner.bytes(plaintext, Operation.encryptAndSign(this, options, NORMAL_SIGNATURE, recipients)
                .outputOnly());
    }

    /**
     * Encrypts and signs everything the input stream delivers with the given options, byte-exact.
     * See {@link #encryptAndSign(String, EncryptOptions, GnuPGKey...)}.
     *
     * @param plaintext the stream to read to its end
     * @param message the stream that receives the message, armored if armor is on
     * @param options how to encrypt
     * @param recipients the keys to encrypt to; none with {@link EncryptOptions#symmetric()}
     * @throws IOException if a stream fails
     * @throws GnuPGException if the engine fails
     */
    public void encryptAndSign(InputStream plaintext, OutputStream message, EncryptOptions options,
            GnuPGKey... recipients) throws IOException {
        encryptAndSignMessage(plaintext, message, options, NORMAL_SIGNATURE, recipients);
    }

    /**
     * Encrypts and signs a file with the given options into a file (see
     * <a href="#forms">the Path forms</a>). See {@link #encryptAndSign(String, EncryptOptions, GnuPGKey...)}.
     *
     * @param plaintext the file to encrypt
     * @param message the file that receives the message, replaced on success
     * @param options how to encrypt
     * @param recipients the keys to encrypt to; none with {@link EncryptOptions#symmetric()}
     * @throws IOException if a file cannot be read or written
     * @throws GnuPGException if the engine fails
     */
    public void encryptAndSign(Path plaintext, Path message, EncryptOptions options, GnuPGKey... recipients)
            throws IOException {
        encryptAndSignMessage(plaintext, message, options, NORMAL_SIGNATURE, recipients);
    }

    /**
     * Encrypts and signs a buffer with the given options and the context's settings as they
     * stand. See {@link #encryptAndSign(String, EncryptOptions, GnuPGKey...)}.
     *
     * @param plaintext the buffer to encrypt
     * @param message an empty buffer that receives the message
     * @param options how to encrypt
     * @param recipients the keys to encrypt to; none with {@link EncryptOptions#symmetric()}
     * @throws GnuPGException if the engine fails
     */
    public void encryptAndSign(GnuPGData plaintext, GnuPGData message, EncryptOptions options,
            GnuPGKey... recipients) {
        encryptAndSignMessage(plaintext, message, options, NORMAL_SIGNATURE, recipients);
    }

    /**
     * Encrypts a text for the given recipients and signs it with the signers (or the default key).
     *
     * @param plaintext the text, encoded as UTF-8
     * @param recipients the keys to encrypt to, at least one
     * @return the ASCII-armored message
     * @throws GnuPGException if the engine fails, for instance for a refused passphrase
     */
    public String encryptAndSign(String plaintext, GnuPGKey... recipients) {
        return encryptAndSign(plaintext, EncryptOptions.defaults(), recipients);
    }

    /**
     * Encrypts and signs bytes, byte-exact.
     *
     * @param plaintext the bytes to encrypt
     * @param recipients the keys to encrypt to, at least one
     * @return the message, armored if armor is on
     * @throws GnuPGException if the engine fails
     */
    public byte[] encryptAndSign(byte[] plaintext, GnuPGKey... recipients) {
        return encryptAndSign(plaintext, EncryptOptions.defaults(), recipients);
    }

    /**
     * Encrypts and signs everything the input stream delivers, byte-exact.
     *
     * @param plaintext the stream to read to its end
     * @param message the stream that receives the message
     * @param recipients the keys to encrypt to, at least one
     * @throws IOException if a stream fails
     * @throws GnuPGException if the engine fails
     */
    public void encryptAndSign(InputStream plaintext, OutputStream message, GnuPGKey... recipients)
            throws IOException {
        encryptAndSign(plaintext, message, EncryptOptions.defaults(), recipients);
    }

    /**
     * Encrypts a file for the recipients and signs it with the signers, into a file. See
     * <a href="#forms">the Path forms</a>.
     *
     * @param plaintext the file to encrypt
     * @param message the file that receives the message, replaced on success
     * @param recipients the keys to encrypt to
     * @throws IOException if a file cannot be read or written
     * @throws GnuPGException if the engine fails
     */
    public void encryptAndSign(Path plaintext, Path message, GnuPGKey... recipients) throws IOException {
        encryptAndSign(plaintext, message, EncryptOptions.defaults(), recipients);
    }

    /**
     * Encrypts and signs a buffer with the context's settings as they stand.
     *
     * @param plaintext the buffer to encrypt
     * @param message an empty buffer that receives the message
     * @param recipients the keys to encrypt to, at least one
     * @throws GnuPGException if the engine fails
     */
    public void encryptAndSign(GnuPGData plaintext, GnuPGData message, GnuPGKey... recipients) {
        encryptAndSign(plaintext, message, EncryptOptions.defaults(), recipients);
    }

    /**
     * Decrypts a message to a text.
     *
     * @param message the encrypted message (armored)
     * @return the decrypted text, decoded as UTF-8
     * @throws GnuPGException if the engine fails, for instance with {@link GnuPGException#NO_SECKEY}
     *     or {@link GnuPGException#BAD_PASSPHRASE}
     */
    public String decrypt(String message) {
        return runner.textOutput(message, Operation.decrypt(this, false).outputOnly());
    }

    /**
     * Decrypts a message, byte-exact.
     *
     * @param message the encrypted message, armored or binary
     * @return the decrypted bytes
     * @throws GnuPGException if the engine fails
     */
    public byte[] decrypt(byte[] message) {
        return runner.bytes(message, Operation.decrypt(this, false).outputOnly());
    }

    /**
     * Decrypts everything the input stream delivers, byte-exact.
     *
     * @param message the stream of the encrypted message
     * @param plaintext the stream that receives the decrypted bytes
     * @throws IOException if a stream fails
     * @throws GnuPGException if the engine fails
     */
    public void decrypt(InputStream message, OutputStream plaintext) throws IOException {
        decryptMessage(message, plaintext);
    }

    /**
     * Decrypts a file into a file. See <a href="#forms">the Path forms</a>.
     *
     * @param message the file of the message
     * @param plaintext the file that receives the plaintext, replaced on success
     * @throws IOException if a file cannot be read or written
     * @throws GnuPGException if the engine fails
     */
    public void decrypt(Path message, Path plaintext) throws IOException {
        decryptMessage(message, plaintext);
    }

    /**
     * Decrypts a buffer with the context's settings as they stand.
     *
     * @param message the buffer of the encrypted message
     * @param plaintext an empty buffer that receives the decrypted bytes
     * @throws GnuPGException if the engine fails
     */
    public void decrypt(GnuPGData message, GnuPGData plaintext) {
        decryptMessage(message, plaintext);
    }

    /**
     * Decrypts a message and verifies its signatures: it succeeds when at least one signature
     * is good, gpg's judgement (see {@link DataSignature#isGood()}). A message without any
     * signature raises {@link GnuPGException#NO_DATA}; use {@link #decrypt(String)} for messages
     * that need none, and {@link #decryptAndVerifyMessage(String)} to learn who signed.
     *
     * @param message the encrypted message (armored)
     * @return the decrypted text
     * @throws GnuPGException if the engine fails, the message is not signed
     *     ({@link GnuPGException#NO_DATA}) or no signature is good, with the first signature's
     *     status, for instance {@link GnuPGException#BAD_SIGNATURE} or
     *     {@link GnuPGException#NO_PUBKEY} for an unknown signer
     */
    public String decryptAndVerify(String message) {
        return runner.textOutput(message, Operation.decrypt(this, true).outputOnly());
    }

    /**
     * Decrypts a message and verifies its signatures, byte-exact.
     *
     * @param message the encrypted message, armored or binary
     * @return the decrypted bytes
     * @throws GnuPGException if the engine fails, the message is not signed or no signature is
     *     good
     */
    public byte[] decryptAndVerify(byte[] message) {
        return runner.bytes(message, Operation.decrypt(this, true).outputOnly());
    }

    /**
     * Decrypts a stream and verifies its signatures, byte-exact.
     *
     * @param message the stream of the encrypted message
     * @param plaintext the stream that receives the decrypted bytes
     * @throws IOException if a stream fails
     * @throws GnuPGException if the engine fails, the message is not signed or no signature is
     *     good
     */
    public void decryptAndVerify(InputStream message, OutputStream plaintext) throws IOException {
        decryptAndVerifyMessage(message, plaintext);
    }

    /**
     * Decrypts a file into a file and verifies its signatures. See <a href="#forms">the Path forms</a>.
     *
     * @param message the file of the message
     * @param plaintext the file that receives the plaintext, replaced on success
     * @throws IOException if a file cannot be read or written
     * @throws GnuPGException if the engine fails, the message is not signed or no signature is
     *     good
     */
    public void decryptAndVerify(Path message, Path plaintext) throws IOException {
        decryptAndVerifyMessage(message, plaintext);
    }

    /**
     * Decrypts a buffer and verifies its signatures with the context's settings as they stand.
     *
     * @param message the buffer of the encrypted message
     * @param plaintext an empty buffer that receives the decrypted bytes
     * @throws GnuPGException if the engine fails, the message is not signed or no signature is
     *     good
     */
    public void decryptAndVerify(GnuPGData message, GnuPGData plaintext) {
        decryptAndVerifyMessage(message, plaintext);
    }

    /**
     * Signs a text with a clear-text signature by the signers (or the default key).
     *
     * @param text the text, encoded as UTF-8
     * @return the text with its clear-text signature
     * @throws GnuPGException if the engine fails, for instance for a refused passphrase
     */
    public String sign(String text) {
        return sign(text, SignatureMode.CLEAR);
    }

    /**
     * Signs bytes with a clear-text signature. The result is text; white space at the ends of
     * lines is not covered by the signature and is dropped on verification.
     *
     * @param text the bytes of a text
     * @return the signed message
     * @throws GnuPGException if the engine fails
     */
    public byte[] sign(byte[] text) {
        return sign(text, SignatureMode.CLEAR);
    }

    /**
     * Signs everything the input stream delivers with a clear-text signature.
     *
     * @param text the stream of a text
     * @param signed the stream that receives the signed message
     * @throws IOException if a stream fails
     * @throws GnuPGException if the engine fails
     */
    public void sign(InputStream text, OutputStream signed) throws IOException {
        sign(text, signed, SignatureMode.CLEAR);
    }

    /**
     * Signs a file into a file. See <a href="#forms">the Path forms</a>.
     *
     * @param text the file to sign
     * @param signed the file that receives the signed message, replaced on success
     * @throws IOException if a file cannot be read or written
     * @throws GnuPGException if the engine fails
     */
    public void sign(Path text, Path signed) throws IOException {
        sign(text, signed, SignatureMode.CLEAR);
    }

    /**
     * Signs a buffer with a clear-text signature, with the context's settings as they stand.
     *
     * @param text the buffer of a text
     * @param signed an empty buffer that receives the signed message
     * @throws GnuPGException if the engine fails
     */
    public void sign(GnuPGData text, GnuPGData signed) {
        sign(text, signed, SignatureMode.CLEAR);
    }

    /**
     * Verifies a signed message and returns the text it signs. It succeeds when at least one
     * signature is good, gpg's judgement (see {@link DataSignature#isGood()}); to learn who
     * signed, use {@link #verifyMessage(String)}.
     *
     * @param signedMessage a clear-signed (or signed) message
     * @return the signed text
     * @throws GnuPGException if no signature is good, with the first one's status
     *     ({@link GnuPGException#BAD_SIGNATURE}, {@link GnuPGException#NO_PUBKEY} for an unknown
     *     signer), or with
     *     {@link GnuPGException#NO_DATA} for input in which the engine finds no signature (an
     *     unsigned, encrypted or damaged message)
     */
    public String verify(String signedMessage) {
        return runner.textOutput(signedMessage, Operation.verify(this).outputOnly());
    }

    /**
     * Verifies a signed message and returns the bytes it signs.
     *
     * @param signedMessage a clear-signed (or signed) message
     * @return the signed bytes
     * @throws GnuPGException if no signature is good or there is none
     */
    public byte[] verify(byte[] signedMessage) {
        return runner.bytes(signedMessage, Operation.verify(this).outputOnly());
    }

    /**
     * Verifies a signed message from a stream.
     *
     * @param signedMessage the stream of a clear-signed (or signed) message
     * @param text the stream that receives the signed text
     * @throws IOException if a stream fails
     * @throws GnuPGException if no signature is good or there is none
     */
    public void verify(InputStream signedMessage, OutputStream text) throws IOException {
        verifyMessage(signedMessage, text);
    }

    /**
     * Verifies a signed file and writes the text it signs into a file. See <a href="#forms">the Path forms</a>.
     *
     * @param signedMessage the file of the signed message
     * @param text the file that receives the signed text, replaced on success
     * @throws IOException if a file cannot be read or written
     * @throws GnuPGException if the engine fails
     */
    public void verify(Path signedMessage, Path text) throws IOException {
        verifyMessage(signedMessage, text);
    }

    /**
     * Verifies a signed message in a buffer with the context's settings as they stand.
     *
     * @param signedMessage the buffer of a clear-signed (or signed) message
     * @param text an empty buffer that receives the signed text
     * @throws GnuPGException if no signature is good or there is none
     */
    public void verify(GnuPGData signedMessage, GnuPGData text) {
        verifyMessage(signedMessage, text);
    }

    // ----------------------------------------------------------------------------------------
    // Signatures in every mode, and results of verification and decryption

    /**
     * Signs a text in the given mode with the given keys, or with the context's signers (or the
     * default key) when none are given. The signature is ASCII-armored.
     *
     * @param text the text, encoded as UTF-8
     * @param mode clear-text, detached or normal
     * @param signers keys with a secret part to sign with for this call; none for the context's
     * @return the signed message, or the detached signature
     * @throws GnuPGException if the engine fails; a refused signer is named in
     *     {@link GnuPGException#getEngineReason()}
     */
    public String sign(String text, SignatureMode mode, GnuPGKey... signers) {
        return runner.textOutput(text, Operation.sign(this, SignOptions.of(mode), signers).outputOnly());
    }

    /**
     * Signs bytes in the given mode, byte-exact; the output is armored if armor is on (a
     * clear-text signature always is). See {@link #sign(String, SignatureMode, GnuPGKey...)}.
     *
     * @param data the bytes to sign
     * @param mode clear-text, detached or normal
     * @param signers keys to sign with for this call; none for the context's signers
     * @return the signed message, or the detached signature
     * @throws GnuPGException if the engine fails
     */
    public byte[] sign(byte[] data, SignatureMode mode, GnuPGKey... signers) {
        return runner.bytes(data, Operation.sign(this, SignOptions.of(mode), signers).outputOnly());
    }

    /**
     * Signs everything the input stream delivers in the given mode, byte-exact. See
     * {@link #sign(byte[], SignatureMode, GnuPGKey...)}.
     *
     * @param data the stream to read to its end
     * @param signature the stream that receives the signed message or the detached signature
     * @param mode clear-text, detached or normal
     * @param signers keys to sign with for this call; none for the context's signers
     * @throws IOException if a stream fails
     * @throws GnuPGException if the engine fails
     */
    public void sign(InputStream data, OutputStream signature, SignatureMode mode, GnuPGKey... signers)
            throws IOException {
        signMessage(data, signature, SignOptions.of(mode), signers);
    }

    /**
     * Signs a file in the given mode into a file.
     * See <a href="#forms">the Path forms</a>. See
     * {@link #sign(byte[], SignatureMode, GnuPGKey...)}.
     *
     * @param data the file to sign
     * @param signature the file that receives the signed message or the detached signature,
     *     replaced on success
     * @param mode clear-text, detached or normal
     * @param signers keys to sign with for this call; none for the context's signers
     * @throws IOException if a file cannot be read or written
     * @throws GnuPGException if the engine fails
     */
    public void sign(Path data, Path signature, SignatureMode mode, GnuPGKey... signers) throws IOException {
        signMessage(data, signature, SignOptions.of(mode), signers);
    }

    /**
     * Signs a buffer in the given mode with the context's settings as they stand.
     *
     * @param data the buffer to sign
     * @param signature an empty buffer that receives the signed message or the detached signature
     * @param mode clear-text, detached or normal
     * @param signers keys to sign with for this call; none for the context's signers
     * @throws GnuPGException if the engine fails
     */
    public void sign(GnuPGData data, GnuPGData signature, SignatureMode mode, GnuPGKey... signers) {
        signMessage(data, signature, SignOptions.of(mode), signers);
    }

    /**
     * Signs a text with the given options (mode, notations, policy URL, sender) by the given keys,
     * or by the context's signers (or the default key) when none are given, and reports each
     * signature made. The output is ASCII-armored.
     *
     * <pre>{@code
     * Signing made = ctx.signMessage(text, SignOptions.of(SignatureMode.CLEAR)
     *         .notation("ticket@example.org", "T-1234").policyUrl(POLICY_URL));
     * String signed = made.getText();
     * }</pre>
     *
     * @param text the text, encoded as UTF-8
     * @param options how to sign
     * @param signers keys with a secret part to sign with for this call; none for the context's
     * @return the signatures made and the signed message or detached signature
     *     ({@link Signing#getText()})
     * @throws GnuPGException if the engine fails; each refused signer is named with the reason
     *     in {@link GnuPGException#getEngineReason()}
     */
    public Signing signMessage(String text, SignOptions options, GnuPGKey... signers) {
        return runner.text(text, Operation.sign(this, options, signers));
    }

    /**
     * Signs bytes with the given options, byte-exact; the output is armored if armor is on (a
     * clear-text signature always is). See {@link #signMessage(String, SignOptions, GnuPGKey...)}.
     *
     * @param data the bytes to sign
     * @param options how to sign
     * @param signers keys to sign with for this call; none for the context's signers
     * @return the signatures made and the output ({@link Signing#getData()})
     * @throws GnuPGException if the engine fails
     */
    public Signing signMessage(byte[] data, SignOptions options, GnuPGKey... signers) {
        return runner.bytes(data, Operation.sign(this, options, signers));
    }

    /**
     * Signs everything the input stream delivers with the given options, byte-exact. See
     * {@link #signMessage(byte[], SignOptions, GnuPGKey...)}.
     *
     * @param data the stream to read to its end
     * @param signature the stream that receives the signed message or the detached signature
     * @param options how to sign
     * @param signers keys to sign with for this call; none for the context's signers
     * @return the signatures made
     * @throws IOException if a stream fails
     * @throws GnuPGException if the engine fails
     */
    public Signing signMessage(InputStream data, OutputStream signature, SignOptions options, GnuPGKey... signers)
            throws IOException {
        return runner.streams(data, signature, Operation.sign(this, options, signers));
    }

    /**
     * Signs a file with the given options into a file, which is replaced only when the operation
     * succeeded. See {@link #signMessage(byte[], SignOptions, GnuPGKey...)} and
     * {@link #sign(Path, Path, SignatureMode, GnuPGKey...)}.
     *
     * @param data the file to sign
     * @param signature the file that receives the signed message or the detached signature
     * @param options how to sign
     * @param signers keys to sign with for this call; none for the context's signers
     * @return the signatures made
     * @throws IOException if a file cannot be read or written
     * @throws GnuPGException if the engine fails
     */
    public Signing signMessage(Path data, Path signature, SignOptions options, GnuPGKey... signers)
            throws IOException {
        return runner.files(data, signature, Operation.sign(this, options, signers));
    }

    /**
     * Signs a buffer with the given options and the context's settings as they stand.
     *
     * @param data the buffer to sign
     * @param signature an empty buffer that receives the signed message or the detached signature
     * @param options how to sign
     * @param signers keys to sign with for this call; none for the context's signers
     * @return the signatures made
     * @throws GnuPGException if the engine fails
     */
    public Signing signMessage(GnuPGData data, GnuPGData signature, SignOptions options, GnuPGKey... signers) {
        return runner.buffers(data, signature, Operation.sign(this, options, signers));
    }

    /**
     * Encrypts a text for the recipients and signs it with the context's signers (or the
     * default key), and reports each signature made. The signing options must be of
     * {@link SignatureMode#NORMAL}: an encrypted message holds a normal signature.
     *
     * @param plaintext the text, encoded as UTF-8
     * @param encryption how to encrypt
     * @param signing the notations, policy URL and sender of the signatures
     * @param recipients the keys to encrypt to; none with {@link EncryptOptions#symmetric()}
     * @return the signatures made and the ASCII-armored message ({@link Signing#getText()})
     * @throws IllegalArgumentException for another mode than normal, or no recipients without
     *     {@link EncryptOptions#symmetric()}
     * @throws GnuPGException if the engine fails; refused recipients and signers are named with
     *     the reason in {@link GnuPGException#getEngineReason()}
     */
    public Signing encryptAndSignMessage(String plaintext, EncryptOptions encryption, SignOptions signing,
            GnuPGKey... recipients) {
        return runner.text(plaintext, Operation.encryptAndSign(this, encryption, signing, recipients));
    }

    /**
     * Encrypts and signs bytes, byte-exact. See
     * {@link #encryptAndSignMessage(String, EncryptOptions, SignOptions, GnuPGKey...)}.
     *
     * @param plaintext the bytes to encrypt
     * @param encryption how to encrypt
     * @param signing the notations, policy URL and sender of the signatures
     * @param recipients the keys to encrypt to; none with {@link EncryptOptions#symmetric()}
     * @return the signatures made and the message, armored if armor is on ({@link Signing#getData()})
     * @throws GnuPGException if the engine fails
     */
    public Signing encryptAndSignMessage(byte[] plaintext, EncryptOptions encryption, SignOptions signing,
            GnuPGKey... recipients) {
        return runner.bytes(plaintext, Operation.encryptAndSign(this, encryption, signing, recipients));
    }

    /**
     * Encrypts and signs everything the input stream delivers, byte-exact. See
     * {@link #encryptAndSignMessage(String, EncryptOptions, SignOptions, GnuPGKey...)}.
     *
     * @param plaintext the stream to read to its end
     * @param message the stream that receives the message, armored if armor is on
     * @param encryption how to encrypt
     * @param signing the notations, policy URL and sender of the signatures
     * @param recipients the keys to encrypt to; none with {@link EncryptOptions#symmetric()}
     * @return the signatures made
     * @throws IOException if a stream fails
     * @throws GnuPGException if the engine fails
     */
    public Signing encryptAndSignMessage(InputStream plaintext, OutputStream message, EncryptOptions encryption,
            SignOptions signing, GnuPGKey... recipients) throws IOException {
        return runner.streams(plaintext, message, Operation.encryptAndSign(this, encryption, signing, recipients));
    }

    /**
     * Encrypts and signs a file into a file, which is replaced only when the operation
     * succeeded. See {@link #encryptAndSignMessage(String, EncryptOptions, SignOptions, GnuPGKey...)}.
     *
     * @param plaintext the file to encrypt
     * @param message the file that receives the message
     * @param encryption how to encrypt
     * @param signing the notations, policy URL and sender of the signatures
     * @param recipients the keys to encrypt to; none with {@link EncryptOptions#symmetric()}
     * @return the signatures made
     * @throws IOException if a file cannot be read or written
     * @throws GnuPGException if the engine fails
     */
    public Signing encryptAndSignMessage(Path plaintext, Path message, EncryptOptions encryption, SignOptions signing,
            GnuPGKey... recipients) throws IOException {
        return runner.files(plaintext, message, Operation.encryptAndSign(this, encryption, signing, recipients));
    }

    /**
     * Encrypts and signs a buffer with the context's settings as they stand.
     *
     * @param plaintext the buffer to encrypt
     * @param message an empty buffer that receives the message
     * @param encryption how to encrypt
     * @param signing the notations, policy URL and sender of the signatures
     * @param recipients the keys to encrypt to; none with {@link EncryptOptions#symmetric()}
     * @return the signatures made
     * @throws GnuPGException if the engine fails
     */
    public Signing encryptAndSignMessage(GnuPGData plaintext, GnuPGData message, EncryptOptions encryption,
            SignOptions signing, GnuPGKey... recipients) {
        return runner.buffers(plaintext, message, Operation.encryptAndSign(this, encryption, signing, recipients));
    }

    /**
     * Verifies a clear-signed or normal signed message and reports every signature with its
     * signer. Succeeds when at least one signature is good, gpg's judgement (see
     * {@link DataSignature#isGood()}); the others are listed with their status. Demand the
     * expected signer with {@link Verification#requireSignedBy(String...)}.
     *
     * @param signedMessage the signed message
     * @return the signatures and the signed text ({@link Verification#getText()})
     * @throws GnuPGException with {@link GnuPGException#NO_DATA} when the engine finds no
     *     signature, else with the status of the first signature when none is good (e.g.
     *     {@link GnuPGException#BAD_SIGNATURE}, {@link GnuPGException#NO_PUBKEY},
     *     {@link GnuPGException#SIG_EXPIRED}); {@link GnuPGException#getEngineReason()} names
     *     every signature
     */
    public Verification verifyMessage(String signedMessage) {
        return runner.text(signedMessage, Operation.verify(this));
    }

    /**
     * Verifies a signed message given as bytes. See {@link #verifyMessage(String)}.
     *
     * @param signedMessage the signed message, armored or binary
     * @return the signatures and the signed bytes ({@link Verification#getData()})
     * @throws GnuPGException as for {@link #verifyMessage(String)}
     */
    public Verification verifyMessage(byte[] signedMessage) {
        return runner.bytes(signedMessage, Operation.verify(this));
    }

    /**
     * Verifies a signed message from a stream. See {@link #verifyMessage(String)}.
     *
     * @param signedMessage the stream of the signed message
     * @param data the stream that receives the signed bytes
     * @return the signatures
     * @throws IOException if a stream fails
     * @throws GnuPGException as for {@link #verifyMessage(String)}
     */
    public Verification verifyMessage(InputStream signedMessage, OutputStream data) throws IOException {
        return runner.streams(signedMessage, data, Operation.verify(this));
    }

    /**
     * Verifies a signed file and writes the signed bytes into a file.
     * See <a href="#forms">the Path forms</a>. See
     * {@link #verifyMessage(String)}.
     *
     * @param signedMessage the file of the signed message
     * @param data the file that receives the signed bytes, replaced on success
     * @return the signatures
     * @throws IOException if a file cannot be read or written
     * @throws GnuPGException as for {@link #verifyMessage(String)}
     */
    public Verification verifyMessage(Path signedMessage, Path data) throws IOException {
        return runner.files(signedMessage, data, Operation.verify(this));
    }

    /**
     * Verifies a signed message in a buffer. See {@link #verifyMessage(String)}.
     *
     * @param signedMessage the buffer of the signed message
     * @param data an empty buffer that receives the signed bytes
     * @return the signatures
     * @throws GnuPGException as for {@link #verifyMessage(String)}
     */
    public Verification verifyMessage(GnuPGData signedMessage, GnuPGData data) {
        return runner.buffers(signedMessage, data, Operation.verify(this));
    }

    /**
     * Verifies a detached signature of a text. See {@link #verifyMessage(String)}.
     *
     * @param signature the detached signature, armored
     * @param text the signed text, encoded as UTF-8
     * @return the signatures
     * @throws GnuPGException as for {@link #verifyMessage(String)}
     */
    public Verification verifyDetached(String signature, String text) {
        return runner.text(signature, text, Operation.verifyDetached(this));
    }

    /**
     * Verifies a detached signature of bytes, such as a {@code .sig} or {@code .asc} file beside
     * a release. See {@link #verifyMessage(String)}.
     *
     * @param signature the detached signature, armored or binary
     * @param data the signed bytes
     * @return the signatures
     * @throws GnuPGException as for {@link #verifyMessage(String)}
     */
    public Verification verifyDetached(byte[] signature, byte[] data) {
        return runner.bytes(signature, data, Operation.verifyDetached(this));
    }

    /**
     * Verifies a detached signature of what a stream delivers, for instance of two files. See
     * {@link #verifyMessage(String)}.
     *
     * @param signature the stream of the detached signature
     * @param data the stream of the signed bytes, read to its end
     * @return the signatures
     * @throws IOException if a stream fails
     * @throws GnuPGException as for {@link #verifyMessage(String)}
     */
    public Verification verifyDetached(InputStream signature, InputStream data) throws IOException {
        return runner.streams(signature, data, Operation.verifyDetached(this));
    }

    /**
     * Verifies a detached signature of a file (see <a href="#forms">the Path forms</a>). See
     * {@link #verifyMessage(String)}.
     *
     * @param signature the file of the detached signature
     * @param data the signed file
     * @return the signatures
     * @throws IOException if a file cannot be read
     * @throws GnuPGException as for {@link #verifyMessage(String)}
     */
    public Verification verifyDetached(Path signature, Path data) throws IOException {
        return runner.files(signature, data, Operation.verifyDetached(this));
    }

    /**
     * Verifies a detached signature held in a buffer. See {@link #verifyMessage(String)}.
     *
     * @param signature the buffer of the detached signature
     * @param data the buffer of the signed bytes
     * @return the signatures
     * @throws GnuPGException as for {@link #verifyMessage(String)}
     */
    public Verification verifyDetached(GnuPGData signature, GnuPGData data) {
        return runner.buffers(signature, data, Operation.verifyDetached(this));
    }

    /**
     * Decrypts a message and reports to whom it was encrypted, its file name, and the
     * signatures it carried, good or not, without judging them: {@link Decryption#isSigned()}
     * tells a signed message from an unsigned one.
     *
     * @param message the encrypted message (armored)
     * @return the plaintext ({@link Decryption#getText()}) and what the decryption found
     * @throws GnuPGException if the decryption fails
     */
    public Decryption decryptMessage(String message) {
        return runner.text(message, Operation.decrypt(this, false));
    }

    /**
     * Decrypts a message given as bytes, byte-exact. See {@link #decryptMessage(String)}.
     *
     * @param message the encrypted message, armored or binary
     * @return the plaintext ({@link Decryption#getData()}) and what the decryption found
     * @throws GnuPGException if the decryption fails
     */
    public Decryption decryptMessage(byte[] message) {
        return runner.bytes(message, Operation.decrypt(this, false));
    }

    /**
     * Decrypts a stream, byte-exact. See {@link #decryptMessage(String)}.
     *
     * @param message the stream of the encrypted message
     * @param plaintext the stream that receives the decrypted bytes
     * @return what the decryption found
     * @throws IOException if a stream fails
     * @throws GnuPGException if the decryption fails
     */
    public Decryption decryptMessage(InputStream message, OutputStream plaintext) throws IOException {
        return runner.streams(message, plaintext, Operation.decrypt(this, false));
    }

    /**
     * Decrypts a file into a file, byte-exact.
     * See <a href="#forms">the Path forms</a>. See
     * {@link #decryptMessage(String)}.
     *
     * @param message the file of the encrypted message
     * @param plaintext the file that receives the decrypted bytes, replaced on success
     * @return what the decryption found
     * @throws IOException if a file cannot be read or written
     * @throws GnuPGException if the decryption fails
     */
    public Decryption decryptMessage(Path message, Path plaintext) throws IOException {
        return runner.files(message, plaintext, Operation.decrypt(this, false));
    }

    /**
     * Decrypts a buffer with the context's settings as they stand. See {@link #decryptMessage(String)}.
     *
     * @param message the buffer of the encrypted message
     * @param plaintext an empty buffer that receives the decrypted bytes
     * @return what the decryption found
     * @throws GnuPGException if the decryption fails
     */
    public Decryption decryptMessage(GnuPGData message, GnuPGData plaintext) {
        return runner.buffers(message, plaintext, Operation.decrypt(this, false));
    }

    /**
     * Decrypts a message and verifies its signatures as {@link #verifyMessage(String)} does: it
     * succeeds when at least one signature is good and reports every signature, the recipients
     * and the file name.
     *
     * @param message the encrypted message (armored)
     * @return the plaintext, the signatures and what the decryption found
     * @throws GnuPGException if the decryption fails, with {@link GnuPGException#NO_DATA} for an
     *     unsigned message, or with the status of the first signature when none is good
     */
    public Decryption decryptAndVerifyMessage(String message) {
        return runner.text(message, Operation.decrypt(this, true));
    }

    /**
     * Decrypts and verifies a message given as bytes, byte-exact. See
     * {@link #decryptAndVerifyMessage(String)}.
     *
     * @param message the encrypted message, armored or binary
     * @return the plaintext, the signatures and what the decryption found
     * @throws GnuPGException as for {@link #decryptAndVerifyMessage(String)}
     */
    public Decryption decryptAndVerifyMessage(byte[] message) {
        return runner.bytes(message, Operation.decrypt(this, true));
    }

    /**
     * Decrypts and verifies a stream, byte-exact. See {@link #decryptAndVerifyMessage(String)}.
     *
     * @param message the stream of the encrypted message
     * @param plaintext the stream that receives the decrypted bytes
     * @return the signatures and what the decryption found
     * @throws IOException if a stream fails
     * @throws GnuPGException as for {@link #decryptAndVerifyMessage(String)}
     */
    public Decryption decryptAndVerifyMessage(InputStream message, OutputStream plaintext) throws IOException {
        return runner.streams(message, plaintext, Operation.decrypt(this, true));
    }

    /**
     * Decrypts and verifies a file into a file, byte-exact.
     * See <a href="#forms">the Path forms</a>. See
     * {@link #decryptAndVerifyMessage(String)}.
     *
     * @param message the file of the encrypted message
     * @param plaintext the file that receives the decrypted bytes, replaced on success
     * @return the signatures and what the decryption found
     * @throws IOException if a file cannot be read or written
     * @throws GnuPGException as for {@link #decryptAndVerifyMessage(String)}
     */
    public Decryption decryptAndVerifyMessage(Path message, Path plaintext) throws IOException {
        return runner.files(message, plaintext, Operation.decrypt(this, true));
    }

    /**
     * Decrypts and verifies a buffer with the context's settings as they stand. See
     * {@link #decryptAndVerifyMessage(String)}.
     *
     * @param message the buffer of the encrypted message
     * @param plaintext an empty buffer that receives the decrypted bytes
     * @return the signatures and what the decryption found
     * @throws GnuPGException as for {@link #decryptAndVerifyMessage(String)}
     */
    public Decryption decryptAndVerifyMessage(GnuPGData message, GnuPGData plaintext) {
        return runner.buffers(message, plaintext, Operation.decrypt(this, true));
    }

    // ----------------------------------------------------------------------------------------
    // Keys

    /**
     * Lists the public keys that match a pattern: a fingerprint, key ID, e-mail address or part
     * of a user ID, as gpg understands it.
     *
     * @param pattern the pattern; empty or null for every key
     * @return the keys in the keyring's order; an empty array when none matches
     * @throws GnuPGException if the listing fails
     */
    public GnuPGKey[] listKeys(String pattern) {
        return GnuPGKey.tracked(runner.call(ctx -> gpgmeKeylist(ctx, pattern == null ? "" : pattern)));
    }

    /**
     * Lists every public key of the keyring.
     *
     * @return the keys; an empty array for an empty keyring
     * @throws GnuPGException if the listing fails
     */
    public GnuPGKey[] listKeys() {
        return listKeys("");
    }

    /**
     * Looks a public key up by its fingerprint (or key ID).
     *
     * @param fingerprint the fingerprint, at least 8 hexadecimal digits
     * @return the key
     * @throws GnuPGException if no key matches ({@link GnuPGException#EOF}) or the fingerprint is
     *     malformed ({@link GnuPGException#INV_VALUE})
     */
    public GnuPGKey getKey(String fingerprint) {
        return runner.call(Operation.lookUp(fingerprint));
    }

    /**
     * Lists keys with everything the keyring knows of them: every user ID, subkey, validity,
     * owner trust and flag, and the user IDs' signatures when the listing asks for them.
     *
     * @param listing which keys, and whether with signatures
     * @return the keys in the keyring's order; empty when none matches
     * @throws GnuPGException if the listing fails
     */
    public List<KeyInfo> listKeyInfo(KeyListing listing) {
        return runner.call(Operation.keyInfo(listing));
    }

    /**
     * Looks a key up by fingerprint, with its user IDs' signatures.
     *
     * @param fingerprint the fingerprint (or key ID)
     * @param secret true to look up the key only if the keyring holds its secret part
     * @return the key
     * @throws GnuPGException if no key matches ({@link GnuPGException#EOF}) or the fingerprint is
     *     malformed
     */
    public KeyInfo getKeyInfo(String fingerprint, boolean secret) {
        return runner.call(Operation.keyInfo(fingerprint, secret));
    }

    /**
     * Reads the trust-on-first-use statistics of a key's user IDs, in a home whose trust model is
     * {@code tofu} or {@code tofu+pgp}.
     *
     * @param fingerprint the key's fingerprint
     * @return the statistics of each user ID that has them, in the keyring's order; empty in a
     *     home without TOFU
     * @throws GnuPGException if there is no such key ({@link GnuPGException#EOF}) or the engine
     *     fails
     */
    public List<TofuInfo> getTofuInfo(String fingerprint) {
        return runner.call(Operation.tofuInfo(fingerprint));
    }

    /**
     * Exports keys as an ASCII-armored key block: public or secret, full or minimal. A secret
     * export asks the passphrase provider for the passphrase of each protected key.
     *
     * @param options which keys and how
     * @return the key block; empty when no key matches
     * @throws GnuPGException if the export fails (e.g. {@link GnuPGException#CANCELED} when no
     *     passphrase comes)
     */
    public String exportKeys(ExportOptions options) {
        return runner.textOutput(Operation.export(this, options));
    }

    /**
     * Exports keys as bytes, armored if armor is on. See {@link #exportKeys(ExportOptions)}.
     *
     * @param options which keys and how
     * @return the key block
     * @throws GnuPGException if the export fails
     */
    public byte[] exportKeyBytes(ExportOptions options) {
        return runner.bytes(Operation.export(this, options));
    }

    /**
     * Exports keys into a stream, armored if armor is on. See {@link #exportKeys(ExportOptions)}.
     *
     * @param options which keys and how
     * @param out the stream that receives the key block
     * @throws IOException if the stream fails
     * @throws GnuPGException if the export fails
     */
    public void exportKeys(ExportOptions options, OutputStream out) throws IOException {
        runner.stream(out, Operation.export(this, options));
    }

    /**
     * Exports keys into a file, armored if armor is on.
     * See <a href="#forms">the Path forms</a>. See
     * {@link #exportKeys(ExportOptions)}.
     *
     * @param options which keys and how
     * @param out the file that receives the key block, replaced on success
     * @throws IOException if the file cannot be written
     * @throws GnuPGException if the export fails
     */
    public void exportKeys(ExportOptions options, Path out) throws IOException {
        runner.file(out, Operation.export(this, options));
    }

    /**
     * Exports keys into a buffer, armored if armor is on. See {@link #exportKeys(ExportOptions)}.
     *
     * @param options which keys and how
     * @param out an empty buffer that receives the key block
     * @throws GnuPGException if the export fails
     */
    public void exportKeys(ExportOptions options, GnuPGData out) {
        runner.buffer(out, Operation.export(this, options));
    }

    /**
     * Imports the keys of an ASCII-armored key block.
     *
     * <p>Every outcome in which gpg read keys is returned, nothing is printed: new keys, keys
     * already present, keys that were refused (each with its error in
     * {@link ImportResult#getStatuses()}) and secret keys. Data with no key in it at all raises
     * {@link GnuPGException#UNUSABLE_PUBKEY}. An import that the engine gave up part way (a
     * keyring it could not write, for instance on a full disk) raises
     * {@link ImportFailedException} with {@link GnuPGException#UNFINISHED}, the engine's reason
     * and the result for the keys it dealt with before.
     *
     * @param armoredKeys the key block
     * @return what the import did
     * @throws ImportFailedException if the import failed after the engine dealt with some keys
     * @throws GnuPGException if the import fails or the data holds no key
     */
    public ImportResult importKeys(String armoredKeys) {
        return runner.text(armoredKeys, Operation.importKeys());
    }

    /**
     * Imports the keys of a key block, armored or binary. See {@link #importKeys(String)}.
     *
     * @param keys the key block
     * @return what the import did
     * @throws GnuPGException if the import fails or the data holds no key
     */
    public ImportResult importKeys(byte[] keys) {
        return runner.bytes(keys, Operation.importKeys());
    }

    /**
     * Imports the keys of a key block, armored or binary, and records in the keyring where they
     * came from: {@link KeyInfo#getOrigin()} of the imported keys and user IDs reads it back.
     * Otherwise as {@link #importKeys(String)}.
     *
     * @param keys the key block
     * @param origin where the keys came from; not {@link KeyOrigin#OTHER}
     * @param url the URL they came from, or null; kept by gpg for the origins that have one,
     *     such as {@link KeyOrigin#URL}
     * @return what the import did
     * @throws IllegalArgumentException for {@link KeyOrigin#OTHER} or a URL with a line break
     * @throws GnuPGException if the import fails or the data holds no key
     */
    public ImportResult importKeys(byte[] keys, KeyOrigin origin, String url) {
        return runner.bytes(keys, Operation.importKeys(origin, url));
    }

    /**
     * Imports the keys of a key block read from a stream, recording their origin. See
     * {@link #importKeys(byte[], KeyOrigin, String)}.
     *
     * @param keys the stream to read to its end
     * @param origin where the keys came from; not {@link KeyOrigin#OTHER}
     * @param url the URL they came from, or null
     * @return what the import did
     * @throws IOException if the stream fails
     * @throws GnuPGException if the import fails or the data holds no key
     */
    public ImportResult importKeys(InputStream keys, KeyOrigin origin, String url) throws IOException {
        return runner.stream(keys, Operation.importKeys(origin, url));
    }

    /**
     * Imports the keys of a key block given as text, recording their origin. See
     * {@link #importKeys(byte[], KeyOrigin, String)}.
     *
     * @param armoredKeys the key block
     * @param origin where the keys came from; not {@link KeyOrigin#OTHER}
     * @param url the URL they came from, or null
     * @return what the import did
     * @throws GnuPGException if the import fails or the data holds no key
     */
    public ImportResult importKeys(String armoredKeys, KeyOrigin origin, String url) {
        return runner.text(armoredKeys, Operation.importKeys(origin, url));
    }

    /**
     * Imports the keys of a key file, recording their origin. See
     * {@link #importKeys(byte[], KeyOrigin, String)}.
     *
     * @param keys the file
     * @param origin where the keys came from; not {@link KeyOrigin#OTHER}
     * @param url the URL they came from, or null
     * @return what the import did
     * @throws IOException if the file cannot be read
     * @throws GnuPGException if the import fails or the data holds no key
     */
    public ImportResult importKeys(Path keys, KeyOrigin origin, String url) throws IOException {
        return runner.file(keys, Operation.importKeys(origin, url));
    }

    /**
     * Imports the keys of a key block held in a buffer, recording their origin. See
     * {@link #importKeys(byte[], KeyOrigin, String)}.
     *
     * @param keys the buffer
     * @param origin where the keys came from; not {@link KeyOrigin#OTHER}
     * @param url the URL they came from, or null
     * @return what the import did
     * @throws GnuPGException if the import fails or the data holds no key
     */
    public ImportResult importKeys(GnuPGData keys, KeyOrigin origin, String url) {
        return runner.buffer(keys, Operation.importKeys(origin, url));
    }

    /**
     * Imports the keys of a key block read from a stream. See {@link #importKeys(String)}.
     *
     * @param keys the stream to read to its end
     * @return what the import did
     * @throws IOException if the stream fails
     * @throws GnuPGException if the import fails or the data holds no key
     */
    public ImportResult importKeys(InputStream keys) throws IOException {
        return runner.stream(keys, Operation.importKeys());
    }

    /**
     * Imports the keys of a key file, armored or binary (see <a href="#forms">the Path forms</a>). See
     * {@link #importKeys(String)}.
     *
     * @param keys the file
     * @return what the import did
     * @throws IOException if the file cannot be read
     * @throws GnuPGException if the import fails or the data holds no key
     */
    public ImportResult importKeys(Path keys) throws IOException {
        return runner.file(keys, Operation.importKeys());
    }

    /**
     * Imports the keys of a key block held in a buffer. See {@link #importKeys(String)}.
     *
     * @param keys the buffer
     * @return what the import did
     * @throws GnuPGException if the import fails or the data holds no key
     */
    public ImportResult importKeys(GnuPGData keys) {
        return runner.buffer(keys, Operation.importKeys());
    }

    /**
     * Exports the public keys that match a pattern as an ASCII-armored key block.
     *
     * @param pattern a fingerprint, key ID, e-mail address or part of a user ID; empty or null
     *     for every key
     * @return the key block; empty when no key matches
     * @throws GnuPGException if the export fails
     */
    public String exportKeys(String pattern) {
        return runner.textOutput(Operation.export(this, pattern));
    }

    /**
     * Exports the public keys that match a pattern as bytes, armored if armor is on.
     *
     * @param pattern a fingerprint, key ID, e-mail address or part of a user ID; empty or null
     *     for every key
     * @return the key block; empty when no key matches
     * @throws GnuPGException if the export fails
     */
    public byte[] exportKeyBytes(String pattern) {
        return runner.bytes(Operation.export(this, pattern));
    }

    /**
     * Exports the public keys that match a pattern into a file, armored if armor is on (see
     * <a href="#forms">the Path forms</a>).
     *
     * @param pattern a fingerprint, key ID, e-mail address or part of a user ID; empty or null
     *     for every key
     * @param out the file that receives the key block, replaced on success
     * @throws IOException if the file cannot be written
     * @throws GnuPGException if the export fails
     */
    public void exportKeys(String pattern, Path out) throws IOException {
        runner.file(out, Operation.export(this, pattern));
    }

    /**
     * Exports the public keys that match a pattern into a stream, armored if armor is on.
     *
     * @param pattern a fingerprint, key ID, e-mail address or part of a user ID; empty or null
     *     for every key
     * @param out the stream that receives the key block
     * @throws IOException if the stream fails
     * @throws GnuPGException if the export fails
     */
    public void exportKeys(String pattern, OutputStream out) throws IOException {
        runner.stream(out, Operation.export(this, pattern));
    }

    /**
     * Exports the public keys that match a pattern into a buffer, armored if armor is on.
     *
     * @param pattern a fingerprint, key ID, e-mail address or part of a user ID; empty or null
     *     for every key
     * @param out an empty buffer that receives the key block
     * @throws GnuPGException if the export fails
     */
    public void exportKeys(String pattern, GnuPGData out) {
        runner.buffer(out, Operation.export(this, pattern));
    }

    /**
     * Deletes a public key that has no secret part from the keyring.
     *
     * @param key the key
     * @throws GnuPGException if the engine refuses, with {@link GnuPGException#CONFLICT} for a
     *     key whose secret part is in the keyring
     */
    public void deleteKey(GnuPGKey key) {
        deleteKey(key, false);
    }

    /**
     * Deletes a key from the keyring, with its secret part when asked to.
     *
     * @param key the key
     * @param withSecret true to delete the secret part as well; false refuses a key that has one
     * @throws GnuPGException if the engine refuses
     */
    public void deleteKey(GnuPGKey key, boolean withSecret) {
        runner.call(Operation.delete(this, key, withSecret));
    }

    /**
     * Generates a key pair into the keyring: the primary key with its user ID, then the
     * encryption subkey.
     *
     * @param parameters what to generate
     * @return the fingerprint of the new key and what was generated
     * @throws IllegalArgumentException for an expiry day that has passed
     * @throws GnuPGException if the generation fails (a primary key made before the subkey
     *     failed stays in the keyring)
     */
    public GnuPGGenkeyResult generateKey(KeyParameters parameters) {
        return Objects.requireNonNull(parameters, "parameters").create(this);
    }

    /**
     * Generates a key pair into the keyring from GPGME's parameter text, a
     * {@code <GnupgKeyParms format="internal">} block. Generation cannot ask for a passphrase:
     * the text needs either a {@code Passphrase:} line or {@code %no-protection}.
     *
     * @param parameters the parameter text; never written anywhere
     * @return the fingerprint of the new key and what was generated
     * @throws GnuPGException if the generation fails
     */
    public GnuPGGenkeyResult generateKey(String parameters) {
        return runner.call(Operation.generateKey(this, parameters));
    }

    /**
     * Generates a key pair from GPGME's parameter text given as characters, as
     * {@link #generateKey(String)} does, so that a passphrase in it need not become a
     * {@code String}. The library converts the text in native memory that it wipes afterwards;
     * the array is left as it is, for the caller to wipe.
     *
     * @param parameters the parameter text; never written anywhere
     * @return the fingerprint of the new key and what was generated
     * @throws IllegalArgumentException if the text holds a NUL character
     * @throws GnuPGException if the generation fails
     */
    public GnuPGGenkeyResult generateKey(char[] parameters) {
        return runner.call(Operation.generateKey(this, parameters));
    }

    /**
     * Changes the passphrase of a key's secret part. The gpg-agent checks the old passphrase
     * (whatever it has cached) before it takes the new one.
     *
     * <p>The engine asks for the old passphrase, then the new one; this method answers those
     * requests itself, without the context's passphrase provider. An empty new passphrase
     * removes the protection. Nothing is printed.
     *
     * @param key a key whose secret part is in the keyring
     * @param oldPassphrase the current passphrase, or null for a key that has none
     * @param newPassphrase the new passphrase; empty for none
     * @throws IllegalArgumentException if a passphrase holds a line feed, carriage return or NUL
     *     character (checked before anything changes)
     * @throws GnuPGException with {@link GnuPGException#BAD_PASSPHRASE} for a wrong old
     *     passphrase (the key keeps its passphrase), or if the engine fails otherwise
     */
    public void changePassphrase(GnuPGKey key, String oldPassphrase, String newPassphrase) {
        runner.call(Operation.changePassphrase(key, oldPassphrase, newPassphrase));
    }

    /**
     * Changes the passphrase of a key's secret part as {@link #changePassphrase(GnuPGKey, String,
     * String)} does, with passphrases given as characters. The library works on copies, which it
     * wipes; the arrays are left as they are, for the caller to wipe.
     *
     * @param key a key whose secret part is in the keyring
     * @param oldPassphrase the current passphrase, or null for a key that has none
     * @param newPassphrase the new passphrase; empty for none
     * @throws IllegalArgumentException if a passphrase holds a line feed, carriage return or NUL
     *     character (checked before anything changes)
     * @throws GnuPGException with {@link GnuPGException#BAD_PASSPHRASE} for a wrong old
     *     passphrase, or if the engine fails otherwise
     */
    public void changePassphrase(GnuPGKey key, char[] oldPassphrase, char[] newPassphrase) {
        runner.call(Operation.changePassphrase(key, oldPassphrase, newPassphrase));
    }

    /**
     * The key management of this context's keyring: creating keys and subkeys, user IDs, expiry,
     * certification, owner trust and revocation.
     *
     * @return a manager that runs its operations on this context
     */
    public KeyManager keyManager() {
        return runner.setting(ctx -> new KeyManager(this));
    }

    /**
     * The configuration of the engine's components (gpg, gpg-agent, dirmngr, ...) for this
     * context's home: read and change their options.
     *
     * @return the configuration, bound to this context
     * @throws IllegalStateException if the context is closed
     */
    public EngineConfiguration engineConfiguration() {
        return runner.setting(ctx -> new EngineConfiguration(this));
    }

    /**
     * The keyservers and key look-ups of this context's home, through the user's dirmngr:
     * receiving, sending and searching keys, and locating a key by mail address.
     *
     * @return a key server that runs its operations on this context
     */
    public KeyServer keyServer() {
        return runner.setting(ctx -> new KeyServer(this));
    }

    /** Runs an operation of another class of this package as the context's own operations run. */
    <T> T callOperation(java.util.function.LongFunction<T> op) {
        return runner.call(op::apply);
    }

    // ----------------------------------------------------------------------------------------
    // Lifecycle

    /**
     * Reports whether the context was closed.
     *
     * @return true after {@link #close()}
     */
    public boolean isClosed() {
        return runner.isClosed();
    }

    /**
     * Releases the context. Closing twice does nothing. A call that is running on another
     * thread finishes first.
     *
     * @throws IllegalStateException if called by the passphrase provider during an operation
     */
    @Override
    public void close() {
        runner.close(cleanable);
    }

    /**
     * Answers GPGME's passphrase requests during operations on this context: the passphrase
     * provider's answer, else null (cancel).
     *
     * @param hint GPGME's user-ID hint, or null
     * @param info GPGME's passphrase information, or null
     * @param flag always 0
     * @return the passphrase, or null to cancel
     */
    String passphraseCallback(String hint, String info, int flag) {
        char[] answer = answer(hint, info);
        if (answer == null) {
            return null;
        }
        try {
            return new String(answer);
        } finally {
            Passphrases.wipe(answer);
        }
    }

    /**
     * What the library's natives ask instead of {@link #passphraseCallback}, so that a
     * passphrase needs no {@code String}: a fresh array, which the native wipes once it has read
     * it. A subclass of this package that overrides {@code passphraseCallback} is asked through
     * that method.
     *
     * @param hint GPGME's user-ID hint, or null
     * @param info GPGME's passphrase information, or null
     * @return the passphrase, or null to cancel
     */
    char[] passphraseChars(String hint, String info) {
        if (runner == null) { // an object made without a constructor runs no operation of its own
            return providedChars(hint, info);
        }
        return runner.callback("passphrase provider", () -> providedChars(hint, info));
    }

    /** The answer of the overriding callback or of the provider; null to cancel. */
    private char[] providedChars(String hint, String info) {
        if (Passphrases.overridesCallback(getClass())) {
            return Passphrases.chars(passphraseCallback(hint, info, 0));
        }
        return answer(hint, info);
    }

    /** A copy of the provider's answer; null for none. */
    private char[] answer(String hint, String info) {
        PassphraseProvider provider = passphraseProvider;
        char[] given = provider == null ? null : provider.getPassphraseChars(hint, info);
        if (given == null) {
            return null;
        }
        Passphrases.check(given, "the passphrase provider's answer");
        return given.clone();
    }

    // ----------------------------------------------------------------------------------------
    // Natives

    /** GPGME's default engine, as {@link #gpgmeGetEngineInfo()} reports it into this object's fields. */
    private EngineInfo engineInfo() {
        _version = null;
        _filename = null;
        _reqversion = null;
        _protocol = 0;
        gpgmeGetEngineInfo();
        return new EngineInfo(_version, _filename, _reqversion, Protocol.fromCode(_protocol));
    }

    // Lifecycle and settings
    static native void gpgmeCheckVersion();

    native void gpgmeGetEngineInfo();

    native long gpgmeNew();

    native void gpgmeRelease(long context);

    native void gpgmeAddSigners(long context, long key);

    native void gpgmeClearSigners(long context);

    native long gpgmeGetArmor(long context);

    native void gpgmeSetArmor(long context, long armor_state);

    native long gpgmeGetTextmode(long context);

    native void gpgmeSetTextmode(long context, long mode);

    native void gpgmeCtxSetEngineInfo(long ctx, int proto, String fileName, String homeDir);

    // Cryptographic operations
    native void gpgmeOpEncrypt(long context, long[] recipients, long plain, long cipher);

    native void gpgmeOpEncryptSign(long context, long[] recipients, long plain, long cipher);

    native void gpgmeOpDecrypt(long context, long cipher, long plain);

    native void gpgmeOpDecryptVerify(long context, long cipher, long plain);

    native void gpgmeOpSign(long context, long plain, long signature);

    native void gpgmeOpVerify(long context, long signature, long signedtxt, long plain);

    // Key listing
    native GnuPGKey[] gpgmeKeylist(long context, String query);

    // Import, export, deletion
    native void gpgmeOpImport(long context, long keydata);

    native void gpgmeOpExport(long context, String pattern, long reserved, long keydata);

    native void gpgmeOpDelete(long ctx, long key, boolean allowSecret);

    // Key generation
    native void gpgmeOpGenKey(long context, String params);

    native GnuPGGenkeyResult gpgmeOpGenkeyResult(long ctx);

    // Passphrase change
    /**
     * Changes the passphrase of a key through GnuPG's key-edit dialogue; {@link
     * #passphraseCallback} is asked for the old passphrase, then for the new one (GnuPG 2.2 passes
     * null for both texts). The dialogue is logged to standard output.
     *
     * <p>Limitation: when the old passphrase is wrong, GnuPG 2.2 does not report it. The call then
     * returns normally and the key keeps its old passphrase; try the new passphrase (for instance
     * by signing) to learn whether the change took place.
     */
    native void gpgmeOpChangePassphrase(long context, long keydata);
}
