package com.quillmar.gnupg;

/**
 * GPGME's key-management operations, and key-edit dialogues answered from a script. Each takes
 * the object that answers passphrase requests (a context, or scripted answers) and prints
 * nothing.
 */
final class KeyManagerNative {
    static {
        NativeLibrary.load();
    }

    static final int ADD_USER_ID = 1;
    static final int REVOKE_USER_ID = 2;
    static final int PRIMARY_USER_ID = 3;

    private KeyManagerNative() {
    }

    /** {@code gpgme_op_createkey}; returns the new key's fingerprint. */
    static native String createKey(Object answers, long context, String userId, String algorithm, long expires,
            int flags);

    /** {@code gpgme_op_createsubkey}; returns the fingerprint GPGME reports. */
    static native String createSubkey(Object answers, long context, long key, String algorithm, long expires,
            int flags);

    /** Adds, revokes or makes primary a user ID (one of the constants above). */
    static native void userIdOperation(Object answers, long context, long key, int operation, String userId);

    /** {@code gpgme_op_setexpire}: the primary key when subkeys is null, else the subkeys named. */
    static native void setExpiry(Object answers, long context, long key, long expires, String subkeys);

    /** {@code gpgme_op_keysign} by the signer (0: the context's signers or the default key). */
    static native void certify(Object answers, long context, long key, long signer, String userIds, long expires,
            int flags);

    /** {@code gpgme_op_revsig} of the signer's certifications on the user IDs (LF separated, null for all). */
    static native void revokeCertification(Object answers, long context, long key, long signer, String userIds);

    /** {@code gpgme_op_passwd}: the agent asks for the old passphrase (if any), then the new one. */
    static native void changePassphrase(Object answers, long context, long key);

    /**
     * A key-edit dialogue: the commands answer the main prompt in order, then "save"; the other
     * prompts are answered from the table. A prompt outside the script ends it with an error.
     */
    static native void edit(Object answers, long context, long key, String[] commands, String[] prompts,
            String[] replies);
}
