package com.quillmar.gnupg;

import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Objects;
import java.util.function.BiFunction;

/**
 * One operation of a context, defined once for all its forms: what it checks before anything
 * runs, the native it calls, the options it applies and what it does with its two data objects.
 * {@link OperationRunner} makes the String, byte[], stream, Path and {@link GnuPGData} forms from
 * it, so that no form can call another native, judge signatures otherwise or drop an option.
 *
 * @param <R> what the operation returns; an output that a memory form gathers goes into it
 */
final class Operation<R> {
    /** What an operation does with one of its data objects. */
    enum Role {
        READS,
        WRITES,
        /** The operation has no such data object. */
        NONE
    }

    /** The work on the context handle and the handles of the data objects (0 for {@link Role#NONE}). */
    @FunctionalInterface
    interface Body<R> {
        R run(long ctx, long first, long second);
    }

    final Role first;
    final Role second;
    private final Body<R> body;
    /** The result with the output that a memory form gathered. */
    private final BiFunction<R, byte[], R> withOutput;

    private Operation(Role first, Role second, Body<R> body, BiFunction<R, byte[], R> withOutput) {
        this.first = first;
        this.second = second;
        this.body = body;
        this.withOutput = withOutput;
    }

    R run(long ctx, long firstData, long secondData) {
        return body.run(ctx, firstData, secondData);
    }

    R withOutput(R result, byte[] output) {
        return withOutput.apply(result, output);
    }

    /** This operation for the forms that return only its output: the result is not copied out. */
    Operation<byte[]> outputOnly() {
        return producing(first, second, body::run);
    }

    /** Work on the context handle and the data objects that returns nothing. */
    @FunctionalInterface
    interface Work {
        void run(long ctx, long first, long second);
    }

    /** An operation whose only result is its output. */
    private static Operation<byte[]> producing(Role first, Role second, Work body) {
        return new Operation<>(first, second, (ctx, a, b) -> {
            body.run(ctx, a, b);
            return null;
        }, (none, output) -> output);
    }

    // ---------------------------------------------------------------------------------------
    // Encryption and signing

    /** Encryption for the recipients with the options; none only with {@link EncryptOptions#symmetric()}. */
    static Operation<byte[]> encrypt(GnuPGContext context, EncryptOptions options, GnuPGKey[] recipients) {
        GnuPGKey[] keys = recipients(options, recipients);
        return producing(Role.READS, Role.WRITES, (ctx, in, out) -> OperationRunner.holding(keys, handles -> {
            EncryptNative.encrypt(context, ctx, handles, options.flags(), false, in, out);
            return null;
        }));
    }

    /** Encryption for the recipients, signed by the context's signers with the signing options (normal mode). */
    static Operation<Signing> encryptAndSign(GnuPGContext context, EncryptOptions encryption, SignOptions signing,
            GnuPGKey[] recipients) {
        Objects.requireNonNull(signing, "signing");
        GnuPGKey[] keys = recipients(encryption, recipients);
        if (signing.mode() != SignatureMode.NORMAL) {
            throw new IllegalArgumentException("an encrypted message holds a normal signature, not a "
                    + signing.mode() + " one");
        }
        return new Operation<>(Role.READS, Role.WRITES, (ctx, in, out) -> OperationRunner.holding(keys,
                handles -> SignNative.encryptAndSign(context, ctx, handles, encryption.flags(), signing.names(),
                        signing.values(), signing.flags(), signing.sender(), in, out)), Signing::withData);
    }

    /** Signing in the options' mode by the given keys, or by the context's signers for none. */
    static Operation<Signing> sign(GnuPGContext context, SignOptions options, GnuPGKey[] signers) {
        Objects.requireNonNull(options, "options");
        GnuPGKey[] keys = keys(signers, "signers");
        return new Operation<>(Role.READS, Role.WRITES, (ctx, in, out) -> OperationRunner.holding(keys,
                handles -> SignNative.sign(context, ctx, handles, options.mode().code(), options.names(),
                        options.values(), options.flags(), options.sender(), in, out)), Signing::withData);
    }

    /** The recipients checked before anything runs: at least one unless the options are symmetric. */
    private static GnuPGKey[] recipients(EncryptOptions options, GnuPGKey[] recipients) {
        Objects.requireNonNull(options, "options");
        GnuPGKey[] keys = keys(recipients, "recipients");
        if (keys.length == 0 && !options.isSymmetric()) {
            throw new IllegalArgumentException(
                    "encryption needs at least one recipient or EncryptOptions.symmetric()");
        }
        return keys;
    }

