package com.quillmar.gnupg;

import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Raised when GnuPG or GPGME reports an error.
 *
 * <p>The message says what failed and why: GPGME's text for the error followed by the engine's
 * reason where it gave one, for instance
 * {@code "Unusable public key: recipient 1E27...C3 (Dave <dave@example.org>): All subkeys are expired or revoked"}
 * or {@code "Bad signature: ..."}, so that a stack trace or a log line carries the whole
 * account. The parts are there on their own as well: {@link #getDescription()} (GPGME's text)
 * and {@link #getEngineReason()} (the reason). Callers branch on the code:
 *
 * <pre>{@code
 * try {
 *     text = ctx.decrypt(message, DecryptOptions.defaults()).getText();
 * } catch (GnuPGException e) {
 *     if (e.getErrorCode() == ErrorCode.BAD_PASSPHRASE) {
 *         // ask again
 *     }
 * }
 * }</pre>
 *
 * <p>The code and its source follow libgpg-error: the code ({@link #getCode()},
 * {@link #getErrorCode()}) says what went wrong, the source ({@link #getSource()}) which
 * component found it. The same condition has the same code and source whichever operation or
 * form raised it: an error that the library finds itself, or that it hands on as a bare code
 * with no source, counts as found by GPGME ({@link #SOURCE_GPGME}).
 *
 * <p>{@link ErrorCode} lists the codes that this library's operations raise; the int constants
 * below are the numbers of the most common of them.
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
    /** Code of a look-up that matches more than one key ("Ambiguous name"). */
    public static final int AMBIGUOUS = 107;

    /** Source of errors found by GPGME itself. */
    public static final int SOURCE_GPGME = 7;
    /** Source of errors reported by the gpg engine. */
    public static final int SOURCE_GPG = 2;
    /** Source of errors reported by the gpg-agent, such as a bad passphrase. */
    public static final int SOURCE_GPGAGENT = 4;
    /** Source of errors reported by the pinentry. */
    public static final int SOURCE_PINENTRY = 5;

    /** gpg's name of a descriptor as the subject of its line ("gpg: -&17: ..."). */
    private static final Pattern DESCRIPTOR_PREFIX = Pattern.compile("-&\\d+: ");
    /** gpg's name of a descriptor anywhere else, with the quotes around it. */
    private static final Pattern DESCRIPTOR_NAME = Pattern.compile("[`'\"]?-&\\d+['\"]?");
    /**
     * gpg's closing status line, which names only the operation the caller ran ("FAILURE encrypt:
     * text"); group 1 is the text. An ERROR line names the step that failed and so tells more.
     */
    private static final Pattern STATUS_LINE = Pattern.compile("FAILURE [^ :]+: (.+)");
    /** A diagnostic that only names the step that failed ("gpg: encryption failed: text"). */
    private static final Pattern FAILED_STEP = Pattern.compile("gpg: [^:]+ failed: (.+)");

    /**
     * The engine's own account of the failure as the natives write it; {@link #getEngineReason()}
     * gives it cleaned.
     */
    private String engineReason;
    /** The libgpg-error code, 0 when the message carried no error value. */
    private final int code;
    /** The component that found the error; GPGME's for a bare code. */
    private final int source;
    /** GPGME's text for the error: the message as raised without its leading number. */
    private final String description;

    /**
     * Creates an exception from the message the natives raise: {@code "N: text"}, with
     * {@code N} a GPGME error value in unsigned decimal (a whole value, or a bare code with no
     * source) and GPGME's text for it. A message without a leading number is taken as the
     * description, with code 0.
     *
     * @param message the message as raised, normally {@code "N: text"}
     */
    public GnuPGException(String message) {
        super(message);
        long value = leadingErrorValue(message);
        code = value < 0 ? 0 : (int) (value & 0xFFFF);
        int raisedBy = value < 0 ? 0 : (int) ((value >>> 24) & 0x7F);
        source = raisedBy == 0 && code != 0 ? SOURCE_GPGME : raisedBy;
        description = value < 0 ? message : message.substring(message.indexOf(": ") + 2);
    }

    /** A copy of failure, reason and stack trace included, for a subclass that tells more. */
    GnuPGException(GnuPGException failure) {
        this(failure.raised());
        engineReason = failure.engineReason;
        setStackTrace(failure.getStackTrace());
    }

    /** An error the library finds itself, with GPGME's text for its code and the reason. */
    static GnuPGException of(ErrorCode code, String reason) {
        return of(code.getCode(), code.getDescription(), reason);
    }

    /** An error the library finds itself: its code, GPGME's description and the reason. */
    static GnuPGException of(int code, String description, String reason) {
        GnuPGException e = new GnuPGException(code + ": " + description);
        e.engineReason = reason;
        return e;
    }

    /**
     * Returns what failed and why: {@link #getDescription()}, then ": " and
     * {@link #getEngineReason()} when the engine gave a reason.
     *
     * @return the message, never with a leading error number
     */
    @Override
    public String getMessage() {
        String reason = getEngineReason();
        if (description == null) {
            return reason;
        }
        return reason == null ? description : description + ": " + reason;
    }

    /**
     * Returns the whole error value, as libgpg-error composes it from {@link #getSource()} and
     * {@link #getCode()}: the source in bits 24 to 30, the code in the low 16 bits.
     *
     * @return the unsigned 32-bit error value, 0 when the exception carries no code
     */
    public long getErrorValue() {
        return (long) source << 24 | code;
    }

    /**
     * Returns the libgpg-error code: what went wrong, for instance {@link #BAD_PASSPHRASE}
     * or {@link #CANCELED}.
     *
     * @return the code, 0 when the exception carries none
     */
    public int getCode() {
        return code;
    }

    /**
     * Returns the constant of the error code.
     *
     * @return the code's constant, {@link ErrorCode#OTHER} for one that {@link ErrorCode} does
     *     not list or for none; {@link #getCode()} keeps the number
     */
    public ErrorCode getErrorCode() {
        return ErrorCode.of(code);
    }

    /**
     * Returns the error source: the component that found the error, for instance
     * {@link #SOURCE_GPGME} or {@link #SOURCE_GPGAGENT}. An error that the library finds itself
     * or hands on as a bare code counts as GPGME's.
     *
     * @return the libgpg-error source, 0 when the exception carries no code
     */
    public int getSource() {
        return source;
    }

    /**
     * Returns what the engine said about the failure, beyond the error code: its {@code ERROR},
     * {@code FAILURE} and {@code IMPORT_PROBLEM} status lines with their error texts (for
     * instance {@code "FAILURE import: Permission denied"}), the failure lines of its
     * diagnostics, that the engine ended before it finished, or why an engine or home directory
     * was refused. Verification, signing and encryption name here what they found: every
     * signature with its signer and status, and each refused recipient or signer with GPGME's
     * reason (for instance
     * {@code "recipient 1E27...C3 (Dave <dave@example.org>): All subkeys are expired or revoked"}).
     * The names gpg gives the descriptors GPGME hands it ({@code "-&17"}) are left out: they
     * differ from call to call and name nothing the caller knows. So are gpg's closing status
     * line and its "... failed" diagnostics when they say no more than {@link #getDescription()}
     * ({@code "FAILURE encrypt: Unusable public key"}, {@code "gpg: encryption failed: Unusable
     * public key"} under "Unusable public key"); one with another text ({@code "gpg: signing
     * failed: No space left on device"}) stays, and so does an {@code ERROR} line, which names
     * the step that failed ({@code "ERROR pkdecrypt_failed: Bad passphrase"}).
     *
     * @return the reason, or null when the engine gave none or nothing beyond the description
     */
    public String getEngineReason() {
        return withoutRestatements(withoutDescriptorNames(engineReason), description);
    }

    /**
     * Returns GPGME's text for the error, for instance {@code "Bad passphrase"}: the message
     * without the engine's reason.
     *
     * @return the description
     */
    public String getDescription() {
        return description;
    }

    /**
     * The reason without gpg's names for the descriptors GPGME hands it: "gpg: -&17: encryption
     * failed" becomes "gpg: encryption failed", "can't open '-&17'" becomes "can't open the
     * data". Null for no reason or one that said nothing else.
     */
    static String withoutDescriptorNames(String reason) {
        if (reason == null || reason.indexOf("-&") < 0) {
            return reason;
        }
        String cleaned = DESCRIPTOR_PREFIX.matcher(reason).replaceAll("");
        cleaned = DESCRIPTOR_NAME.matcher(cleaned).replaceAll("the data").trim();
        return cleaned.isEmpty() ? null : cleaned;
    }

    /**
     * The reason without the parts (joined by "; ") and diagnostic lines (by " | ") that only
     * repeat the description after the name of the operation that failed. Null when nothing is
     * left.
     */
    static String withoutRestatements(String reason, String description) {
        if (reason == null || description == null) {
            return reason;
        }
        List<String> parts = new ArrayList<>();
        for (String part : reason.split("; ")) {
            List<String> lines = new ArrayList<>();
            for (String line : part.split(" \\| ")) {
                if (!restates(line, description)) {
                    lines.add(line);
                }
            }
            if (!lines.isEmpty()) {
                parts.add(String.join(" | ", lines));
            }
        }
        return parts.isEmpty() ? null : String.join("; ", parts);
    }

    private static boolean restates(String line, String description) {
        for (Pattern p : new Pattern[] {STATUS_LINE, FAILED_STEP}) {
            Matcher m = p.matcher(line.trim());
            if (m.matches() && m.group(1).equalsIgnoreCase(description)) {
                return true;
            }
        }
        return false;
    }

    /** The message as it was raised. */
    private String raised() {
        return super.getMessage();
    }

    /** The unsigned decimal number before the first ": " of the message; -1 for none. */
    private static long leadingErrorValue(String message) {
        if (message == null) {
            return -1;
        }
        int colon = message.indexOf(": ");
        if (colon <= 0 || colon > 10) {
            return -1;
        }
        long value = 0;
        for (int i = 0; i < colon; i++) {
            char c = message.charAt(i);
            if (c < '0' || c > '9') {
                return -1;
            }
            value = value * 10 + (c - '0');
        }
        return value <= 0xFFFF_FFFFL ? value : -1;
    }
}
