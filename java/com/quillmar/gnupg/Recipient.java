package com.quillmar.gnupg;

/** A key a decrypted message was encrypted to, as the message names it. An immutable copy. */
public final class Recipient {
    private final String keyId;
    private final String publicKeyAlgorithm;
    private final int status;
    private final String statusText;

    Recipient(String keyId, String publicKeyAlgorithm, int status, String statusText) {
        this.keyId = keyId;
        this.publicKeyAlgorithm = publicKeyAlgorithm;
        this.status = status;
        this.statusText = statusText;
    }

    /** @return the 16-digit key ID of the recipient's (encryption sub)key; all zeros for a hidden recipient */
    public String getKeyId() {
        return keyId;
    }

    /** @return the public-key algorithm, e.g. {@code "ECDH"}, or null when GPGME does not know it */
    public String getPublicKeyAlgorithm() {
        return publicKeyAlgorithm;
    }

    /**
     * @return 0 when the keyring holds the secret key, else the {@link GnuPGException} code, e.g.
     *     {@link GnuPGException#NO_SECKEY}
     */
    public int getStatusCode() {
        return status & 0xFFFF;
    }

    /** @return GPGME's description of the status, e.g. {@code "No secret key"} */
    public String getStatusText() {
        return statusText;
    }

    @Override
    public String toString() {
        return keyId + " (" + publicKeyAlgorithm + "): " + statusText;
    }
}
