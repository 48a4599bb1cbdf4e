package com.quillmar.gnupg;

import java.util.Collections;
import java.util.EnumSet;
import java.util.Set;

/** GPGME's summary of a signature's state, one flag each. */
public enum SignatureSummary {
    /** The signature is fully valid: good, and its key valid in the keyring. */
    VALID(0x0001),
    /**
     * The signature is good (or good with an expired key or signature) and its key is fully or
     * ultimately valid; other flags may add remarks. A good signature by a key of marginal or
     * unknown validity has neither this flag nor {@link #VALID}.
     */
    GREEN(0x0002),
    /** The signature is bad. */
    RED(0x0004),
    /** The signing key has been revoked. */
    KEY_REVOKED(0x0010),
    /** The signing key has expired. */
    KEY_EXPIRED(0x0020),
    /** The signature has expired. */
    SIG_EXPIRED(0x0040),
    /** The signing key is not in the keyring: the signature could not be checked. */
    KEY_MISSING(0x0080),
    /** A certificate revocation list is missing (S/MIME). */
    CRL_MISSING(0x0100),
    /** The certificate revocation list is too old (S/MIME). */
    CRL_TOO_OLD(0x0200),
    /** A policy was not met. */
    BAD_POLICY(0x0400),
    /** A system error stopped the check. */
    SYS_ERROR(0x0800),
    /** The trust-on-first-use model found a conflict. */
    TOFU_CONFLICT(0x1000);

    private final int bit;

    SignatureSummary(int bit) {
        this.bit = bit;
    }

    /** The flags of GPGME's {@code gpgme_sigsum_t} bits. */
    static Set<SignatureSummary> fromBits(int bits) {
        EnumSet<SignatureSummary> set = EnumSet.noneOf(SignatureSummary.class);
        for (SignatureSummary s : values()) {
            if ((bits & s.bit) != 0) {
                set.add(s);
            }
        }
        return Collections.unmodifiableSet(set);
    }
}
