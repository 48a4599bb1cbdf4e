package com.quillmar.gnupg;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.Objects;

/**
 * Signing in every mode, verification and decryption that return their results, and encryption
 * that names refused recipients: the work behind the context's methods of the same names, in
 * the context's forms (see {@link GnuPGContext}).
 */
final class MessageOperations {
    private MessageOperations() {
    }

    /** Runs with the keys held for the length of the call; a null key is refused. */
    private static <T> T holding(GnuPGKey[] keys, java.util.function.Function<long[], T> body) {
        for (GnuPGKey key : keys) {
            Objects.requireNonNull(key, "key");
        }
        return OperationRunner.holding(keys, body);
    }

    @FunctionalInterface
    private interface WithBuffers<T> {
        T run(long first, long second);
    }

    /** Runs with both buffers held; the second is taken as an output buffer when it is one. */
    private static <T> T holding(GnuPGData first, GnuPGData second, boolean secondIsOutput, WithBuffers<T> body) {
        long a = first.acquire();
        try {
            long b = secondIsOutput ? second.acquireAsOutput() : second.acquire();
            try {
                return body.run(a, b);
            } finally {
                second.release();
            }
        } finally {
            first.release();
        }
    }

    // ---------------------------------------------------------------------------------------
    // Encryption

    static void encrypt(GnuPGContext context, long ctx, long[] recipients, long plain, long cipher, boolean sign) {
        MessageNative.encrypt(context, ctx, recipients, plain, cipher, sign);
    }

    // ---------------------------------------------------------------------------------------
    // Signing

    /** A signing operation from an input into an output buffer, run on the context handle. */
    @FunctionalInterface
    interface SigningStep {
        Signing run(long ctx, long in, long out);
    }

    /** Signing in the options' mode by the given keys, or the context's signers for none. */
    static SigningStep signing(GnuPGContext context, SignOptions options, GnuPGKey[] signers) {
        Objects.requireNonNull(options, "options");
        Objects.requireNonNull(signers, "signers");
        GnuPGKey[] keys = signers.clone();
        return (ctx, in, out) -> holding(keys, handles -> SignNative.sign(context, ctx, handles, options.mode().code(),
                options.names(), options.values(), options.flags(), options.sender(), in, out));
    }

    /**
     * Encryption for the recipients (none with a symmetric option), signed by the context's
     * signers with the options' notations and sender.
     */
    static SigningStep encryptingAndSigning(GnuPGContext context, EncryptOptions encryption, SignOptions signing,
            GnuPGKey[] recipients) {
        Objects.requireNonNull(encryption, "encryption");
        Objects.requireNonNull(signing, "signing");
        Objects.requireNonNull(recipients, "recipients");
        if (signing.mode() != SignatureMode.NORMAL) {
            throw new IllegalArgumentException("an encrypted message holds a normal signature, not a " + signing.mode()
                    + " one");
        }
        if (recipients.length == 0 && !encryption.isSymmetric()) {
            throw new IllegalArgumentException("encryption needs at least one recipient or EncryptOptions.symmetric()");
        }
        GnuPGKey[] keys = recipients.clone();
        return (ctx, in, out) -> holding(keys, handles -> SignNative.encryptAndSign(context, ctx, handles,
                encryption.flags(), signing.names(), signing.values(), signing.flags(), signing.sender(), in, out));
    }

    /** The array forms: the output returned with the result. */
    static Signing signed(GnuPGContext context, OperationRunner.Form form, byte[] data, SigningStep op) {
        Objects.requireNonNull(data, "data");
        try (ArrayData in = ArrayData.reading(data); ArrayData out = ArrayData.writing()) {
            return context.runner().call(form, ctx -> op.run(ctx, in.handle, out.handle)).withData(out.toByteArray());
        }
    }

    static Signing signed(GnuPGContext context, InputStream data, OutputStream output, SigningStep op)
            throws IOException {
        Objects.requireNonNull(data, "data");
        Objects.requireNonNull(output, "output");
        OperationRunner.Flow flow = context.runner().flow();
        try (StreamData in = StreamData.reading(data, flow); StreamData out = StreamData.writing(output, flow)) {
            Signing made = context.runner().call(OperationRunner.Form.BINARY, ctx -> op.run(ctx, in.handle, out.handle));
            out.flush();
            return made;
        }
    }

    static Signing signed(GnuPGContext context, Path data, Path output, SigningStep op) throws IOException {
        return context.runner().files(data, output,
                (in, out) -> context.runner().call(OperationRunner.Form.BINARY, ctx -> op.run(ctx, in, out)));
    }

    static Signing signed(GnuPGContext context, GnuPGData data, GnuPGData output, SigningStep op) {
        Objects.requireNonNull(data, "data");
        Objects.requireNonNull(output, "output");
        return holding(data, output, true,
                (in, out) -> context.runner().call(OperationRunner.Form.DATA, ctx -> op.run(ctx, in, out)));
    }

    // ---------------------------------------------------------------------------------------
    // Verification

    static Verification verify(GnuPGContext context, byte[] signedMessage, OperationRunner.Form form) {
        Objects.requireNonNull(signedMessage, "signedMessage");
        try (ArrayData in = ArrayData.reading(signedMessage); ArrayData out = ArrayData.writing()) {
            Verification v = context.runner().call(form, ctx -> MessageNative.verify(context, ctx, in.handle, 0, out.handle,
                    true));
            return v.withData(out.toByteArray());
        }
    }

