package com.quillmar.gnupg;

import java.time.Instant;

/**
 * One signature that a signing made, as the engine reports it on creating it (gpg's
 * {@code SIG_CREATED} line): the key, the algorithms, the signature class, the time and the
 * mode. An immutable copy of GPGME's record; equal when every field is.
 *
 * <pre>{@code
 * Signing made = ctx.sign(Files.readAllBytes(release), SignOptions.detached().by(RELEASE_KEY));
 * for (CreatedSignature s : made.getSignatures()) {
 *     System.out.println(s.getFingerprint() + " " + s.getHashAlgorithm() + " " + s.getCreated());
 * }
 * }</pre>
 */
public final class CreatedSignature extends Value {
    private final String fingerprint;
    private final String publicKeyAlgorithm;
    private final String hashAlgorithm;
    private final int signatureClass;
    private final Instant created;
    private final SignatureMode mode;

    CreatedSignature(String fingerprint, String publicKeyAlgorithm, String hashAlgorithm, int signatureClass,
            long created, int mode) {
        this.fingerprint = fingerprint;
        this.publicKeyAlgorithm = publicKeyAlgorithm;
        this.hashAlgorithm = hashAlgorithm;
        this.signatureClass = signatureClass;
        this.created = instant(created);
        this.mode = SignatureMode.fromCode(mode);
    }

    /** @return the fingerprint of the key (a signing subkey's, where one signed) that made the signature */
    public String getFingerprint() {
        return fingerprint;
    }

    /** @return the public-key algorithm, e.g. {@code "EdDSA"} or {@code "RSA"}; null when unknown */
    public String getPublicKeyAlgorithm() {
        return publicKeyAlgorithm;
    }

    /** @return the hash algorithm, e.g. {@code "SHA512"}; null when unknown */
    public String getHashAlgorithm() {
        return hashAlgorithm;
    }

    /**
     * @return the OpenPGP signature class: {@code 0x00} for binary data, {@code 0x01} for text
     *     (a clear-text signature, or one made in text mode)
     */
    public int getSignatureClass() {
        return signatureClass;
    }

    /** @return when the signature was made; null when the engine did not say */
    public Instant getCreated() {
        return created;
    }

    /** @return the mode of the signature: normal, detached or clear-text; null for one unknown to this library */
    public SignatureMode getMode() {
        return mode;
    }

    /**
     * Reports whether the signature was made by the key with the fingerprint (case and spaces do
     * not matter). The engine names the signing subkey: give its fingerprint where one signed.
     *
     * @param fingerprint a fingerprint
     * @return true when it names the signing key
     */
    public boolean isBy(String fingerprint) {
        String wanted = DataSignature.normalize(fingerprint);
        return !wanted.isEmpty() && wanted.equals(DataSignature.normalize(this.fingerprint));
    }

    @Override
    Object[] content() {
        return new Object[] {fingerprint, publicKeyAlgorithm, hashAlgorithm, signatureClass, created, mode};
    }

    @Override
    Object[] keyFields() {
        return new Object[] {"fingerprint", fingerprint, "mode", mode, "algorithm", publicKeyAlgorithm,
                "hash", hashAlgorithm, "class", String.format("0x%02x", signatureClass), "created", created};
    }
}