    /** A copy of the keys, none of them null. */
    private static GnuPGKey[] keys(GnuPGKey[] keys, String name) {
        GnuPGKey[] copy = Objects.requireNonNull(keys, name).clone();
        for (GnuPGKey key : copy) {
            Objects.requireNonNull(key, "key");
        }
        return copy;
    }

    // ---------------------------------------------------------------------------------------
    // Verification and decryption: one signature policy, the natives' (at least one good signature)

    /** Verification of a signed message, whose signed data goes into the second data object. */
    static Operation<Verification> verify(GnuPGContext context) {
        return new Operation<>(Role.READS, Role.WRITES,
                (ctx, signed, out) -> MessageNative.verify(context, ctx, signed, 0, out, true),
                Verification::withData);
    }

    /** Verification of a detached signature (the first data object) of the second. */
    static Operation<Verification> verifyDetached(GnuPGContext context) {
        return new Operation<>(Role.READS, Role.READS,
                (ctx, signature, data) -> MessageNative.verify(context, ctx, signature, data, 0, true),
                (verification, none) -> verification);
    }

    /** Decryption that reports what it found; with {@code requireGood} it also demands a good signature. */
    static Operation<Decryption> decrypt(GnuPGContext context, boolean requireGood) {
        return new Operation<>(Role.READS, Role.WRITES,
                (ctx, in, out) -> MessageNative.decrypt(context, ctx, in, out, requireGood), Decryption::withData);
    }

    // ---------------------------------------------------------------------------------------
    // Keys

    /** The import of a key block. */
    static Operation<ImportResult> importKeys() {
        return new Operation<>(Role.READS, Role.NONE, (ctx, keys, none) -> ImportNative.importKeys(ctx, keys),
                (result, output) -> result);
    }

    /** The import of a key block that records where the keys came from with them. */
    static Operation<ImportResult> importKeys(KeyOrigin origin, String url) {
        String value = originValue(Objects.requireNonNull(origin, "origin"), url);
        return new Operation<>(Role.READS, Role.NONE,
                (ctx, keys, none) -> KeyDiscoveryNative.importWithOrigin(ctx, keys, value),
                (result, output) -> result);
    }

    /** gpg's {@code --key-origin} value: the origin's name, and the URL after a comma. */
    private static String originValue(KeyOrigin origin, String url) {
        if (origin.engineName() == null) {
            throw new IllegalArgumentException("gpg records no origin " + origin + " for an import");
        }
        if (url == null) {
            return origin.engineName();
        }
        if (url.isEmpty() || url.chars().anyMatch(c -> c == '\n' || c == '\r' || c == 0)) {
            throw new IllegalArgumentException("the URL is empty or has a line break");
        }
        return origin.engineName() + "," + url;
    }

    /** The export of the keys the options name; the passphrase requests of a secret export reach the context. */
    static Operation<byte[]> export(GnuPGContext context, ExportOptions options) {
        Objects.requireNonNull(options, "options");
        return producing(Role.WRITES, Role.NONE,
                (ctx, out, none) -> ExportNative.exportKeys(context, ctx, options.patternArray(), options.mode(),
                        out));
    }

    /** The export of the public keys that match a pattern: null or empty for every key. */
    static Operation<byte[]> export(GnuPGContext context, String pattern) {
        boolean every = pattern == null || pattern.isEmpty();
        return export(context, every ? ExportOptions.of() : ExportOptions.of(pattern));
    }

    // ---------------------------------------------------------------------------------------
    // Operations without data objects

    /** Adds the key to the context's signers; the context keeps a reference of its own. */
    static OperationRunner.Step addSigner(GnuPGContext context, GnuPGKey key) {
        Objects.requireNonNull(key, "key");
        return ctx -> key.using(k -> {
            context.gpgmeAddSigners(ctx, k);
            return null;
        });
    }

    /** The key with the fingerprint (or key ID). */
    static OperationRunner.Call<GnuPGKey> lookUp(String fingerprint) {
        Objects.requireNonNull(fingerprint, "fingerprint");
        return ctx -> GnuPGKey.lookUp(ctx, fingerprint);
    }

