package com.quillmar.gnupg;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.lang.ref.Cleaner;
import java.nio.file.Path;
import java.util.List;
import java.util.Objects;

/**
 * A GnuPG session on one home directory (keyring and agent): encryption, decryption, signing,
 * verification, import and export, key listings, and through {@link #keys()} key management.
 *
 * <pre>{@code
 * try (GnuPGContext ctx = new GnuPGContext(ContextOptions.home(home)
 *         .passphraseProvider(PassphraseProvider.of(passphrase)))) {
 *     String message = ctx.encrypt("Hello, Alice!", EncryptOptions.to("alice@example.org")).getText();
 *     String text = ctx.decrypt(message, DecryptOptions.defaults()).getText();
 *     ctx.verifyDetached(signature, release, VerifyOptions.signedBy(RELEASE_KEY_FINGERPRINT));
 * }
 * }</pre>
 *
 * <h2>Made with its home</h2>
 * A context takes its home directory, engine and defaults when it is made
 * ({@link #GnuPGContext(Path)}, {@link #GnuPGContext(ContextOptions)}) and keeps them: such a
 * context never reads or writes {@code ~/.gnupg}. A home that GPGME refuses fails the constructor.
 * Only {@link #GnuPGContext()} uses GnuPG's default home ({@code $GNUPGHOME} or {@code ~/.gnupg}).
 *
 * <h2>Safe by default</h2>
 * Recipients and signers are named by exact identity (a full fingerprint or an exact e-mail
 * address, a {@link KeyInfo} or a {@link GnuPGKey}): {@code "alice@example.org"} never reaches
 * {@code "malice@example.org"}, and a name that fits no key or several is refused naming them.
 * A recipient must hold a key that is valid in the keyring's trust model unless the options say
 * {@link EncryptOptions#alwaysTrust()}. A verification or decryption that demands a signer
 * ({@link VerifyOptions#signedBy(String...)}, {@link DecryptOptions#requireSigner(SignerPolicy)})
 * accepts only a good signature by that key made while the key was valid ({@link SignerPolicy}).
 * {@link #listKeys(KeyListing)} with {@link KeyListing#matching(String...)} is gpg's substring
 * search, meant for display.
 *
 * <h2 id="forms">Forms of the operations</h2>
 * Each operation comes in five forms that run the same native with the same options and the same
 * judgement of signatures, and return the same result value:
 * <table class="striped">
 * <caption>Forms of the operations</caption>
 * <thead><tr><th>Form</th><th>Output</th><th>Use for</th></tr></thead>
 * <tbody>
 * <tr><td>{@code String}</td><td>armored text, in the result</td><td>text, encoded as UTF-8</td></tr>
 * <tr><td>{@code byte[]}</td><td>binary unless the options say {@code armor()}, in the result</td>
 * <td>any bytes, kept byte for byte</td></tr>
 * <tr><td>{@code InputStream}/{@code OutputStream}, {@code Path}</td><td>binary unless
 * {@code armor()}, into the stream or file</td><td>payloads of any size, in constant memory</td></tr>
 * <tr><td>{@link GnuPGData}</td><td>binary unless {@code armor()}, into the buffer</td>
 * <td>GPGME's own buffers</td></tr>
 * </tbody>
 * </table>
 * The String form lets gpg treat the data as text (canonical line endings when signing); the other
 * forms pass payloads byte for byte unless {@link SignOptions#textMode()} says otherwise. A
 * clear-text signature ({@link SignOptions#clear()}) is a text format in every form: the
 * signature does not cover white space at the ends of lines, and verification returns the lines
 * without it.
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
 * would destroy the input. The byte[] forms read the caller's array while the engine runs,
 * without copying it first: the array must not change during the call.
 *
 * <p>Every options object carries the call settings of {@link OperationOptions}: a time limit,
 * an output limit for the stream and {@code Path} forms, and a {@link ProgressListener}; what it
 * leaves unset comes from the {@link ContextOptions} the context was made with.
 *
 * <h2>Passphrases</h2>
 * Decrypting and signing with a protected key ask the {@link PassphraseProvider} of the context;
 * without one, such a request is cancelled. The gpg-agent of the home caches passphrases, so a
 * provider is not asked while the agent still holds the passphrase. Passphrases may be given as
 * {@code char[]} everywhere ({@link PassphraseProvider#getPassphraseChars},
 * {@link KeyParameters#passphrase(char[])}, {@link KeyManager#changePassphrase}): the library
 * copies them into native memory that it wipes after use. A passphrase with a line feed,
 * carriage return or NUL character is refused with {@link IllegalArgumentException}, since the
 * engine would misread it. Texts cross to and from GnuPG as UTF-8; a user ID in another encoding
 * reads with U+FFFD replacement characters.
 *
 * <h2>Errors</h2>
 * A failure of GnuPG or GPGME raises a {@link GnuPGException} whose message says what went wrong
 * and why (the refused recipient, the signatures found, the engine's reason), and whose code
 * tells it apart; a bad or unknown signature is such a failure too. Arguments that cannot be
 * right raise {@link NullPointerException} or {@link IllegalArgumentException} before anything
 * runs; no parameter takes null unless it says so. Using a closed context raises
 * {@link IllegalStateException}; only {@link #close()} and {@link #setPassphraseProvider} still
 * work. The operations print nothing.
 *
 * <h2>Threads and lifetime</h2>
 * A context runs one operation at a time: calls from several threads wait for each other, so
 * give each thread its own context to work in parallel. A passphrase provider, progress
 * listener or stream must not use the context whose operation calls it (that raises
 * {@link IllegalStateException} naming it). Closing releases the context; a context that was
 * forgotten is released after it becomes unreachable. Results and key values do not depend on
 * the context that made them.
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

    private final Cleaner.Cleanable cleanable;
    /** Runs this context's calls one at a time; null only in the peer. */
    private final OperationRunner runner;
    private volatile PassphraseProvider passphraseProvider;
    /** The engine program the context was made with; null for GPGME's default. */
    private final Path engine;

    /**
     * Makes a context on GnuPG's default home directory: {@code $GNUPGHOME}, or else
     * {@code ~/.gnupg}, the user's own keyring. Programs that keep keys of their own make their
     * context with {@link #GnuPGContext(Path)}.
     *
     * @throws GnuPGException if GPGME cannot make a context
     */
    public GnuPGContext() {
        this(ContextOptions.defaultHome());
    }

    /**
     * Makes a context on the given home directory, which it uses and no other.
     *
     * @param home the GnuPG home directory (keyring and agent)
     * @throws GnuPGException if GPGME refuses the home
     * @throws IllegalArgumentException if gpg cannot run on it
     */
    public GnuPGContext(Path home) {
        this(ContextOptions.home(home));
    }

    /**
     * Makes a context with the options' home, engine, passphrase provider and call defaults. A
     * home or engine that is refused fails the constructor, so that nothing falls back to the
     * default home.
     *
     * @param options what the context is made with
     * @throws GnuPGException if GPGME refuses the home or engine
     * @throws IllegalArgumentException if the engine cannot run on the home
     */
    public GnuPGContext(ContextOptions options) {
        Objects.requireNonNull(options, "options");
        handle = gpgmeNew();
        cleanable = Cleaners.register(this, handle, context -> PEER.gpgmeRelease(context));
        runner = new OperationRunner(this);
        engine = options.getEngine();
        try {
            if (options.getHome() != null || engine != null || options.getProtocol() != Protocol.OPENPGP) {
                runner.changeEngine(options.getProtocol(), text(engine), text(options.getHome()));
            }
            runner.setDefaults(options.limits);
            passphraseProvider = options.getPassphraseProvider();
        } catch (RuntimeException | Error e) {
            close();
            throw e;
        }
    }

    private GnuPGContext(Void peer) {
        cleanable = null;
        runner = null;
        engine = null;
    }

    private static String text(Path path) {
        return path == null ? null : path.toString();
    }

    // ----------------------------------------------------------------------------------------
    // Encryption, decryption, signing and verification: five forms each (see the class comment)

    /**
     * Encrypts a text to the recipients of the options, who must hold valid keys unless the
     * options say {@link EncryptOptions#alwaysTrust()}; with {@link EncryptOptions#signBy} it is
     * signed as well.
     *
     * @param plaintext the text, encoded as UTF-8
     * @param options the recipients and how to encrypt
     * @return the encryption, whose {@link Encryption#getText()} is the armored message
     * @throws IllegalArgumentException for no recipient without {@link EncryptOptions#symmetric()}
     * @throws GnuPGException with {@link ErrorCode#NOT_FOUND} or {@link ErrorCode#AMBIGUOUS} for a
     *     recipient or signer that names no key or several, {@link ErrorCode#UNUSABLE_PUBKEY} for a
     *     recipient that is not valid or cannot encrypt (named in the message),
     *     {@link ErrorCode#UNUSABLE_SECKEY} for a signer that cannot sign, {@link ErrorCode#CANCELED}
     *     when no passphrase comes
     */
    public Encryption encrypt(String plaintext, EncryptOptions options) {
        return runner.text(plaintext, Operation.encrypt(this, options));
    }

    /**
     * Encrypts bytes, byte for byte; the message is binary unless the options say
     * {@link EncryptOptions#armor()}. See {@link #encrypt(String, EncryptOptions)}.
     *
     * @param plaintext the bytes
     * @param options the recipients and how to encrypt
     * @return the encryption, whose {@link Encryption#getData()} is the message
     * @throws GnuPGException as {@link #encrypt(String, EncryptOptions)} does
     */
    public Encryption encrypt(byte[] plaintext, EncryptOptions options) {
        return runner.bytes(plaintext, Operation.encrypt(this, options));
    }

    /**
     * Encrypts what the input stream delivers into the output stream as the engine runs, in
     * constant memory. See {@link #encrypt(String, EncryptOptions)}.
     *
     * @param plaintext the stream to read to its end
     * @param message the stream that receives the message, binary unless {@link EncryptOptions#armor()}
     * @param options the recipients and how to encrypt
     * @return the encryption, without the message
     * @throws IOException if a stream fails
     * @throws GnuPGException as {@link #encrypt(String, EncryptOptions)} does
     */
    public Encryption encrypt(InputStream plaintext, OutputStream message, EncryptOptions options) throws IOException {
        return runner.streams(plaintext, message, Operation.encrypt(this, options));
    }

    /**
     * Encrypts a file into a file, which is replaced only when the encryption succeeded (see
     * the {@code Path} forms in the class comment). See {@link #encrypt(String, EncryptOptions)}.
     *
     * @param plaintext the file to encrypt
     * @param message the file that receives the message, binary unless {@link EncryptOptions#armor()}
     * @param options the recipients and how to encrypt
     * @return the encryption, without the message
     * @throws IOException if a file cannot be read or written
     * @throws GnuPGException as {@link #encrypt(String, EncryptOptions)} does
     */
    public Encryption encrypt(Path plaintext, Path message, EncryptOptions options) throws IOException {
        return runner.files(plaintext, message, Operation.encrypt(this, options));
    }

    /**
     * Encrypts a buffer into an empty buffer. See {@link #encrypt(String, EncryptOptions)}.
     *
     * @param plaintext the buffer to encrypt
     * @param message an empty buffer that receives the message, binary unless {@link EncryptOptions#armor()}
     * @param options the recipients and how to encrypt
     * @return the encryption, without the message
     * @throws GnuPGException as {@link #encrypt(String, EncryptOptions)} does
     */
    public Encryption encrypt(GnuPGData plaintext, GnuPGData message, EncryptOptions options) {
        return runner.buffers(plaintext, message, Operation.encrypt(this, options));
    }

    /**
     * Decrypts an armored message. The decryption reports to whom it was encrypted and the
     * signatures it carries; the options may demand a good signature or a signer.
     *
     * @param message the armored message
     * @param options what to demand of the signatures
     * @return the decryption, whose {@link Decryption#getText()} is the plaintext as UTF-8
     * @throws GnuPGException with {@link ErrorCode#NO_SECKEY} when no secret key of the keyring
     *     opens the message, {@link ErrorCode#DECRYPT_FAILED} for a damaged one,
     *     {@link ErrorCode#BAD_PASSPHRASE} or {@link ErrorCode#CANCELED} for a missing passphrase,
     *     {@link ErrorCode#NO_DATA} or {@link ErrorCode#BAD_SIGNATURE} for signatures the options
     *     refuse (each signature found named in the message)
     */
    public Decryption decrypt(String message, DecryptOptions options) {
        return runner.text(message, Operation.decrypt(this, options));
    }

    /**
     * Decrypts a message, byte for byte. See {@link #decrypt(String, DecryptOptions)}.
     *
     * @param message the message, armored or binary
     * @param options what to demand of the signatures
     * @return the decryption, whose {@link Decryption#getData()} is the plaintext
     * @throws GnuPGException as {@link #decrypt(String, DecryptOptions)} does
     */
    public Decryption decrypt(byte[] message, DecryptOptions options) {
        return runner.bytes(message, Operation.decrypt(this, options));
    }

    /**
     * Decrypts what the input stream delivers into the output stream as the engine runs, in
     * constant memory. The plaintext flows out while the engine works: a refusal of the
     * signatures comes after it was written, so a caller who demands a signer writes into a
     * place it discards on failure, or uses the {@code Path} form. See
     * {@link #decrypt(String, DecryptOptions)}.
     *
     * @param message the stream to read to its end
     * @param plaintext the stream that receives the plaintext
     * @param options what to demand of the signatures
     * @return the decryption, without the plaintext
     * @throws IOException if a stream fails
     * @throws GnuPGException as {@link #decrypt(String, DecryptOptions)} does
     */
    public Decryption decrypt(InputStream message, OutputStream plaintext, DecryptOptions options)
            throws IOException {
        return runner.streams(message, plaintext, Operation.decrypt(this, options));
    }

    /**
     * Decrypts a file into a file, which is replaced only when the decryption succeeded and its
     * signatures satisfied the options. See {@link #decrypt(String, DecryptOptions)}.
     *
     * @param message the file to decrypt
     * @param plaintext the file that receives the plaintext
     * @param options what to demand of the signatures
     * @return the decryption, without the plaintext
     * @throws IOException if a file cannot be read or written
     * @throws GnuPGException as {@link #decrypt(String, DecryptOptions)} does
     */
    public Decryption decrypt(Path message, Path plaintext, DecryptOptions options) throws IOException {
        return runner.files(message, plaintext, Operation.decrypt(this, options));
    }

    /**
     * Decrypts a buffer into an empty buffer. See {@link #decrypt(String, DecryptOptions)}.
     *
     * @param message the buffer to decrypt
     * @param plaintext an empty buffer that receives the plaintext
     * @param options what to demand of the signatures
     * @return the decryption, without the plaintext
     * @throws GnuPGException as {@link #decrypt(String, DecryptOptions)} does
     */
    public Decryption decrypt(GnuPGData message, GnuPGData plaintext, DecryptOptions options) {
        return runner.buffers(message, plaintext, Operation.decrypt(this, options));
    }

    /**
     * Signs a text in the options' mode by the options' signers: a normal or detached signature
     * (armored), or a clear-text signature.
     *
     * @param text the text, encoded as UTF-8
     * @param options the mode, signers and what the signatures carry
     * @return the signing, whose {@link Signing#getText()} is the signed message or signature
     * @throws GnuPGException with {@link ErrorCode#NOT_FOUND} or {@link ErrorCode#AMBIGUOUS} for a
     *     signer that names no key or several, {@link ErrorCode#UNUSABLE_SECKEY} for one that cannot
     *     sign (named in the message), {@link ErrorCode#CANCELED} when no passphrase comes
     */
    public Signing sign(String text, SignOptions options) {
        return runner.text(text, Operation.sign(this, options));
    }

    /**
     * Signs bytes, byte for byte; the output is binary unless the options say
     * {@link SignOptions#armor()} or the mode is clear-text. See {@link #sign(String, SignOptions)}.
     *
     * @param data the bytes
     * @param options the mode, signers and what the signatures carry
     * @return the signing, whose {@link Signing#getData()} is the output
     * @throws GnuPGException as {@link #sign(String, SignOptions)} does
     */
    public Signing sign(byte[] data, SignOptions options) {
        return runner.bytes(data, Operation.sign(this, options));
    }

    /**
     * Signs what the input stream delivers into the output stream as the engine runs. See
     * {@link #sign(String, SignOptions)}.
     *
     * @param data the stream to read to its end
     * @param signed the stream that receives the signed message or signature
     * @param options the mode, signers and what the signatures carry
     * @return the signing, without the output
     * @throws IOException if a stream fails
     * @throws GnuPGException as {@link #sign(String, SignOptions)} does
     */
    public Signing sign(InputStream data, OutputStream signed, SignOptions options) throws IOException {
        return runner.streams(data, signed, Operation.sign(this, options));
    }

    /**
     * Signs a file into a file, replaced only when the signing succeeded. See
     * {@link #sign(String, SignOptions)}.
     *
     * @param data the file to sign
     * @param signed the file that receives the signed message or signature
     * @param options the mode, signers and what the signatures carry
     * @return the signing, without the output
     * @throws IOException if a file cannot be read or written
     * @throws GnuPGException as {@link #sign(String, SignOptions)} does
     */
    public Signing sign(Path data, Path signed, SignOptions options) throws IOException {
        return runner.files(data, signed, Operation.sign(this, options));
    }

    /**
     * Signs a buffer into an empty buffer. See {@link #sign(String, SignOptions)}.
     *
     * @param data the buffer to sign
     * @param signed an empty buffer that receives the signed message or signature
     * @param options the mode, signers and what the signatures carry
     * @return the signing, without the output
     * @throws GnuPGException as {@link #sign(String, SignOptions)} does
     */
    public Signing sign(GnuPGData data, GnuPGData signed, SignOptions options) {
        return runner.buffers(data, signed, Operation.sign(this, options));
    }

    /**
     * Verifies a signed message or a clear-signed text and returns the signed text. At least one
     * signature must be good; {@link VerifyOptions#signedBy(String...)} demands the signer.
     *
     * @param signedMessage the armored signed message or clear-signed text
     * @param options whose signature to demand
     * @return the verification, whose {@link Verification#getText()} is the signed text
     * @throws GnuPGException with {@link ErrorCode#NO_DATA} for data without a signature,
     *     {@link ErrorCode#BAD_SIGNATURE} when no signature is good or none satisfies the options
     *     (each signature found, and why it was refused, named in the message)
     */
    public Verification verify(String signedMessage, VerifyOptions options) {
        return runner.text(signedMessage, Operation.verify(this, options));
    }

    /**
     * Verifies a signed message, byte for byte. See {@link #verify(String, VerifyOptions)}.
     *
     * @param signedMessage the signed message, armored or binary
     * @param options whose signature to demand
     * @return the verification, whose {@link Verification#getData()} is the signed data
     * @throws GnuPGException as {@link #verify(String, VerifyOptions)} does
     */
    public Verification verify(byte[] signedMessage, VerifyOptions options) {
        return runner.bytes(signedMessage, Operation.verify(this, options));
    }

    /**
     * Verifies a signed message from a stream, writing the signed data into the output stream as
     * the engine runs: a refusal comes after it was written. See
     * {@link #verify(String, VerifyOptions)}.
     *
     * @param signedMessage the stream to read to its end
     * @param data the stream that receives the signed data
     * @param options whose signature to demand
     * @return the verification, without the data
     * @throws IOException if a stream fails
     * @throws GnuPGException as {@link #verify(String, VerifyOptions)} does
     */
    public Verification verify(InputStream signedMessage, OutputStream data, VerifyOptions options)
            throws IOException {
        return runner.streams(signedMessage, data, Operation.verify(this, options));
    }

    /**
     * Verifies a signed file, writing the signed data into a file that is replaced only when the
     * verification succeeded. See {@link #verify(String, VerifyOptions)}.
     *
     * @param signedMessage the signed file
     * @param data the file that receives the signed data
     * @param options whose signature to demand
     * @return the verification, without the data
     * @throws IOException if a file cannot be read or written
     * @throws GnuPGException as {@link #verify(String, VerifyOptions)} does
     */
    public Verification verify(Path signedMessage, Path data, VerifyOptions options) throws IOException {
        return runner.files(signedMessage, data, Operation.verify(this, options));
    }

    /**
     * Verifies a signed buffer into an empty buffer. See {@link #verify(String, VerifyOptions)}.
     *
     * @param signedMessage the signed buffer
     * @param data an empty buffer that receives the signed data
     * @param options whose signature to demand
     * @return the verification, without the data
     * @throws GnuPGException as {@link #verify(String, VerifyOptions)} does
     */
    public Verification verify(GnuPGData signedMessage, GnuPGData data, VerifyOptions options) {
        return runner.buffers(signedMessage, data, Operation.verify(this, options));
    }

    /**
     * Verifies a detached signature of a text. See {@link #verify(String, VerifyOptions)}.
     *
     * @param signature the armored signature
     * @param text the signed text, encoded as UTF-8
     * @param options whose signature to demand
     * @return the verification
     * @throws GnuPGException as {@link #verify(String, VerifyOptions)} does
     */
    public Verification verifyDetached(String signature, String text, VerifyOptions options) {
        return runner.text(signature, text, Operation.verifyDetached(this, options));
    }

    /**
     * Verifies a detached signature of bytes. See {@link #verify(String, VerifyOptions)}.
     *
     * @param signature the signature, armored or binary
     * @param data the signed bytes
     * @param options whose signature to demand
     * @return the verification
     * @throws GnuPGException as {@link #verify(String, VerifyOptions)} does
     */
    public Verification verifyDetached(byte[] signature, byte[] data, VerifyOptions options) {
        return runner.bytes(signature, data, Operation.verifyDetached(this, options));
    }

    /**
     * Verifies a detached signature of what a stream delivers, in constant memory. See
     * {@link #verify(String, VerifyOptions)}.
     *
     * @param signature the stream of the signature
     * @param data the stream of the signed data, read to its end
     * @param options whose signature to demand
     * @return the verification
     * @throws IOException if a stream fails
     * @throws GnuPGException as {@link #verify(String, VerifyOptions)} does
     */
    public Verification verifyDetached(InputStream signature, InputStream data, VerifyOptions options)
            throws IOException {
        return runner.streams(signature, data, Operation.verifyDetached(this, options));
    }

    /**
     * Verifies a detached signature file of a file. See {@link #verify(String, VerifyOptions)}.
     *
     * @param signature the signature file
     * @param data the signed file
     * @param options whose signature to demand
     * @return the verification
     * @throws IOException if a file cannot be read
     * @throws GnuPGException as {@link #verify(String, VerifyOptions)} does
     */
    public Verification verifyDetached(Path signature, Path data, VerifyOptions options) throws IOException {
        return runner.files(signature, data, Operation.verifyDetached(this, options));
    }

    /**
     * Verifies a detached signature in a buffer of a buffer. See {@link #verify(String, VerifyOptions)}.
     *
     * @param signature the buffer of the signature
     * @param data the buffer of the signed data
     * @param options whose signature to demand
     * @return the verification
     * @throws GnuPGException as {@link #verify(String, VerifyOptions)} does
     */
    public Verification verifyDetached(GnuPGData signature, GnuPGData data, VerifyOptions options) {
        return runner.buffers(signature, data, Operation.verifyDetached(this, options));
    }

    // ----------------------------------------------------------------------------------------
    // Keys

    /**
     * Imports the keys of an armored key block into the keyring.
     *
     * @param keys the armored key block
     * @return what the import did with each key
     * @throws ImportFailedException when the block held no key that could be imported
     * @throws GnuPGException if the engine fails
     */
    public ImportResult importKeys(String keys) {
        return runner.text(keys, Operation.importKeys());
    }

    /**
     * Imports the keys of a key block, armored or binary. See {@link #importKeys(String)}.
     *
     * @param keys the key block
     * @return what the import did with each key
     * @throws GnuPGException as {@link #importKeys(String)} does
     */
    public ImportResult importKeys(byte[] keys) {
        return runner.bytes(keys, Operation.importKeys());
    }

    /**
     * Imports the keys that a stream delivers, read to its end as the engine asks. See
     * {@link #importKeys(String)}.
     *
     * @param keys the stream of the key block
     * @return what the import did with each key
     * @throws IOException if the stream fails
     * @throws GnuPGException as {@link #importKeys(String)} does
     */
    public ImportResult importKeys(InputStream keys) throws IOException {
        return runner.stream(keys, Operation.importKeys());
    }

    /**
     * Imports the keys of a file. See {@link #importKeys(String)}.
     *
     * @param keys the file of the key block
     * @return what the import did with each key
     * @throws IOException if the file cannot be read
     * @throws GnuPGException as {@link #importKeys(String)} does
     */
    public ImportResult importKeys(Path keys) throws IOException {
        return runner.file(keys, Operation.importKeys());
    }

    /**
     * Imports the keys of a buffer. See {@link #importKeys(String)}.
     *
     * @param keys the buffer of the key block
     * @return what the import did with each key
     * @throws GnuPGException as {@link #importKeys(String)} does
     */
    public ImportResult importKeys(GnuPGData keys) {
        return runner.buffer(keys, Operation.importKeys());
    }

    /**
     * Exports keys as an armored key block: public or secret, full or minimal. A secret export
     * asks the passphrase provider for each protected key's passphrase.
     *
     * @param options the keys and what of them to export
     * @return the key block, empty when {@link ExportOptions#all()} found no key
     * @throws GnuPGException with {@link ErrorCode#NOT_FOUND} or {@link ErrorCode#AMBIGUOUS} for a
     *     key that the options name but the keyring does not hold once
     */
    public KeyExport exportKeys(ExportOptions options) {
        return runner.text(Operation.export(this, options));
    }

    /**
     * Exports keys into a stream, binary unless {@link ExportOptions#armor()}. See
     * {@link #exportKeys(ExportOptions)}.
     *
     * @param options the keys and what of them to export
     * @param out the stream that receives the key block
     * @throws IOException if the stream fails
     * @throws GnuPGException as {@link #exportKeys(ExportOptions)} does
     */
    public void exportKeys(ExportOptions options, OutputStream out) throws IOException {
        runner.stream(out, Operation.export(this, options));
    }

    /**
     * Exports keys into a file, replaced only when the export succeeded; binary unless
     * {@link ExportOptions#armor()}. See {@link #exportKeys(ExportOptions)}.
     *
     * @param options the keys and what of them to export
     * @param out the file that receives the key block
     * @throws IOException if the file cannot be written
     * @throws GnuPGException as {@link #exportKeys(ExportOptions)} does
     */
    public void exportKeys(ExportOptions options, Path out) throws IOException {
        runner.file(out, Operation.export(this, options));
    }

    /**
     * Exports keys into an empty buffer, binary unless {@link ExportOptions#armor()}. See
     * {@link #exportKeys(ExportOptions)}.
     *
     * @param options the keys and what of them to export
     * @param out an empty buffer that receives the key block
     * @throws GnuPGException as {@link #exportKeys(ExportOptions)} does
     */
    public void exportKeys(ExportOptions options, GnuPGData out) {
        runner.buffer(out, Operation.export(this, options));
    }

    /**
     * Lists keys as values, nothing to close. {@link KeyListing#matching(String...)} is gpg's
     * search, which matches parts of user IDs: for display, never for choosing a recipient or
     * signer (name those by exact identity in the options, or look one up with {@link #getKey}).
     *
     * @param listing which keys, and whether with their signatures
     * @return the keys in the keyring's order
     * @throws GnuPGException if the engine fails
     */
    public List<KeyInfo> listKeys(KeyListing listing) {
        return runner.call(Operation.keyInfo(listing));
    }

    /**
     * Looks a public key up by exact identity: its full fingerprint (or a subkey's), or an e-mail
     * address that one of its user IDs holds exactly ({@code "alice@example.org"} or
     * {@code "<alice@example.org>"}; {@code "malice@example.org"} is another address).
     *
     * @param identity the fingerprint or address
     * @return the key
     * @throws NullPointerException for null
     * @throws IllegalArgumentException for an empty identity or one that is neither a full
     *     fingerprint nor an address
     * @throws GnuPGException with {@link ErrorCode#NOT_FOUND} for no such key,
     *     {@link ErrorCode#AMBIGUOUS} for an address that several keys hold (each named)
     */
    public KeyInfo getKey(String identity) {
        return runner.call(Operation.keyInfo(identity));
    }

    /**
     * The keyring's key management: creating keys and subkeys, user IDs, expiry, certification,
     * revocation, owner trust, TOFU, passphrases and deletion.
     *
     * @return the key manager of this context
     */
    public KeyManager keys() {
        return runner.setting(ctx -> new KeyManager(this));
    }

    /**
     * The keyserver and key discovery of this context's home: receiving, sending, searching and
     * locating keys, and imports that record where keys came from.
     *
     * @return the keyserver access of this context
     */
    public KeyServer keyServer() {
        return runner.setting(ctx -> new KeyServer(this));
    }

    /**
     * The configuration of the engine's components (gpgconf) for this context's home.
     *
     * @return the engine configuration of this context
     */
    public EngineConfiguration engineConfiguration() {
        return runner.setting(ctx -> new EngineConfiguration(this));
    }

    // ----------------------------------------------------------------------------------------
    // The context

    /**
     * Reports the engine of this context: its version (checked when the context was made with a
     * home or engine, else GPGME's default engine's), file name, the version GPGME requires, and
     * its protocol.
     *
     * @return the report; its texts are null when GPGME knows no engine
     */
    public EngineInfo getEngineInfo() {
        return runner.setting(ctx -> engineReport());
    }

    /**
     * Ends the operation that is running on this context on another thread; that operation then
     * raises {@link GnuPGException} with {@link ErrorCode#CANCELED}. Takes no lock, so it works
     * while the operation holds the context.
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
     * Sets what answers passphrase requests during decryption and signing, in place of the one
     * the context was made with.
     *
     * @param provider the provider, or null to cancel every request
     */
    public void setPassphraseProvider(PassphraseProvider provider) {
        passphraseProvider = provider;
    }

    /**
     * Sets the listener that hears the progress of each later operation on this context whose
     * options set none: the bytes that the stream and file forms move, and gpg's own progress
     * reports (key generation included).
     *
     * @param listener the listener, or null for none
     */
    public void setProgressListener(ProgressListener listener) {
        runner.setProgressListener(listener);
    }

    /** The runner of this context's calls, for the forms of this package's other classes. */
    OperationRunner runner() {
        return runner;
    }

    /** Runs an operation of another class of this package as the context's own operations run. */
    <T> T callOperation(java.util.function.LongFunction<T> op) {
        return runner.call(op::apply);
    }

    // ----------------------------------------------------------------------------------------
    // Lifecycle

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

    /** This context's engine: GPGME's default with the version and program the construction checked. */
    private EngineInfo engineReport() {
        EngineInfo defaults = engineInfo();
        String version = runner.engineVersion();
        return version == null ? defaults : new EngineInfo(version,
                engine == null ? defaults.getFileName() : engine.toString(), defaults.getRequiredVersion(),
                defaults.getProtocol());
    }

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
