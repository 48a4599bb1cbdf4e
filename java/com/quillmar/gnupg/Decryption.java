package com.quillmar.gnupg;

import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/**
 * What a decryption found: to whom the message was encrypted, its file name, whether it was
 * signed and by whom, and the plaintext when the call returned it. An immutable copy of GPGME's
 * decryption and verification results; equal when every field is, the plaintext included.
 *
 * <pre>{@code
 * Decryption d = ctx.decrypt(message, DecryptOptions.defaults().requireSigner(SignerPolicy.signedBy(ALICE)));
 * String text = d.getText();
 * DataSignature by = d.getVerification().requireSignedBy(ALICE);
 * }</pre>
 */
public final class Decryption extends Value {
    private final List<Recipient> recipients;
    private final String fileName;
    private final String symmetricAlgorithm;
    private final String unsupportedAlgorithm;
    private final boolean wrongKeyUsage;
    private final boolean legacyWithoutIntegrity;
    private final Verification verification;
    private final byte[] data;

    Decryption(Recipient[] recipients, String fileName, String symmetricAlgorithm, String unsupportedAlgorithm,
            boolean wrongKeyUsage, boolean legacyWithoutIntegrity, Verification verification) {
        this(Collections.unmodifiableList(Arrays.asList(recipients.clone())), fileName, symmetricAlgorithm,
                unsupportedAlgorithm, wrongKeyUsage, legacyWithoutIntegrity, verification, null);
    }

    private Decryption(List<Recipient> recipients, String fileName, String symmetricAlgorithm,
            String unsupportedAlgorithm, boolean wrongKeyUsage, boolean legacyWithoutIntegrity,
            Verification verification, byte[] data) {
        this.recipients = recipients;
        this.fileName = fileName;
        this.symmetricAlgorithm = symmetricAlgorithm;
        this.unsupportedAlgorithm = unsupportedAlgorithm;
        this.wrongKeyUsage = wrongKeyUsage;
        this.legacyWithoutIntegrity = legacyWithoutIntegrity;
        this.verification = verification;
        this.data = data;
    }

    Decryption withData(byte[] plaintext) {
        return new Decryption(recipients, fileName, symmetricAlgorithm, unsupportedAlgorithm, wrongKeyUsage,
                legacyWithoutIntegrity, verification, plaintext);
    }

    /** @return the keys the message was encrypted to, in its order */
    public List<Recipient> getRecipients() {
        return recipients;
    }

    /** @return the file name the message carries, or null */
    public String getFileName() {
        return fileName;
    }

    /** @return the session's cipher and mode, e.g. {@code "AES256.CFB"}, or null when unknown */
    public String getSymmetricAlgorithm() {
        return symmetricAlgorithm;
    }

    /** @return the algorithm that stopped decryption, or null */
    public String getUnsupportedAlgorithm() {
        return unsupportedAlgorithm;
    }

    /** @return whether the key should not have been used for encryption */
    public boolean isWrongKeyUsage() {
        return wrongKeyUsage;
    }

    /** @return whether the message is of a legacy kind without integrity protection */
    public boolean isLegacyWithoutIntegrity() {
        return legacyWithoutIntegrity;
    }

    /** @return whether the message carried signatures, good or not */
    public boolean isSigned() {
        return verification.isSigned();
    }

    /** @return the signatures the message carried; empty for an unsigned message */
    public List<DataSignature> getSignatures() {
        return verification.getSignatures();
    }

    /** @return the verification of the signatures, see {@link Verification#requireSignedBy(String...)} */
    public Verification getVerification() {
        return verification;
    }

    /** @return a copy of the plaintext, or null when the call wrote it elsewhere */
    public byte[] getData() {
        return copy(data);
    }

    /** @return the plaintext decoded as UTF-8, or null as for {@link #getData()} */
    public String getText() {
        return utf8(data);
    }

    @Override
    Object[] content() {
        return new Object[] {recipients, fileName, symmetricAlgorithm, unsupportedAlgorithm, wrongKeyUsage,
                legacyWithoutIntegrity, verification, data};
    }

    @Override
    Object[] keyFields() {
        return new Object[] {"recipients", recipients, "fileName", fileName, "signatures", getSignatures()};
    }
}
