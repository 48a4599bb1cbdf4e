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
    /** The call settings of the operation's options. */
    final CallLimits limits;
    /** Whether the options ask for armored output in every form. */
    final boolean armor;
    /** Whether the options ask for text mode in every form. */
    final boolean textMode;

    private Operation(Role first, Role second, Body<R> body, BiFunction<R, byte[], R> withOutput) {
        this(first, second, body, withOutput, CallLimits.NONE, false, false);
    }

    private Operation(Role first, Role second, Body<R> body, BiFunction<R, byte[], R> withOutput, CallLimits limits,
            boolean armor, boolean textMode) {
        this.first = first;
        this.second = second;
        this.body = body;
        this.withOutput = withOutput;
        this.limits = limits;
        this.armor = armor;
        this.textMode = textMode;
    }

    /** This operation under the call settings of its options, with their armor and text mode. */
    private Operation<R> under(OperationOptions<?> options, boolean armored, boolean text) {
        return new Operation<>(first, second, body, withOutput, options.limits, armored, text);
    }

    R run(long ctx, long firstData, long secondData) {
        return body.run(ctx, firstData, secondData);
    }

    R withOutput(R result, byte[] output) {
        return withOutput.apply(result, output);
    }

    // ---------------------------------------------------------------------------------------
    // Encryption and signing: recipients and signers by exact identity (KeyLookup)

    /**
     * Encryption to the options' recipients, signed as well when the options say so. Valid
     * recipients are demanded unless the options say {@link EncryptOptions#alwaysTrust()}; the
     * engine names each refused one.
     */
    static Operation<Encryption> encrypt(GnuPGContext context, EncryptOptions options) {
        Objects.requireNonNull(options, "options");
        List<Object> recipients = options.recipients();
        if (recipients.isEmpty() && !options.isSymmetric()) {
            throw new IllegalArgumentException("encryption needs at least one recipient or EncryptOptions.symmetric()");
        }
        SignOptions signing = options.signingOptions();
        int flags = options.flags();
        return new Operation<Encryption>(Role.READS, Role.WRITES, (ctx, in, out) -> keys(ctx,
                KeyLookup.Purpose.ENCRYPT, recipients, to -> {
                    if (signing == null) {
                        EncryptNative.encrypt(context, ctx, to, flags, false, in, out);
                        return Encryption.UNSIGNED;
                    }
                    return keys(ctx, KeyLookup.Purpose.SIGN, signing.signers(), by -> Encryption.of(signers(context,
                            ctx, by, () -> SignNative.encryptAndSign(context, ctx, to, flags, signing.names(),
                                    signing.values(), signing.flags(), signing.sender(), in, out))));
                }), Encryption::withData).under(options, options.isArmor(), false);
    }

    /** Signing in the options' mode by the options' signers, or by the engine's default key for none. */
    static Operation<Signing> sign(GnuPGContext context, SignOptions options) {
        Objects.requireNonNull(options, "options");
        return new Operation<>(Role.READS, Role.WRITES, (ctx, in, out) -> keys(ctx, KeyLookup.Purpose.SIGN,
                options.signers(), by -> SignNative.sign(context, ctx, by, options.mode().code(), options.names(),
                        options.values(), options.flags(), options.sender(), in, out)), Signing::withData)
                .under(options, options.isArmor(), options.isTextMode());
    }

    /** Runs the call on the handles of the identities' keys; none for no identity. */
    private static <T> T keys(long ctx, KeyLookup.Purpose purpose, List<Object> identities,
            KeyLookup.KeysCall<T, RuntimeException> call) {
        return identities.isEmpty() ? call.run(new long[0]) : KeyLookup.withKeys(ctx, purpose, identities, call);
    }

    /** Runs the call with the keys as the context's signers, which are cleared again afterwards. */
    private static <T> T signers(GnuPGContext context, long ctx, long[] keys, java.util.function.Supplier<T> call) {
        context.gpgmeClearSigners(ctx);
        try {
            for (long key : keys) {
                context.gpgmeAddSigners(ctx, key);
            }
            return call.get();
        } finally {
            context.gpgmeClearSigners(ctx);
        }
    }

    // ---------------------------------------------------------------------------------------
    // Verification and decryption: at least one good signature (the natives' judgement), then
    // the signer policy of the options, applied while the operation holds the context

    /** Verification of a signed message, whose signed data goes into the second data object. */
    static Operation<Verification> verify(GnuPGContext context, VerifyOptions options) {
        Objects.requireNonNull(options, "options");
        SignerPolicy policy = options.signerPolicy();
        return new Operation<>(Role.READS, Role.WRITES,
                (ctx, signed, out) -> judged(ctx, policy,
                        found(ErrorCode.NO_DATA, SIGNATURE,
                                () -> MessageNative.verify(context, ctx, signed, 0, out, true))),
                Verification::withData).under(options, false, false);
    }

    /** Verification of a detached signature (the first data object) of the second. */
    static Operation<Verification> verifyDetached(GnuPGContext context, VerifyOptions options) {
        Objects.requireNonNull(options, "options");
        SignerPolicy policy = options.signerPolicy();
        return new Operation<>(Role.READS, Role.READS,
                (ctx, signature, data) -> judged(ctx, policy,
                        found(ErrorCode.NO_DATA, SIGNATURE,
                                () -> MessageNative.verify(context, ctx, signature, data, 0, true))),
                (verification, none) -> verification).under(options, false, false);
    }

    /** Decryption that reports what it found, and demands of its signatures what the options say. */
    static Operation<Decryption> decrypt(GnuPGContext context, DecryptOptions options) {
        Objects.requireNonNull(options, "options");
        SignerPolicy policy = options.signerPolicy();
        boolean requireGood = options.requiresGoodSignature();
        return new Operation<>(Role.READS, Role.WRITES, (ctx, in, out) -> {
            Decryption decrypted = found(ErrorCode.NO_DATA, MESSAGE,
                    () -> MessageNative.decrypt(context, ctx, in, out, requireGood));
            judged(ctx, policy, decrypted.getVerification());
            return decrypted;
        }, Decryption::withData).under(options, false, false);
    }

    private static final String SIGNATURE = "the data holds no OpenPGP signature";
    private static final String MESSAGE = "the data holds no OpenPGP message";
    private static final String KEY = "the data holds no OpenPGP key";

    /**
     * The native's result; the error it raises for input without what the operation looks for
     * (GPGME's "No data", or "Unusable public key" for an import that found no key), bare or with
     * nothing but gpg's diagnostics (as many as gpg wrote before it ended), is raised again saying
     * so, the diagnostics after it. A subclass (an import that took some keys, an output over its
     * limit) carries more and goes on as it is.
     */
    private static <T> T found(ErrorCode absent, String missing, java.util.function.Supplier<T> call) {
        try {
            return call.get();
        } catch (GnuPGException e) {
            String reason = e.getEngineReason();
            boolean bare = reason == null || reason.startsWith("gpg: ");
            if (e.getClass() == GnuPGException.class && e.getErrorCode() == absent && bare) {
                throw GnuPGException.of(absent, reason == null ? missing : missing + "; " + reason);
            }
            throw e;
        }
    }

    /** The verification, once the policy (if any) accepted it. */
    private static Verification judged(long ctx, SignerPolicy policy, Verification verification) {
        if (policy != null) {
            policy.check(ctx, verification);
        }
        return verification;
    }

    // ---------------------------------------------------------------------------------------
    // Keys

    /** The import of a key block. */
    static Operation<ImportResult> importKeys() {
        return new Operation<>(Role.READS, Role.NONE,
                (ctx, keys, none) -> found(ErrorCode.UNUSABLE_PUBKEY, KEY, () -> ImportNative.importKeys(ctx, keys)),
                (result, output) -> result);
    }

    /** The import of a key block that records where the keys came from with them. */
    static Operation<ImportResult> importKeys(KeyOrigin origin, String url) {
        String value = originValue(Objects.requireNonNull(origin, "origin"), url);
        return new Operation<>(Role.READS, Role.NONE,
                (ctx, keys, none) -> found(ErrorCode.UNUSABLE_PUBKEY, KEY,
                        () -> KeyDiscoveryNative.importWithOrigin(ctx, keys, value)),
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

    /**
     * The export of the keys the options name, by their fingerprints; the passphrase requests of a
     * secret export reach the context.
     */
    static Operation<KeyExport> export(GnuPGContext context, ExportOptions options) {
        Objects.requireNonNull(options, "options");
        return new Operation<KeyExport>(Role.WRITES, Role.NONE, (ctx, out, none) -> {
            ExportNative.exportKeys(context, ctx, fingerprints(ctx, options.keys()), options.mode(), out);
            return null;
        }, (none, block) -> new KeyExport(block)).under(options, options.isArmor(), false);
    }

    /** The fingerprints of the keys the identities name; none for null (every key). */
    private static String[] fingerprints(long ctx, List<Object> identities) {
        if (identities == null) {
            return new String[0];
        }
        return KeyLookup.resolve(ctx, KeyLookup.Purpose.ANY, identities).stream().map(KeyInfo::getFingerprint)
                .toArray(String[]::new);
    }

    // ---------------------------------------------------------------------------------------
    // Operations without data objects

    /** The one key that the identity names exactly, whatever its state, with its user IDs' signatures. */
    static OperationRunner.Call<KeyInfo> keyInfo(Object identity) {
        KeyIdentity.of(identity); // refuses null and inexact identities before anything runs
        return ctx -> KeyListNative.get(ctx,
                KeyLookup.resolve(ctx, KeyLookup.Purpose.ANY, List.of(identity)).get(0).getFingerprint(), false);
    }

    /** The keys of the listing with everything the keyring knows of them. */
    static OperationRunner.Call<List<KeyInfo>> keyInfo(KeyListing listing) {
        Objects.requireNonNull(listing, "listing");
        return ctx -> Collections.unmodifiableList(Arrays.asList(KeyListNative.list(ctx, listing.patternArray(),
                listing.isSecretOnly(), listing.hasSignatures())));
    }

    /** The TOFU statistics of the key's user IDs. */
    static OperationRunner.Call<List<TofuInfo>> tofuInfo(String fingerprint) {
        Objects.requireNonNull(fingerprint, "fingerprint");
        return ctx -> List.of(TofuNative.list(ctx, fingerprint));
    }

    /** The deletion of the key the identity names, with its secret part only when {@code withSecret}. */
    static OperationRunner.Call<Void> delete(GnuPGContext context, Object key, boolean withSecret) {
        return onKey(key, (ctx, k) -> context.gpgmeOpDelete(ctx, k, withSecret));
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
    static OperationRunner.Call<Void> changePassphrase(Object key, char[] oldPassphrase, char[] newPassphrase) {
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

    /** An operation on the key the identity names exactly, whatever its state, held for the length of the call. */
    static OperationRunner.Call<Void> onKey(Object key, OperationRunner.KeyStep op) {
        KeyIdentity.of(key); // refuses null and inexact identities before anything runs
        return ctx -> KeyLookup.withKeys(ctx, KeyLookup.Purpose.ANY, List.of(key), keys -> {
            op.run(ctx, keys[0]);
            return null;
        });
    }
}
