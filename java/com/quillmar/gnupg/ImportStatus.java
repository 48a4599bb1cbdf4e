package com.quillmar.gnupg;

/**
 * What an import did with one key. An immutable copy of GPGME's import status; equal when every field is.
 *
 * <pre>{@code
 * for (ImportStatus s : ctx.importKeys(Path.of("team.asc")).getStatuses()) {
 *     System.out.println(s.getFingerprint() + (s.isNew() ? " new" : s.isUnchanged() ? " unchanged" : " updated"));
 * }
 * }</pre>
 */
public final class ImportStatus extends Value {
    // GPGME's GPGME_IMPORT_* bits.
    private static final int NEW = 1;
    private static final int UID = 2;
    private static final int SIG = 4;
    private static final int SUBKEY = 8;
    private static final int SECRET = 16;

    private final String fingerprint;
    private final int status;
    private final int error;

    ImportStatus(String fingerprint, int status, int error) {
        this.fingerprint = fingerprint;
        this.status = status;
        this.error = error;
    }

    /** @return the key's fingerprint; null when the engine could not name the key */
    public String getFingerprint() {
        return fingerprint;
    }

    /** @return whether the key was new to the keyring */
    public boolean isNew() {
        return (status & NEW) != 0;
    }

    /** @return whether the import added user IDs to the key */
    public boolean hasNewUserIds() {
        return (status & UID) != 0;
    }

    /** @return whether the import added signatures to the key */
    public boolean hasNewSignatures() {
        return (status & SIG) != 0;
    }

    /** @return whether the import added subkeys to the key */
    public boolean hasNewSubkeys() {
        return (status & SUBKEY) != 0;
    }

    /** @return whether this status is about a secret key */
    public boolean isSecret() {
        return (status & SECRET) != 0;
    }

    /** @return whether nothing at all was new: the key was already there as it came */
    public boolean isUnchanged() {
        return status == 0 && error == 0;
    }

    /** @return GPGME's flag word (GPGME_IMPORT_NEW 1, _UID 2, _SIG 4, _SUBKEY 8, _SECRET 16) */
    public int getStatusFlags() {
        return status;
    }

    /**
     * The key's error as a whole GPGME error value, 0 when the key was taken. Its low 16 bits
     * are the code that {@link GnuPGException#getCode()} would report.
     *
     * @return the error value
     */
    public int getError() {
        return error;
    }

    /** @return the code part of the error, 0 when the key was taken */
    public int getErrorCode() {
        return error & 0xFFFF;
    }

    @Override
    Object[] content() {
        return new Object[] {fingerprint, status, error};
    }

    @Override
    Object[] keyFields() {
        return new Object[] {"fingerprint", fingerprint, "status", status, "error", error == 0 ? null : getErrorCode()};
    }
}
