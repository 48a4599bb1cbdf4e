package com.quillmar.gnupg;

import java.util.Objects;

/**
 * How {@link GnuPGContext#decrypt(String, DecryptOptions) decrypt} treats the signatures of a
 * message, with the call settings of {@link OperationOptions}.
 *
 * <pre>{@code
 * Decryption d = ctx.decrypt(message, DecryptOptions.defaults());                  // signatures reported
 * Decryption s = ctx.decrypt(message, DecryptOptions.defaults().verify());         // a good signature required
 * Decryption r = ctx.decrypt(message, DecryptOptions.defaults()
 *         .requireSigner(SignerPolicy.signedBy(RELEASE_KEY)));                           // by this key, while valid
 * }</pre>
 *
 * <p>By default a decryption reports the signatures it found ({@link Decryption#getSignatures()})
 * and judges none of them: an unsigned message or a bad signature does not fail it. A symmetric
 * message's passphrase is asked of the context's passphrase provider. Values are immutable: each
 * method returns a changed copy.
 */
public final class DecryptOptions extends OperationOptions<DecryptOptions> {
    /** How the signatures are judged. */
    private enum Check {
        NONE,
        GOOD,
        SIGNER
    }

    private static final DecryptOptions DEFAULTS = new DecryptOptions(CallLimits.NONE, Check.NONE, null);

    private final Check check;
    private final SignerPolicy policy;

    private DecryptOptions(CallLimits limits, Check check, SignerPolicy policy) {
        super(limits);
        this.check = check;
        this.policy = policy;
    }

    /**
     * Decryption that reports the message's signatures without judging them.
     *
     * @return the default options
     */
    public static DecryptOptions defaults() {
        return DEFAULTS;
    }

    /**
     * Demands a good signature: the call raises {@link GnuPGException} when the message carries
     * none (code {@link GnuPGException#NO_DATA}, "no signature") or none of its signatures is good,
     * and writes no output file. Any key of the keyring may have made it; demand a signer with
     * {@link #requireSigner(SignerPolicy)}.
     *
     * @return the changed options
     */
    public DecryptOptions verify() {
        return new DecryptOptions(limits, check == Check.SIGNER ? check : Check.GOOD, policy);
    }

    /**
     * Demands a signature that the policy accepts (by default: a good signature by one of its keys,
     * made while the key was valid), as {@link VerifyOptions#signedBy(SignerPolicy)} does for a
     * verification; otherwise the call raises naming every signature found, and writes no output file.
     *
     * @param policy the signers accepted and how
     * @return the changed options
     */
    public DecryptOptions requireSigner(SignerPolicy policy) {
        return new DecryptOptions(limits, Check.SIGNER, Objects.requireNonNull(policy, "policy"));
    }

    @Override
    DecryptOptions with(CallLimits changed) {
        return new DecryptOptions(changed, check, policy);
    }

    /** Whether the native must raise unless a signature is good. */
    boolean requiresGoodSignature() {
        return check != Check.NONE;
    }

    /** The policy to apply to the signatures found, or null for none. */
    SignerPolicy signerPolicy() {
        return policy;
    }

    @Override
    Object[] ownFields() {
        return new Object[] {"signatures", check == Check.NONE ? "reported" : check == Check.GOOD ? "good one required"
                : "signer required", "policy", policy};
    }
}
