package com.quillmar.gnupg;

/** Why a key or subkey is revoked, as the revocation states it. */
public enum RevocationReason {
    /** No reason given. */
    UNSPECIFIED,
    /** The secret key may be known to others. */
    COMPROMISED,
    /** Another key replaces it. */
    SUPERSEDED,
    /** It is no longer used. */
    RETIRED;

    /** The engine's number for the reason. */
    String code() {
        return Integer.toString(ordinal());
    }
}
