package com.quillmar.gnupg;

import java.util.StringJoiner;

/**
 * The flags of a record of the keyring: a key, subkey, user ID or key signature. The natives pass
 * the flags of all four in these bits, so each flag means the same wherever it is set.
 */
abstract class KeyFlags extends Value {
    static final int REVOKED = 1;
    static final int EXPIRED = 1 << 1;
    static final int DISABLED = 1 << 2;
    static final int INVALID = 1 << 3;
    static final int CAN_ENCRYPT = 1 << 4;
    static final int CAN_SIGN = 1 << 5;
    static final int CAN_CERTIFY = 1 << 6;
    static final int CAN_AUTHENTICATE = 1 << 7;
    static final int SECRET = 1 << 8;
    static final int CARD_KEY = 1 << 9;
    static final int EXPORTABLE = 1 << 10;

    private final int flags;

    KeyFlags(int flags) {
        this.flags = flags;
    }

    /**
     * Whether GPGME flags this as revoked: a key, subkey or user ID that has been revoked, or a
     * key signature that is a revocation.
     *
     * @return the revoked flag
     */
    public boolean isRevoked() {
        return has(REVOKED);
    }

    /**
     * Whether GPGME flags this as invalid, for instance a user ID without a valid self-signature.
     *
     * @return the invalid flag
     */
    public boolean isInvalid() {
        return has(INVALID);
    }

    final boolean has(int bit) {
        return (flags & bit) != 0;
    }

    /** The flag bits, for the content of a value. */
    final int flags() {
        return flags;
    }

    /** The states that make the record unusable, for the text of a value: e.g. "revoked expired"; null for none. */
    final String state() {
        StringJoiner state = new StringJoiner(" ");
        if (has(REVOKED)) {
            state.add("revoked");
        }
        if (has(EXPIRED)) {
            state.add("expired");
        }
        if (has(DISABLED)) {
            state.add("disabled");
        }
        if (has(INVALID)) {
            state.add("invalid");
        }
        return state.length() == 0 ? null : state.toString();
    }
}