    static Verification verify(GnuPGContext context, InputStream signedMessage, OutputStream data)
            throws IOException {
        Objects.requireNonNull(signedMessage, "signedMessage");
        Objects.requireNonNull(data, "data");
        OperationRunner.Flow flow = context.runner().flow();
        try (StreamData in = StreamData.reading(signedMessage, flow); StreamData out = StreamData.writing(data, flow)) {
            Verification v = context.runner().call(OperationRunner.Form.BINARY,
                    ctx -> MessageNative.verify(context, ctx, in.handle, 0, out.handle, true));
            out.flush();
            return v;
        }
    }

    static Verification verify(GnuPGContext context, Path signedMessage, Path data) throws IOException {
        return context.runner().files(signedMessage, data, (in, out) -> context.runner().call(
                OperationRunner.Form.BINARY, ctx -> MessageNative.verify(context, ctx, in, 0, out, true)));
    }

    static Verification verify(GnuPGContext context, GnuPGData signedMessage, GnuPGData data) {
        Objects.requireNonNull(signedMessage, "signedMessage");
        Objects.requireNonNull(data, "data");
        return holding(signedMessage, data, true, (in, out) -> context.runner().call(OperationRunner.Form.DATA,
                ctx -> MessageNative.verify(context, ctx, in, 0, out, true)));
    }

    static Verification verifyDetached(GnuPGContext context, byte[] signature, byte[] data,
            OperationRunner.Form form) {
        Objects.requireNonNull(signature, "signature");
        Objects.requireNonNull(data, "data");
        try (ArrayData sig = ArrayData.reading(signature); ArrayData signed = ArrayData.reading(data)) {
            return context.runner().call(form, ctx -> MessageNative.verify(context, ctx, sig.handle, signed.handle, 0, true));
        }
    }

    static Verification verifyDetached(GnuPGContext context, InputStream signature, InputStream data)
            throws IOException {
        Objects.requireNonNull(signature, "signature");
        Objects.requireNonNull(data, "data");
        OperationRunner.Flow flow = context.runner().flow();
        try (StreamData sig = StreamData.reading(signature, flow); StreamData signed = StreamData.reading(data, flow)) {
            return verifyDetached(context, sig, signed);
        }
    }

    static Verification verifyDetached(GnuPGContext context, Path signature, Path data) throws IOException {
        Objects.requireNonNull(signature, "signature");
        Objects.requireNonNull(data, "data");
        OperationRunner.Flow flow = context.runner().flow();
        try (StreamData sig = StreamData.reading(signature, flow); StreamData signed = StreamData.reading(data, flow)) {
            return verifyDetached(context, sig, signed);
        }
    }

    private static Verification verifyDetached(GnuPGContext context, StreamData signature, StreamData data) {
        return context.runner().call(OperationRunner.Form.BINARY,
                ctx -> MessageNative.verify(context, ctx, signature.handle, data.handle, 0, true));
    }

    static Verification verifyDetached(GnuPGContext context, GnuPGData signature, GnuPGData data) {
        Objects.requireNonNull(signature, "signature");
        Objects.requireNonNull(data, "data");
        return holding(signature, data, false, (sig, signed) -> context.runner().call(OperationRunner.Form.DATA,
                ctx -> MessageNative.verify(context, ctx, sig, signed, 0, true)));
    }

    // ---------------------------------------------------------------------------------------
    // Decryption

    static Decryption decrypt(GnuPGContext context, byte[] message, OperationRunner.Form form, boolean requireGood) {
        Objects.requireNonNull(message, "message");
        try (ArrayData in = ArrayData.reading(message); ArrayData out = ArrayData.writing()) {
            Decryption d = context.runner().call(form,
                    ctx -> MessageNative.decrypt(context, ctx, in.handle, out.handle, requireGood));
            return d.withData(out.toByteArray());
        }
    }

    static Decryption decrypt(GnuPGContext context, InputStream message, OutputStream plaintext,
            boolean requireGood) throws IOException {
        Objects.requireNonNull(message, "message");
        Objects.requireNonNull(plaintext, "plaintext");
        OperationRunner.Flow flow = context.runner().flow();
        try (StreamData in = StreamData.reading(message, flow); StreamData out = StreamData.writing(plaintext, flow)) {
            Decryption d = context.runner().call(OperationRunner.Form.BINARY,
                    ctx -> MessageNative.decrypt(context, ctx, in.handle, out.handle, requireGood));
            out.flush();
            return d;
        }
    }

    static Decryption decrypt(GnuPGContext context, Path message, Path plaintext, boolean requireGood)
            throws IOException {
        return context.runner().files(message, plaintext, (in, out) -> context.runner().call(
                OperationRunner.Form.BINARY, ctx -> MessageNative.decrypt(context, ctx, in, out, requireGood)));
    }

    static Decryption decrypt(GnuPGContext context, GnuPGData message, GnuPGData plaintext, boolean requireGood) {
        Objects.requireNonNull(message, "message");
        Objects.requireNonNull(plaintext, "plaintext");
        return holding(message, plaintext, true, (in, out) -> context.runner().call(OperationRunner.Form.DATA,
                ctx -> MessageNative.decrypt(context, ctx, in, out, requireGood)));
    }
}
