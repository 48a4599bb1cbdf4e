package com.quillmar.gnupg;

/**
 * What a new key or subkey may be used for, as {@link KeyManager#createKey} and
 * {@link KeyManager#createSubkey} take it.
 */
public enum KeyUsage {
    /** Signing data. */
    SIGN(1),
    /** Encrypting data. */
    ENCRYPT(2),
    /** Certifying other keys and user IDs. */
    CERTIFY(4),
    /** Authentication, for instance as an SSH key. */
    AUTHENTICATE(8);

    private final int flag;

    KeyUsage(int flag) {
        this.flag = flag;
    }

    /** GPGME's creation flag. */
    int flag() {
        return flag;
    }
}
