package com.quillmar.gnupg;

/**
 * A key a decrypted message was encrypted to, as the message names it. An immutable copy; equal when every field is.
 *
 * <pre>{@code
 * for (Recipient r : ctx.decrypt(message, DecryptOptions.defaults()).getRecipients()) {
 *     System.out.println(r.getKeyId() + ": " + r.getStatusText());
 * }
 * }</pre>
 */
public final class Recipient extends Value {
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
     * What the engine reported of this recipient: 0 for the key whose secret part decrypted the
     * message, else the {@link GnuPGException} code, e.g. {@link GnuPGException#NO_SECKEY}. gpg
     * stops at the first secret key that works and reports "No secret key" for every recipient
     * it did not try, so this code also marks keys whose secret part the keyring holds. For
     * hidden recipients (key IDs of zeros) the engine's lines tell which one decrypted; when they
     * do not settle a hidden recipient's outcome, the code is {@code 26} ("No value") and the
     * status text says that it is unknown.
     *
     * @return 0 or the code of the engine's report
     */
    public int getStatusCode() {
        return status & 0xFFFF;
    }

    /** @return GPGME's description of the status, e.g. {@code "No secret key"} */
    public String getStatusText() {
        return statusText;
    }

    @Override
    Object[] content() {
        return new Object[] {keyId, publicKeyAlgorithm, status, statusText};
    }

    @Override
    Object[] keyFields() {
        return new Object[] {"keyId", keyId, "algorithm", publicKeyAlgorithm, "status", statusText};
    }
}
