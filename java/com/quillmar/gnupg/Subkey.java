package com.quillmar.gnupg;

import java.time.Instant;

/**
 * The primary key or a subkey of a key. An immutable copy of the keyring's record; equal when
 * every field is.
 *
 * <pre>{@code
 * for (Subkey k : ctx.getKey("alice@example.org").getSubkeys()) {
 *     System.out.println(k.getFingerprint() + " " + k.getAlgorithmName() + " expires " + k.getExpires());
 * }
 * }</pre>
 */
public final class Subkey extends KeyRecord {
    private final String fingerprint;
    private final String keyId;
    private final String keygrip;
    private final int algorithm;
    private final String algorithmName;
    private final int length;
    private final String curve;
    private final Instant created;
    private final Instant expires;
    private final String cardSerialNumber;

    Subkey(String fingerprint, String keyId, String keygrip, int algorithm, String algorithmName, int length,
            String curve, long created, long expires, int flags, String cardSerialNumber) {
        super(flags);
        this.fingerprint = fingerprint;
        this.keyId = keyId;
        this.keygrip = keygrip;
        this.algorithm = algorithm;
        this.algorithmName = algorithmName;
        this.length = length;
        this.curve = curve;
        this.created = instant(created);
        this.expires = instant(expires);
        this.cardSerialNumber = cardSerialNumber;
    }

    /** @return the fingerprint, upper-case hexadecimal */
    public String getFingerprint() {
        return fingerprint;
    }

    /** @return the long key ID, upper-case hexadecimal */
    public String getKeyId() {
        return keyId;
    }

    /** @return the keygrip, by which gpg-agent knows the secret part; null when not listed */
    public String getKeygrip() {
        return keygrip;
    }

    /**
     * GPGME's number of the public-key algorithm: the OpenPGP number for RSA (1), ElGamal (16)
     * and DSA (17), GPGME's own for ECDSA (301), ECDH (302) and EdDSA (303).
     *
     * @return the algorithm
     */
    public int getAlgorithm() {
        return algorithm;
    }

    /** @return GPGME's name of the algorithm, e.g. "RSA", "EdDSA", "ECDH", "ELG-E"; null when unknown */
    public String getAlgorithmName() {
        return algorithmName;
    }

    /** @return the key length in bits */
    public int getLength() {
        return length;
    }

    /** @return the curve of an elliptic-curve key (e.g. "ed25519", "nistp256"); null for other keys */
    public String getCurve() {
        return curve;
    }

    /** @return when the key was made; null when unknown */
    public Instant getCreated() {
        return created;
    }

    /** @return when the key expires (or expired); null when it does not expire */
    public Instant getExpires() {
        return expires;
    }

    /** @return whether the keyring holds the secret part of this key */
    public boolean isSecret() {
        return has(SECRET);
    }

    /** @return whether the secret part lives on a smartcard */
    public boolean isCardKey() {
        return has(CARD_KEY);
    }

    /** @return the serial number of the smartcard holding the secret part, or null */
    public String getCardSerialNumber() {
        return cardSerialNumber;
    }

    @Override
    boolean capable(int capability) {
        return has(capability);
    }

    @Override
    Object[] content() {
        return new Object[] {fingerprint, keyId, keygrip, algorithm, algorithmName, length, curve, created, expires,
                flags(), cardSerialNumber};
    }

    @Override
    Object[] keyFields() {
        return new Object[] {"fingerprint", fingerprint, "algorithm", algorithmName == null ? algorithm : algorithmName,
                "length", length, "curve", curve, "created", created, "expires", expires, "state", state()};
    }
}