    /** The keys of the listing with everything the keyring knows of them. */
    static OperationRunner.Call<List<KeyInfo>> keyInfo(KeyListing listing) {
        Objects.requireNonNull(listing, "listing");
        return ctx -> Collections.unmodifiableList(Arrays.asList(KeyListNative.list(ctx, listing.patternArray(),
                listing.isSecretOnly(), listing.hasSignatures())));
    }

    /** The key with the fingerprint, with its user IDs' signatures; with {@code secret} only with its secret part. */
    static OperationRunner.Call<KeyInfo> keyInfo(String fingerprint, boolean secret) {
        Objects.requireNonNull(fingerprint, "fingerprint");
        return ctx -> KeyListNative.get(ctx, fingerprint, secret);
    }

    /** The TOFU statistics of the key's user IDs. */
    static OperationRunner.Call<List<TofuInfo>> tofuInfo(String fingerprint) {
        Objects.requireNonNull(fingerprint, "fingerprint");
        return ctx -> List.of(TofuNative.list(ctx, fingerprint));
    }

    /** The deletion of a key, with its secret part only when {@code withSecret}. */
    static OperationRunner.Call<Void> delete(GnuPGContext context, GnuPGKey key, boolean withSecret) {
        return onKey(key, (ctx, k) -> context.gpgmeOpDelete(ctx, k, withSecret));
    }

    /** A generation from GPGME's parameter text. */
    static OperationRunner.Call<GnuPGGenkeyResult> generateKey(GnuPGContext context, String parameters) {
        Objects.requireNonNull(parameters, "parameters");
        return generate(context, ctx -> context.gpgmeOpGenKey(ctx, parameters));
    }

    /** A generation from GPGME's parameter text given as characters, converted in memory that is wiped. */
    static OperationRunner.Call<GnuPGGenkeyResult> generateKey(GnuPGContext context, char[] parameters) {
        Objects.requireNonNull(parameters, "parameters");
        return generate(context, ctx -> KeyGeneration.generate(ctx, parameters));
    }

    /** A generation, which GPGME gives the result of. */
    private static OperationRunner.Call<GnuPGGenkeyResult> generate(GnuPGContext context,
            OperationRunner.Step generation) {
        return ctx -> {
            generation.run(ctx);
            GnuPGGenkeyResult result = context.gpgmeOpGenkeyResult(ctx);
            if (result == null) {
                throw new IllegalStateException("GPGME reported no result for a key generation that succeeded");
            }
            return result;
        };
    }

    /**
     * The change of a key's passphrase; both are checked before anything runs, and the copies the
     * engine is given are wiped after the call.
     */
    static OperationRunner.Call<Void> changePassphrase(GnuPGKey key, char[] oldPassphrase, char[] newPassphrase) {
        Objects.requireNonNull(newPassphrase, "newPassphrase");
        Passphrases.check(oldPassphrase, "the old passphrase");
        Passphrases.check(newPassphrase, "the new passphrase");
        return onKey(key, (ctx, k) -> {
            char[] oldChars = Passphrases.copy(oldPassphrase);
            char[] newChars = newPassphrase.clone();
            try {
                PassphraseChange.run(ctx, k, oldChars, newChars);
            } finally {
                Passphrases.wipe(oldChars);
                Passphrases.wipe(newChars);
            }
        });
    }

    /**
     * The change of a key's passphrase given as strings, as the variant with characters; the
     * characters taken from the strings are wiped after the call (the strings stay the caller's).
     */
    static OperationRunner.Call<Void> changePassphrase(GnuPGKey key, String oldPassphrase, String newPassphrase) {
        Objects.requireNonNull(newPassphrase, "newPassphrase");
        char[] oldChars = Passphrases.chars(oldPassphrase);
        char[] newChars = newPassphrase.toCharArray();
        OperationRunner.Call<Void> change = changePassphrase(key, oldChars, newChars);
        return ctx -> {
            try {
                return change.run(ctx);
            } finally {
                Passphrases.wipe(oldChars);
                Passphrases.wipe(newChars);
            }
        };
    }

    /** An operation on a key, held for the length of the call. */
    private static OperationRunner.Call<Void> onKey(GnuPGKey key, OperationRunner.KeyStep op) {
        Objects.requireNonNull(key, "key");
        return ctx -> key.using(k -> {
            op.run(ctx, k);
            return null;
        });
    }
}
