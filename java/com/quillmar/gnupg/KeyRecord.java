package com.quillmar.gnupg;

/**
 * What a key and each of its subkeys share: GPGME gives key and subkey records the same state
 * and capability flags, which the natives pass in the same bits.
 */
abstract class KeyRecord extends KeyFlags {
    KeyRecord(int flags) {
        super(flags);
    }

    /** @return whether the key has expired */
    public boolean isExpired() {
        return has(EXPIRED);
    }

    /** @return whether the key has been disabled */
    public boolean isDisabled() {
        return has(DISABLED);
    }

    /**
     * Whether the key can encrypt. A subkey can when it is meant to; a whole key can when it has
     * a usable subkey for it and is itself neither revoked, expired, disabled nor invalid. For a
     * disabled key this is false although gpg's key capabilities (and GPGME's flags) still list
     * the capability.
     *
     * @return whether the key can encrypt
     */
    public boolean canEncrypt() {
        return capable(CAN_ENCRYPT);
    }

    /**
     * Whether the key can sign data; see {@link #canEncrypt()} for what counts.
     *
     * @return whether the key can sign
     */
    public boolean canSign() {
        return capable(CAN_SIGN);
    }

    /**
     * Whether the key can certify other keys; see {@link #canEncrypt()} for what counts.
     *
     * @return whether the key can certify
     */
    public boolean canCertify() {
        return capable(CAN_CERTIFY);
    }

    /**
     * Whether the key can authenticate; see {@link #canEncrypt()} for what counts.
     *
     * @return whether the key can authenticate
     */
    public boolean canAuthenticate() {
        return capable(CAN_AUTHENTICATE);
    }

    /** Whether a capability flag counts for this record: a subkey's own, a whole key's while it is in force. */
    abstract boolean capable(int capability);
}
