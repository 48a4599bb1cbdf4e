package com.quillmar.gnupg;

import java.util.HashMap;
import java.util.Map;

/**
 * The libgpg-error codes that this library's operations raise, with GPGME's English text for
 * each; {@link GnuPGException#getErrorCode()} gives the one of an exception.
 *
 * <pre>{@code
 * try {
 *     ctx.verify(message, VerifyOptions.signedBy(RELEASE_KEY));
 * } catch (GnuPGException e) {
 *     switch (e.getErrorCode()) {
 *         case BAD_SIGNATURE, CERT_REVOKED, KEY_EXPIRED -> reject(e.getMessage());
 *         case NO_PUBKEY -> fetchKeyAndRetry();
 *         default -> throw e;
 *     }
 * }
 * }</pre>
 *
 * <p>The names are libgpg-error's without their {@code GPG_ERR_} prefix ({@link #AMBIGUOUS} is
 * {@code GPG_ERR_AMBIGUOUS_NAME}), so that GPGME's documentation of a code applies as it
 * stands. A code not listed here reads as {@link #OTHER}; the exception's
 * {@link GnuPGException#getCode()} still has its number.
 */
public enum ErrorCode {
    /** An unspecific failure, for instance a key parameter the engine rejects. */
    GENERAL(1, "General error"),
    /** A public key the engine cannot use as it is. */
    BAD_PUBKEY(6, "Bad public key"),
    /** A secret key the engine cannot use as it is. */
    BAD_SECKEY(7, "Bad secret key"),
    /** A signature that does not match its text, or one that a signer policy refused. */
    BAD_SIGNATURE(8, "Bad signature"),
    /** A key that the keyring lacks, for instance a signer's. */
    NO_PUBKEY(9, "No public key"),
    /** A passphrase the agent refused. */
    BAD_PASSPHRASE(11, "Bad passphrase"),
    /** A key without the user ID an operation named. */
    NO_USER_ID(16, "No user ID"),
    /** A secret key that the keyring lacks, for instance to decrypt or to sign. */
    NO_SECKEY(17, "No secret key"),
    /** A session key that does not open the message. */
    BAD_KEY(19, "Bad session key"),
    /** A value that a request needs and lacks. */
    NO_VALUE(26, "No value"),
    /** Something looked for and not there: a key, a user ID, a key on a keyserver. */
    NOT_FOUND(27, "Not found"),
    /** A passphrase the engine cannot take, for instance one with a line break. */
    INV_PASSPHRASE(31, "Invalid passphrase"),
    /** A user ID the engine refuses. */
    INV_USER_ID(37, "Invalid user ID"),
    /** An argument the engine refuses. */
    INV_ARG(45, "Invalid argument"),
    /** A recipient key that cannot be used (expired, revoked, not valid), or an import that took no key. */
    UNUSABLE_PUBKEY(53, "Unusable public key"),
    /** A signing key that cannot be used, for instance an expired one. */
    UNUSABLE_SECKEY(54, "Unusable secret key"),
    /** An invalid argument, for instance a malformed fingerprint. */
    INV_VALUE(55, "Invalid value"),
    /** Input without OpenPGP data, for instance an unsigned text to verify. */
    NO_DATA(58, "No data"),
    /** A request this GnuPG does not support. */
    NOT_SUPPORTED(60, "Not supported"),
    /** An operation that ran out of its time limit, or a keyserver that did not answer in time. */
    TIMEOUT(62, "Timeout"),
    /** A failure inside the engine. */
    INTERNAL(63, "Internal error"),
    /** A request this GnuPG does not implement. */
    NOT_IMPLEMENTED(69, "Not implemented"),
    /** A refused combination, for instance deleting a key that has a secret part. */
    CONFLICT(70, "Conflicting use"),
    /** A gpg-agent that could not be started or reached. */
    NO_AGENT(77, "No agent running"),
    /** An algorithm this GnuPG does not know. */
    UNSUPPORTED_ALGORITHM(84, "Unsupported algorithm"),
    /** No pinentry to ask for a passphrase. */
    NO_PIN_ENTRY(85, "No pinentry"),
    /** A pinentry that failed. */
    PIN_ENTRY(86, "pinentry error"),
    /** A name the engine refuses, for instance a malformed key ID or mail address. */
    INV_NAME(88, "Invalid name"),
    /** Damaged OpenPGP data. */
    BAD_DATA(89, "Bad data"),
    /** A dirmngr that could not be started or reached. */
    NO_DIRMNGR(92, "No dirmngr"),
    /** A revoked key, for instance a signer revoked after signing. */
    CERT_REVOKED(94, "Certificate revoked"),
    /** A key that is not trusted. */
    NOT_TRUSTED(98, "Not trusted"),
    /** A cancelled request: {@link GnuPGContext#cancel()}, or a passphrase provider that returned null. */
    CANCELED(99, "Operation cancelled"),
    /** A look-up that matches more than one key ({@code GPG_ERR_AMBIGUOUS_NAME}). */
    AMBIGUOUS(107, "Ambiguous name"),
    /** An engine configuration that cannot be read or written. */
    CONFIGURATION(115, "Configuration error"),
    /** A key used for what its usage flags do not allow. */
    WRONG_KEY_USAGE(125, "Wrong key usage"),
    /** A refused engine program, for instance one that is not gpg, or a refused home. */
    INV_ENGINE(150, "Invalid crypto engine"),
    /** A decryption that failed, for instance of a damaged message. */
    DECRYPT_FAILED(152, "Decryption failed"),
    /** An expired key, for instance a signer that expired after signing. */
    KEY_EXPIRED(153, "Key expired"),
    /** A signature past its expiry. */
    SIG_EXPIRED(154, "Signature expired"),
    /** A name that the engine does not know, for instance an unknown option. */
    UNKNOWN_NAME(165, "Unknown name"),
    /** A passphrase that is needed and was not given. */
    NO_PASSPHRASE(177, "No passphrase given"),
    /** A key that an operation needs and lacks. */
    MISSING_KEY(181, "Missing key"),
    /** An output past its limit ({@link OutputLimitException}). */
    LIMIT_REACHED(183, "Limit reached"),
    /** A keyserver that could not be reached, or none configured. */
    NO_KEYSERVER(186, "No keyserver available"),
    /** A key that is there already. */
    DUP_KEY(189, "Duplicated key"),
    /** A request cancelled for good, for instance at the pinentry. */
    FULLY_CANCELED(198, "Operation fully cancelled"),
    /** An engine that ended before it finished the operation, for instance one that was killed. */
    UNFINISHED(199, "Operation not yet finished"),
    /** A user ID that the key has already. */
    USER_ID_EXISTS(304, "User ID already exists"),
    /** A system error without a name of its own. */
    UNKNOWN_ERRNO(16382, "Unknown system error"),
    /** The end of a list, for instance a fingerprint that matches no key. */
    EOF(16383, "End of file"),
    /** A file or directory that may not be read or written (EACCES). */
    EACCES(32769, "Permission denied"),
    /** A connection refused, for instance by a keyserver (ECONNREFUSED). */
    ECONNREFUSED(32793, "Connection refused"),
    /** An input or output error of the system (EIO). */
    EIO(32817, "Input/output error"),
    /** A file name too long for the system, for instance of an agent's socket (ENAMETOOLONG). */
    ENAMETOOLONG(32837, "File name too long"),
    /** A file or directory that does not exist (ENOENT). */
    ENOENT(32849, "No such file or directory"),
    /** No memory left for the operation (ENOMEM). */
    ENOMEM(32854, "Cannot allocate memory"),
    /** A full disk (ENOSPC). */
    ENOSPC(32859, "No space left on device"),
    /** A path that should be a directory and is not, for instance a home (ENOTDIR). */
    ENOTDIR(32865, "Not a directory"),
    /** A pipe whose other end went away, for instance an engine that ended (EPIPE). */
    EPIPE(32877, "Broken pipe"),
    /**
     * A code not listed here, or none at all. It has no number of its own: the exception's
     * {@link GnuPGException#getCode()} keeps the one it was raised with, and its
     * {@link GnuPGException#getDescription()} GPGME's text for it.
     */
    OTHER(-1, null);

    private static final Map<Integer, ErrorCode> BY_CODE = new HashMap<>();

    static {
        for (ErrorCode c : values()) {
            if (c != OTHER) {
                BY_CODE.put(c.code, c);
            }
        }
    }

    private final int code;
    private final String description;

    ErrorCode(int code, String description) {
        this.code = code;
        this.description = description;
    }

    /**
     * The constant of a libgpg-error code.
     *
     * @param code the code, the low 16 bits of a GPGME error value
     * @return its constant, {@link #OTHER} for a code not listed here
     */
    public static ErrorCode of(int code) {
        return BY_CODE.getOrDefault(code, OTHER);
    }

    /**
     * The libgpg-error code, as {@link GnuPGException#getCode()} gives it.
     *
     * @return the code, -1 for {@link #OTHER}
     */
    public int getCode() {
        return code;
    }

    /**
     * GPGME's text for the code in English; an exception's {@link GnuPGException#getDescription()}
     * is GPGME's text under the process's locale, which may translate it.
     *
     * @return the text, null for {@link #OTHER}
     */
    public String getDescription() {
        return description;
    }
}
