package com.quillmar.gnupg;

/** The bits in which the natives pass the flags of keys, subkeys, user IDs and signatures. */
final class KeyFlags {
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

    private KeyFlags() {
    }

    static boolean has(int flags, int bit) {
        return (flags & bit) != 0;
    }
}
