package com.quillmar.gnupg;

import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/**
 * What a signing made: one {@link CreatedSignature} for each signer, and the output when the call
 * returns it. An immutable copy of GPGME's signing result. A signer that the engine refuses fails
 * the whole call instead: its {@link GnuPGException} names each refused signer with the reason
 * in {@link GnuPGException#getEngineReason()}. Two are equal when their signatures and output are.
 *
 * <pre>{@code
 * Signing made = ctx.sign(Files.readAllBytes(release), SignOptions.detached().by(RELEASE_KEY).policyUrl(POLICY));
 * Files.write(signatureFile, made.getData());
 * }</pre>
 */
public final class Signing extends Value {
    private final List<CreatedSignature> signatures;
    private final byte[] data;

    Signing(CreatedSignature[] signatures) {
        this(Collections.unmodifiableList(Arrays.asList(signatures.clone())), null);
    }

    private Signing(List<CreatedSignature> signatures, byte[] data) {
        this.signatures = signatures;
        this.data = data;
    }

    /** This result with the output that the call returns. */
    Signing withData(byte[] output) {
        return new Signing(signatures, output);
    }

    /** @return the signatures made, one for each signing key, in the engine's order */
    public List<CreatedSignature> getSignatures() {
        return signatures;
    }

    /**
     * @return a copy of the output (the signed message, the detached signature or the encrypted
     *     message), or null when the call wrote it elsewhere (stream, file and buffer forms)
     */
    public byte[] getData() {
        return copy(data);
    }

    /** @return the output decoded as UTF-8, or null as for {@link #getData()} */
    public String getText() {
        return utf8(data);
    }

    @Override
    Object[] content() {
        return new Object[] {signatures, data};
    }

    @Override
    Object[] keyFields() {
        return new Object[] {"signatures", signatures};
    }
}
