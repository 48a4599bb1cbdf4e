package com.quillmar.gnupg;

/** How far the keyring trusts that a key or user ID belongs to its owner, or the owner's trust. */
public enum Validity {
    /** Not known (GPGME's value 0). */
    UNKNOWN,
    /** Not defined: no trust computed yet. */
    UNDEFINED,
    /** Never valid or trusted. */
    NEVER,
    /** Marginally valid or trusted. */
    MARGINAL,
    /** Fully valid or trusted. */
    FULL,
    /** Ultimately valid or trusted: the keyring owner's own key. */
    ULTIMATE;

    /**
     * The validity for GPGME's number.
     *
     * @param value GPGME's {@code gpgme_validity_t}
     * @return the validity; {@link #UNKNOWN} for a number out of range
     */
    public static Validity fromValue(int value) {
        Validity[] all = values();
        return value >= 0 && value < all.length ? all[value] : UNKNOWN;
    }
}
