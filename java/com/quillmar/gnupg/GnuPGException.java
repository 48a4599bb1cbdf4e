package com.quillmar.gnupg;

/**
 * Raised when GnuPG or GPGME reports an error.
 *
 * <p>The message has the form {@code "N: text"}: the whole GPGME error value {@code N} in
 * unsigned decimal, followed by GPGME's description of it. The value combines an error code
 * (its low 16 bits) with the component that reported it, the error source (bits 24 to 30), as
 * libgpg-error defines them. Callers branch on the code:
 *
 * <pre>{@code
 * try {
 *     text = ctx.decrypt(message);
 * } catch (GnuPGException e) {
 *     if (e.getCode() == GnuPGException.BAD_PASSPHRASE) {
 *         // ask again
 *     }
 * }
 * }</pre>
 *
 * <p>The codes of the errors that this library's operations commonly raise are provided as
 * constants; any other libgpg-error code can be compared with {@link #getCode()} just as well.
 */
public class GnuPGException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    /** Code of an unspecific failure ("General error"). */
    public static final int GENERAL = 1;
    /** Code of a signature that does not match its text ("Bad signature"). */
    public static final int BAD_SIGNATURE = 8;
    /** Code of a missing public key, for instance the signer's ("No public key"). */
    public static final int NO_PUBKEY = 9;
    /** Code of a passphrase the agent refused ("Bad passphrase"). */
    public static final int BAD_PASSPHRASE = 11;
    /** Code of a missing secret key, for instance to decrypt ("No secret key"). */
    public static final int NO_SECKEY = 17;
    /** Code of a key that cannot be used, or an import that took no key ("Unusable public key"). */
    public static final int UNUSABLE_PUBKEY = 53;
    /** Code of a secret key that cannot be used, for instance an expired signing key ("Unusable secret key"). */
    public static final int UNUSABLE_SECKEY = 54;
    /** Code of damaged OpenPGP data ("Bad data"). */
    public static final int BAD_DATA = 89;
    /** Code of a revoked key, for instance a signer revoked after signing ("Certificate revoked"). */
    public static final int CERT_REVOKED = 94;
    /** Code of a decryption that failed, for instance of a damaged message ("Decryption failed"). */
    public static final int DECRYPT_FAILED = 152;
    /** Code of an expired key, for instance a signer that expired after signing ("Key expired"). */
    public static final int KEY_EXPIRED = 153;
    /** Code of a signature past its expiry ("Signature expired"). */
    public static final int SIG_EXPIRED = 154;
    /** Code of an invalid argument, for instance a malformed fingerprint ("Invalid value"). */
    public static final int INV_VALUE = 55;
    /** Code of input without OpenPGP data, for instance an unsigned text to verify ("No data"). */
    public static final int NO_DATA = 58;
    /** Code of an operation that ran out of its time limit ("Timeout"). */
    public static final int TIMEOUT = 62;
    /** Code of a refused engine program, for instance one that is not gpg ("Invalid crypto engine"). */
    public static final int INV_ENGINE = 150;
    /** Code of an engine that ended before it finished the operation ("Operation not yet finished"). */
    public static final int UNFINISHED = 199;
    /** Code of a refused combination, for instance deleting a key that has a secret part ("Conflicting use"). */
    public static final int CONFLICT = 70;
    /** Code of a cancelled request, for instance a passphrase provider that returned null ("Operation cancelled"). */
    public static final int CANCELED = 99;
    /** Code of something looked for and not there, for instance a key the keyserver does not have ("Not found"). */
    public static final int NOT_FOUND = 27;
    /** Code of a keyserver that could not be reached or none configured ("No keyserver available"). */
    public static final int NO_KEYSERVER = 186;
    /** Code of the end of a list, for instance a fingerprint that matches no key ("End of file"). */
    public static final int EOF = 16383;

    /** Source of errors found by GPGME itself. */
    public static final int SOURCE_GPGME = 7;
    /** Source of errors reported by the gpg engine. */
    public static final int SOURCE_GPG = 2;
    /** Source of errors reported by the gpg-agent, such as a bad passphrase. */
    public static final int SOURCE_GPGAGENT = 4;
    /** Source of errors reported by the pinentry. */
    public static final int SOURCE_PINENTRY = 5;

    /** The engine's own account of the failure; written by the library's natives. */
    private String engineReason;
    /** The error value the message starts with, 0 for none; read once from the message. */
    private final long errorValue;

    /**
     * Creates an exception with the given message.
     *
     * @param message the message, normally {@code "N: text"}
     */
    public GnuPGException(String message) {
        super(message);
        errorValue = leadingErrorValue(message);
    }

    /** An error the library finds itself: a bare code, GPGME's description and the reason. */
    static GnuPGException of(int code, String description, String reason) {
        GnuPGException e = new GnuPGException(code + ": " + description);
        e.engineReason = reason;
        return e;
    }

    /** Takes on the reason of the failure that this exception reports in more detail. */
    final void setEngineReason(String reason) {
        engineReason = reason;
    }

    /**
     * Returns the whole GPGME error value, read from the message.
     *
     * @return the unsigned 32-bit error value, or 0 when the message does not start with one
     */
    public long getErrorValue() {
        return errorValue;
    }

    /**
     * Returns the error code: the low 16 bits of the error value, for instance
     * {@link #BAD_PASSPHRASE} or {@link #CANCELED}.
     *
     * @return the libgpg-error code, 0 when the message carries no error value
     */
    public int getCode() {
        return (int) (getErrorValue() & 0xFFFF);
    }

    /**
     * Returns the error source: bits 24 to 30 of the error value, the component that reported
     * the error (for instance {@link #SOURCE_GPGME} or {@link #SOURCE_GPGAGENT}); 0 when none is
     * named.
     *
     * @return the libgpg-error source
     */
    public int getSource() {
        return (int) ((getErrorValue() >>> 24) & 0x7F);
    }

    /**
     * Returns what the engine said about the failure, beyond the error value: its {@code ERROR},
     * {@code FAILURE} and {@code IMPORT_PROBLEM} status lines with their error texts (for
     * instance {@code "FAILURE import: Permission denied"}), that the engine ended before it
     * finished, or why an engine or home directory was refused. Verification, signing and
     * encryption name here what they found: every signature with its signer and status, and
     * each refused recipient or signer with GPGME's reason (for instance
     * {@code "recipient 1E27...C3 (Dave <dave@example.org>): All subkeys are expired or revoked"}).
     *
     * @return the reason, or null when the engine gave none
     */
    public String getEngineReason() {
        return engineReason;
    }

    /**
     * Returns GPGME's description of the error: the message without its leading number.
     *
     * @return the description, or the whole message when it carries no error value
     */
    public String getDescription() {
        String message = getMessage();
        if (message == null || errorValue == 0) {
            return message;
        }
        return message.substring(message.indexOf(": ") + 2);
    }

    /** The unsigned decimal number before the first ": " of the message; 0 for none. */
    private static long leadingErrorValue(String message) {
        if (message == null) {
            return 0;
        }
        int colon = message.indexOf(": ");
        if (colon <= 0 || colon > 10) {
            return 0;
        }
        long value = 0;
        for (int i = 0; i < colon; i++) {
            char c = message.charAt(i);
            if (c < '0' || c > '9') {
                return 0;
            }
            value = value * 10 + (c - '0');
        }
        return value <= 0xFFFF_FFFFL ? value : 0;
    }
}
