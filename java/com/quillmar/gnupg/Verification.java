package com.quillmar.gnupg;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/**
 * What a verification found: every signature with its signer and status, and the signed data
 * when the call returned it. An immutable copy of GPGME's verification result.
 *
 * <p>The methods that return a verification raise unless at least one signature is
 * {@linkplain DataSignature#isGood() good}; the others are listed with their status. A good
 * signature proves only that the holder of some key in the keyring signed: decide whom to
 * trust with {@link #requireSignedBy(String...)}:
 *
 * <pre>{@code
 * Verification v = ctx.verifyDetached(signature, release, VerifyOptions.signedBy(RELEASE_KEY_FINGERPRINT));
 * DataSignature by = v.requireSignedBy(RELEASE_KEY_FINGERPRINT);
 * }</pre>
 *
 * <p>Two are equal when their signatures, file names and data are.
 */
public final class Verification extends Value {
    private final List<DataSignature> signatures;
    private final String fileName;
    private final byte[] data;

    Verification(DataSignature[] signatures, String fileName) {
        this(Collections.unmodifiableList(Arrays.asList(signatures.clone())), fileName, null);
    }

    private Verification(List<DataSignature> signatures, String fileName, byte[] data) {
        this.signatures = signatures;
        this.fileName = fileName;
        this.data = data;
    }

    /** This verification with the signed data that the call returns. */
    Verification withData(byte[] signedData) {
        return new Verification(signatures, fileName, signedData);
    }

    /** @return every signature in the order of the message; empty for unsigned data */
    public List<DataSignature> getSignatures() {
        return signatures;
    }

    /** @return the signatures that are good */
    public List<DataSignature> getGoodSignatures() {
        List<DataSignature> good = new ArrayList<>();
        for (DataSignature s : signatures) {
            if (s.isGood()) {
                good.add(s);
            }
        }
        return Collections.unmodifiableList(good);
    }

    /** @return whether the data carries any signature */
    public boolean isSigned() {
        return !signatures.isEmpty();
    }

    /** @return whether at least one signature is good */
    public boolean hasGoodSignature() {
        return !getGoodSignatures().isEmpty();
    }

    /**
     * @return the file name the signed message carries, or null; it is not covered by the
     *     signature
     */
    public String getFileName() {
        return fileName;
    }

    /**
     * @return a copy of the signed data, or null when the call wrote it elsewhere (stream and
     *     buffer forms) or the signature is detached
     */
    public byte[] getData() {
        return copy(data);
    }

    /** @return the signed data decoded as UTF-8, or null as for {@link #getData()} */
    public String getText() {
        return utf8(data);
    }

    /**
     * Demands that a good signature was made by one of the given keys while it was valid, and
     * returns it: {@link SignerPolicy#signedBy(String...) SignerPolicy.signedBy(fingerprints)}
     * with its strict defaults, applied without looking keys up. A signature by a revoked key
     * ({@code REVKEYSIG}) or an expired one ({@code EXPKEYSIG}) is never accepted here, although
     * gpg calls both good. A {@link SignerPolicy} that the operation applies adds a look-up of
     * the signer's key: it tells a signature made after the key expired from one whose key
     * expired since, and can accept the latter deliberately.
     *
     * @param fingerprints full fingerprints of the primary keys or signing subkeys to accept
     * @return the first accepted signature by one of them
     * @throws IllegalArgumentException if no fingerprint is given, or one is a key ID or not a
     *     fingerprint
     * @throws GnuPGException when none of them made an accepted signature:
     *     {@link GnuPGException#BAD_SIGNATURE} when none signed, else the code of the first
     *     refusal (such as {@link GnuPGException#CERT_REVOKED} or
     *     {@link GnuPGException#KEY_EXPIRED}); its engine reason names every signature found
     */
    public DataSignature requireSignedBy(String... fingerprints) {
        return SignerPolicy.signedBy(fingerprints).check(this, null);
    }

    @Override
    Object[] content() {
        return new Object[] {signatures, fileName, data};
    }

    @Override
    Object[] keyFields() {
        return new Object[] {"signatures", signatures, "fileName", fileName};
    }
}
