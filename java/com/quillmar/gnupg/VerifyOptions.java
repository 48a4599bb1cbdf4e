package com.quillmar.gnupg;

import java.util.Objects;

/**
 * Whose signature a verification demands, with the call settings of {@link OperationOptions}.
 *
 * <pre>{@code
 * // a release: signed by this key while it was valid, or the call raises
 * ctx.verifyDetached(signature, tarball, VerifyOptions.signedBy(RELEASE_KEY_FINGERPRINT));
 * // a report of whatever signatures there are
 * Verification v = ctx.verify(signedMessage, VerifyOptions.any());
 * }</pre>
 *
 * <p>Every verification raises {@link GnuPGException} for data that carries no signature (code
 * {@link GnuPGException#NO_DATA}) and unless at least one signature is good. A good signature
 * proves only that the holder of some key of the keyring signed; to know who, name the signer:
 * {@link #signedBy(String...)} accepts a good signature by one of the given keys made while the
 * key was valid, and refuses one by a revoked key or made after the key expired (see
 * {@link SignerPolicy} for what may be accepted besides). Values are immutable: each method
 * returns a changed copy.
 */
public final class VerifyOptions extends OperationOptions<VerifyOptions> {
    private static final VerifyOptions ANY = new VerifyOptions(CallLimits.NONE, null);

    private final SignerPolicy policy;

    private VerifyOptions(CallLimits limits, SignerPolicy policy) {
        super(limits);
        this.policy = policy;
    }

    /**
     * A verification that reports every signature and demands only that one of them is good,
     * whoever made it.
     *
     * @return the options
     */
    public static VerifyOptions any() {
        return ANY;
    }

    /**
     * A verification that demands a good signature by one of the keys, made while the key was
     * valid: {@code SignerPolicy.signedBy(fingerprints)}.
     *
     * @param fingerprints full fingerprints of the primary keys (whose signing subkeys count too)
     *     or of signing subkeys, at least one
     * @return the options
     * @throws IllegalArgumentException for no fingerprint or one that is not a full fingerprint
     */
    public static VerifyOptions signedBy(String... fingerprints) {
        return signedBy(SignerPolicy.signedBy(fingerprints));
    }

    /**
     * A verification that demands a signature the policy accepts; otherwise the call raises
     * {@link GnuPGException} whose message names every signature found and why each was refused.
     *
     * @param policy the signers accepted and how
     * @return the options
     */
    public static VerifyOptions signedBy(SignerPolicy policy) {
        return new VerifyOptions(CallLimits.NONE, Objects.requireNonNull(policy, "policy"));
    }

    @Override
    VerifyOptions with(CallLimits changed) {
        return new VerifyOptions(changed, policy);
    }

    /** The policy to apply to the signatures found, or null for none. */
    SignerPolicy signerPolicy() {
        return policy;
    }

    @Override
    Object[] ownFields() {
        return new Object[] {"signer", policy == null ? "any" : policy};
    }
}
