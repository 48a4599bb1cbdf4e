package com.quillmar.gnupg;

import java.util.Collections;
import java.util.List;

/**
 * What an encryption made: the message, when the call returns it, and the signatures made when
 * it signed as well ({@link EncryptOptions#signBy}). An immutable value.
 *
 * <pre>{@code
 * String message = ctx.encrypt("Hello, Alice!", EncryptOptions.to("alice@example.org")).getText();
 * }</pre>
 */
public final class Encryption extends Value {
    private final List<CreatedSignature> signatures;
    private final byte[] data;

    Encryption(List<CreatedSignature> signatures, byte[] data) {
        this.signatures = Collections.unmodifiableList(List.copyOf(signatures));
        this.data = data;
    }

    /** An encryption that signed nothing. */
    static final Encryption UNSIGNED = new Encryption(List.of(), null);

    /** The encryption that a signing native reported. */
    static Encryption of(Signing signed) {
        return new Encryption(signed.getSignatures(), null);
    }

    /** This encryption with the message that the call returns. */
    Encryption withData(byte[] message) {
        return new Encryption(signatures, message);
    }

    /**
     * @return the message as text: the armored message of the String form, or the bytes of the
     *     byte[] form decoded as UTF-8 (meaningful only with {@link EncryptOptions#armor()}); null
     *     when the call wrote the message elsewhere (stream, {@code Path} and {@link GnuPGData} forms)
     */
    public String getText() {
        return utf8(data);
    }

    /** @return a copy of the message, or null when the call wrote it elsewhere */
    public byte[] getData() {
        return copy(data);
    }

    /** @return the signatures made, one for each signing key; empty when the call did not sign */
    public List<CreatedSignature> getSignatures() {
        return signatures;
    }

    @Override
    Object[] content() {
        return new Object[] {signatures, data};
    }

    @Override
    Object[] keyFields() {
        return new Object[] {"bytes", data == null ? null : data.length, "signatures", signatures};
    }
}
