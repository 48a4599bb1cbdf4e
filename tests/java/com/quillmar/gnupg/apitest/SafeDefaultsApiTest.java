package com.quillmar.gnupg.apitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.ContextOptions;
import com.quillmar.gnupg.DecryptOptions;
import com.quillmar.gnupg.EncryptOptions;
import com.quillmar.gnupg.ErrorCode;
import com.quillmar.gnupg.ExportOptions;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.KeyInfo;
import com.quillmar.gnupg.KeyListing;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.Recipient;
import com.quillmar.gnupg.SignOptions;
import com.quillmar.gnupg.SignerPolicy;
import com.quillmar.gnupg.Subkey;
import com.quillmar.gnupg.TestHome;
import com.quillmar.gnupg.VerifyOptions;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.function.Function;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The first thing a caller writes does the safe thing, in every form: recipients and signers are
 * chosen by exact identity, recipients must be valid, a demanded signer's signature counts only
 * when the key was valid for it, exceptions say why, and binary data stays binary.
 *
 * <p>The keyring: Alice and Malice (whose address holds Alice's), two keys of one Bob, Rita's key
 * revoked after she signed, Eve's key given an expiry after she signed once before and once after
 * that date, Mallory's valid key, and the demo key of Zulu, public only and certified by nobody.
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
class SafeDefaultsApiTest {
    private static final String TEXT = "Release 2.0\nchecksum fedcba9876543210\n";
    private static final String ALICE_MAIL = "alice@example.org";
    private static final String BOB_MAIL = "bob@example.org";

    private TestHome home;
    private Path scratch;
    private String alice;
    private String malice;
    private String bobOne;
    private String bobTwo;
    private String rita;
    private String eve;
    private String mallory;

    @BeforeAll
    void makeKeyring() throws IOException {
        home = TestHome.create();
        scratch = Files.createDirectory(Path.of(home.path(), "scratch"));
        // Keys made in 2019, so that the signatures dated 2020 below are younger than every key.
        alice = key("Alice <" + ALICE_MAIL + ">");
        malice = key("Malice <m" + ALICE_MAIL + ">");
        bobOne = key("Bob at home <" + BOB_MAIL + ">");
        bobTwo = key("Bob at work <" + BOB_MAIL + ">");
        rita = key("Rita Revoked <rita@example.org>");
        eve = key("Eve Expired <eve@example.org>");
        mallory = key("Mallory <mallory@example.org>");
        home.importFixture("gpgme/pubdemo.asc");
        Path data = Files.writeString(Path.of(home.path(), "data.txt"), TEXT);

        signAll("rita", rita, null, data);
        signAll("alice", alice, null, data);
        signAll("mallory", mallory, null, data);
        signAll("eve-before", eve, "20200102T000000", data);
        signAll("eve-after", eve, "20210101T000000", data);
        // Eve's key expires on 2020-01-03: a self-signature newer than its first one gives it the date.
        gpg("--faked-system-time", "20200101T000000", "--quick-set-expire", eve, "2d");
        home.revokeWithStoredCertificate(rita);
    }

    @AfterAll
    void removeHome() {
        home.close();
    }

    private String key(String userId) {
        String email = userId.substring(userId.indexOf('<') + 1, userId.indexOf('>'));
        gpg("--faked-system-time", "20190101T000000", "--quick-gen-key", userId, "future-default", "default", "0");
        List<String> fprs = Keyrings.fingerprints(home, "<" + email + ">");
        return fprs.get(fprs.size() - 1);
    }

    /** A clear-signed text, an armored detached signature and a message signed and encrypted to Alice. */
    private void signAll(String name, String signer, String fakedTime, Path data) {
        String[] time = fakedTime == null ? new String[0] : new String[] {"--faked-system-time", fakedTime};
        gpg(concat(time, "-u", signer, "--clearsign", "-o", path(name + ".asc"), data.toString()));
        gpg(concat(time, "-u", signer, "--detach-sign", "--armor", "-o", path(name + ".sig"), data.toString()));
        gpg(concat(time, "--trust-model", "always", "-u", signer, "-r", alice, "--sign", "--encrypt", "--armor", "-o",
                path(name + ".enc"), data.toString()));
    }

    private static String[] concat(String[] first, String... rest) {
        return Stream.concat(Stream.of(first), Stream.of(rest)).toArray(String[]::new);
    }

    private GnuPGContext context() {
        return new GnuPGContext(ContextOptions.home(Path.of(home.path()))
                .passphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE)));
    }

    private Map<String, FiveForms.Outcome> everyForm(FiveForms.Operation op, byte[]... inputs) throws IOException {
        return FiveForms.run(this::context, scratch, op, inputs);
    }

    // ---------------------------------------------------------------------------------------
    // The operations in their five forms

    static FiveForms.Operation encrypt(EncryptOptions o) {
        return new FiveForms.Operation("encrypt " + o, (c, in) -> c.encrypt(in[0], o).getText(),
                (c, in) -> c.encrypt(in[0], o).getData(), (c, in, out) -> c.encrypt(in[0], out, o),
                (c, in, out) -> c.encrypt(in[0], out, o), (c, in, out) -> c.encrypt(in[0], out, o));
    }

    static FiveForms.Operation sign(SignOptions o) {
        return new FiveForms.Operation("sign " + o, (c, in) -> c.sign(in[0], o).getText(),
                (c, in) -> c.sign(in[0], o).getData(), (c, in, out) -> c.sign(in[0], out, o),
                (c, in, out) -> c.sign(in[0], out, o), (c, in, out) -> c.sign(in[0], out, o));
    }

    static FiveForms.Operation verify(VerifyOptions o) {
        return new FiveForms.Operation("verify", (c, in) -> c.verify(in[0], o).getText(),
                (c, in) -> c.verify(in[0], o).getData(), (c, in, out) -> c.verify(in[0], out, o),
                (c, in, out) -> c.verify(in[0], out, o), (c, in, out) -> c.verify(in[0], out, o));
    }

    static FiveForms.Operation verifyDetached(VerifyOptions o) {
        return new FiveForms.Operation("verifyDetached", (c, in) -> {
            c.verifyDetached(in[0], in[1], o);
            return "";
        }, (c, in) -> {
            c.verifyDetached(in[0], in[1], o);
            return new byte[0];
        }, (c, in, out) -> c.verifyDetached(in[0], in[1], o), (c, in, out) -> c.verifyDetached(in[0], in[1], o),
                (c, in, out) -> c.verifyDetached(in[0], in[1], o));
    }

    static FiveForms.Operation decrypt(DecryptOptions o) {
        return new FiveForms.Operation("decrypt", (c, in) -> c.decrypt(in[0], o).getText(),
                (c, in) -> c.decrypt(in[0], o).getData(), (c, in, out) -> c.decrypt(in[0], out, o),
                (c, in, out) -> c.decrypt(in[0], out, o), (c, in, out) -> c.decrypt(in[0], out, o));
    }

    // ---------------------------------------------------------------------------------------
    // Recipients and signers by exact identity

    @Test
    void anAddressChoosesOnlyTheKeyWithExactlyThatAddress() throws IOException {
        try (GnuPGContext ctx = context()) {
            // The listing is gpg's substring search, for display: it finds Malice too.
            Set<String> listed = ctx.listKeys(KeyListing.matching(ALICE_MAIL)).stream()
                    .map(KeyInfo::getFingerprint).collect(Collectors.toSet());
            assertEquals(Set.of(alice, malice), listed);
            assertEquals(alice, ctx.getKey(ALICE_MAIL).getFingerprint());
            assertEquals(alice, ctx.getKey("<" + ALICE_MAIL + ">").getFingerprint());
            assertEquals(malice, ctx.getKey("m" + ALICE_MAIL).getFingerprint());
        }
        Set<String> aliceKeyIds = keyIds(alice);
        Map<String, FiveForms.Outcome> made = everyForm(encrypt(EncryptOptions.to(ALICE_MAIL)), bytes(TEXT));
        for (Map.Entry<String, FiveForms.Outcome> form : made.entrySet()) {
            assertTrue(form.getValue().ok(), form.getKey() + ": " + form.getValue());
            try (GnuPGContext ctx = context()) {
                List<String> recipients = ctx.decrypt(form.getValue().output(), DecryptOptions.defaults())
                        .getRecipients().stream().map(Recipient::getKeyId).collect(Collectors.toList());
                assertEquals(1, recipients.size(), form.getKey() + " form encrypted to " + recipients);
                assertTrue(aliceKeyIds.contains(recipients.get(0)), form.getKey() + " form encrypted to "
                        + recipients + ", not to Alice's " + aliceKeyIds);
            }
        }
    }

    /** What a look-up of one identity must raise: the class, the code for a GnuPGException, and texts of its message. */
    private record Refusal(String identity, Class<? extends RuntimeException> type, ErrorCode code,
            List<String> says) {
    }

    Stream<Refusal> refusedLookUps() {
        return Stream.of(
                new Refusal(null, NullPointerException.class, null, List.of()),
                new Refusal("", IllegalArgumentException.class, null, List.of("empty")),
                new Refusal("  ", IllegalArgumentException.class, null, List.of()),
                new Refusal(BOB_MAIL, GnuPGException.class, ErrorCode.AMBIGUOUS, List.of(bobOne, bobTwo)),
                new Refusal("nobody@example.org", GnuPGException.class, ErrorCode.NOT_FOUND,
                        List.of("nobody@example.org")),
                // A part of an address or name is no identity, nor is a short key ID.
                new Refusal("example.org", IllegalArgumentException.class, null, List.of("example.org")),
                new Refusal("Alice", IllegalArgumentException.class, null, List.of("Alice")),
                new Refusal(alice.substring(24), IllegalArgumentException.class, null, List.of(alice.substring(24))));
    }

    @ParameterizedTest
    @MethodSource("refusedLookUps")
    void nullEmptyAmbiguousAndInexactLookUpsAreRefused(Refusal refusal) throws IOException {
        try (GnuPGContext ctx = context()) {
            List<Function<String, Object>> lookUps = List.of(ctx::getKey,
                    id -> ctx.encrypt(TEXT, EncryptOptions.to(id)),
                    id -> ctx.sign(TEXT, SignOptions.clear().by(id)),
                    id -> ctx.encrypt(TEXT, EncryptOptions.to(alice).signBy(id)));
            for (Function<String, Object> lookUp : lookUps) {
                RuntimeException e = assertThrows(refusal.type(), () -> lookUp.apply(refusal.identity()),
                        "the look-up of " + refusal.identity());
                if (refusal.code() != null) {
                    assertEquals(refusal.code(), ((GnuPGException) e).getErrorCode(), e.getMessage());
                }
                for (String text : refusal.says()) {
                    assertTrue(e.getMessage().contains(text), "the message should name " + text + ": "
                            + e.getMessage());
                }
            }
        }
    }

    @Test
    void encryptionWithoutRecipientsIsRefused() {
        try (GnuPGContext ctx = context()) {
            assertThrows(IllegalArgumentException.class, () -> ctx.encrypt(TEXT, EncryptOptions.to(new String[0])));
            assertThrows(NullPointerException.class, () -> EncryptOptions.to((String[]) null));
            assertThrows(NullPointerException.class, () -> EncryptOptions.to((KeyInfo) null));
        }
    }

    // ---------------------------------------------------------------------------------------
    // Valid recipients

    @Test
    void anUntrustedRecipientIsRefusedInEveryFormUnlessTrustIsGivenExplicitly() throws IOException {
        KeyInfo zulu;
        try (GnuPGContext ctx = context()) {
            zulu = ctx.getKey(Keyrings.ZULU);
        }
        for (EncryptOptions to : List.of(EncryptOptions.to(Keyrings.ZULU), EncryptOptions.to("zulu@example.net"),
                EncryptOptions.to(zulu), EncryptOptions.to(alice, Keyrings.ZULU))) {
            everyForm(encrypt(to), bytes(TEXT)).forEach((form, outcome) -> {
                GnuPGException e = outcome.gnupgFailure();
                assertNotNull(e, form + " form of " + to + " should be refused: " + outcome);
                assertEquals(ErrorCode.UNUSABLE_PUBKEY, e.getErrorCode(), form + ": " + outcome);
                assertTrue(e.getMessage().contains(Keyrings.ZULU) && e.getMessage().contains("Zulu Test"),
                        form + " should name the refused recipient: " + e.getMessage());
                assertFalse(e.getMessage().contains(alice), form + " should not name Alice: " + e.getMessage());
            });
            everyForm(encrypt(to.alwaysTrust()), bytes(TEXT))
                    .forEach((form, outcome) -> assertTrue(outcome.ok(), form + " with alwaysTrust(): " + outcome));
        }
    }

    // ---------------------------------------------------------------------------------------
    // The signer policy

    /** The signed inputs of one signer for each verifying operation. */
    private byte[][] signed(String name, String operation) {
        switch (operation) {
            case "verify":
                return new byte[][] {read(name + ".asc")};
            case "verifyDetached":
                return new byte[][] {read(name + ".sig"), read("data.txt")};
            default:
                return new byte[][] {read(name + ".enc")};
        }
    }

    private static FiveForms.Operation demanding(String operation, SignerPolicy policy) {
        switch (operation) {
            case "verify":
                return verify(VerifyOptions.signedBy(policy));
            case "verifyDetached":
                return verifyDetached(VerifyOptions.signedBy(policy));
            default:
                return decrypt(DecryptOptions.defaults().requireSigner(policy));
        }
    }

    /** One case: whose signature, which policy, and the refusal's code and words (null for acceptance). */
    private record Demand(String signature, String signerName, boolean acceptExpiredSinceSigning, ErrorCode code,
            List<String> refusalSays) {
        @Override
        public String toString() {
            return signature + (acceptExpiredSinceSigning ? " (expired since signing accepted)" : "");
        }
    }

    Stream<Object[]> signerPolicyTable() {
        List<Demand> demands = List.of(
                new Demand("alice", "alice", false, null, null),
                new Demand("mallory", "alice", false, ErrorCode.BAD_SIGNATURE, List.of("not signed by", alice,
                        "Mallory")),
                new Demand("rita", "rita", false, ErrorCode.CERT_REVOKED, List.of(rita, "revoked")),
                new Demand("rita", "rita", true, ErrorCode.CERT_REVOKED, List.of(rita, "revoked")),
                new Demand("eve-after", "eve", false, ErrorCode.KEY_EXPIRED, List.of(eve, "made after the key expired")),
                new Demand("eve-after", "eve", true, ErrorCode.KEY_EXPIRED, List.of(eve, "made after the key expired")),
                new Demand("eve-before", "eve", false, ErrorCode.KEY_EXPIRED, List.of(eve, "after signing")),
                new Demand("eve-before", "eve", true, null, null));
        return Stream.of("verify", "verifyDetached", "decrypt")
                .flatMap(op -> demands.stream().map(d -> new Object[] {op, d}));
    }

    private String fingerprintOf(String signerName) {
        return Map.of("alice", alice, "rita", rita, "eve", eve).get(signerName);
    }

    @ParameterizedTest(name = "{0} demanding {1}")
    @MethodSource("signerPolicyTable")
    void theSignerPolicyJudgesEveryFormAlike(String operation, Demand demand) throws IOException {
        SignerPolicy policy = SignerPolicy.signedBy(fingerprintOf(demand.signerName()));
        if (demand.acceptExpiredSinceSigning()) {
            policy = policy.acceptKeyExpiredSinceSigning();
        }
        Map<String, FiveForms.Outcome> outcomes = everyForm(demanding(operation, policy),
                signed(demand.signature(), operation));
        outcomes.forEach((form, outcome) -> {
            if (demand.refusalSays() == null) {
                assertTrue(outcome.ok(), form + " form should accept: " + outcome);
                if (!operation.equals("verifyDetached")) {
                    assertEquals(TEXT, new String(outcome.output(), StandardCharsets.UTF_8), form);
                }
                return;
            }
            GnuPGException e = outcome.gnupgFailure();
            assertNotNull(e, form + " form should refuse: " + outcome);
            assertEquals(demand.code(), e.getErrorCode(), form + ": " + outcome);
            for (String text : demand.refusalSays()) {
                assertTrue(e.getMessage().contains(text), form + " form's refusal should say " + text + ": "
                        + e.getMessage());
            }
        });
    }

    // ---------------------------------------------------------------------------------------
    // Exceptions that explain themselves

    @FunctionalInterface
    private interface Failing {
        Object run(GnuPGContext ctx) throws IOException;
    }

    private record Failure(String what, Failing call, List<String> says) {
        @Override
        public String toString() {
            return what;
        }
    }

    Stream<Failure> failures() {
        return Stream.of(
                new Failure("a refused recipient", c -> c.encrypt(TEXT, EncryptOptions.to(Keyrings.ZULU)),
                        List.of(Keyrings.ZULU, "Zulu Test")),
                new Failure("a missing key", c -> c.getKey("nobody@example.org"), List.of("nobody@example.org")),
                new Failure("an ambiguous address", c -> c.getKey(BOB_MAIL), List.of(bobOne, bobTwo)),
                new Failure("another signer", c -> c.verify(read("mallory.asc"), VerifyOptions.signedBy(alice)),
                        List.of("not signed by", alice, "Mallory")),
                new Failure("no signature", c -> c.verify(bytes(TEXT), VerifyOptions.any()), List.of("No data")),
                new Failure("a changed text",
                        c -> c.verifyDetached(read("alice.sig"), bytes(TEXT + "x"), VerifyOptions.any()),
                        List.of("Bad signature")),
                new Failure("no secret key", c -> {
                    byte[] forZulu = c.encrypt(bytes(TEXT), EncryptOptions.to(Keyrings.ZULU).alwaysTrust()).getData();
                    return c.decrypt(forZulu, DecryptOptions.defaults());
                }, List.of("No secret key")),
                new Failure("an unsigned message where a signature is required",
                        c -> c.decrypt(c.encrypt(TEXT, EncryptOptions.to(alice)).getText(),
                                DecryptOptions.defaults().verify()),
                        List.of("no signature")));
    }

    @ParameterizedTest
    @MethodSource("failures")
    void everyExceptionMessageCarriesItsReason(Failure failure) {
        try (GnuPGContext ctx = context()) {
            GnuPGException e = assertThrows(GnuPGException.class, () -> failure.call().run(ctx));
            String message = e.getMessage();
            for (String text : failure.says()) {
                assertTrue(message.contains(text), "the message should say " + text + ": " + message);
            }
            if (e.getEngineReason() != null) {
                assertTrue(message.contains(e.getEngineReason()), "the message should hold the reason: " + message);
            }
            assertFalse(message.matches("(?s)^\\d+: .*"), "a bare number leads the message: " + message);
            assertFalse(message.contains("-&"), "the message names an engine descriptor: " + message);
        }
    }

    // ---------------------------------------------------------------------------------------
    // Binary stays binary

    @Test
    void binaryFormsWriteBinaryUnlessArmorIsAskedAndTheStringFormArmors() throws IOException {
        List<FiveForms.Operation> ops = List.of(encrypt(EncryptOptions.to(alice)), encrypt(EncryptOptions.symmetric()),
                sign(SignOptions.normal().by(alice)), sign(SignOptions.detached().by(alice)));
        List<FiveForms.Operation> armored = List.of(encrypt(EncryptOptions.to(alice).armor()),
                sign(SignOptions.normal().by(alice).armor()), sign(SignOptions.detached().by(alice).armor()));
        for (FiveForms.Operation op : ops) {
            everyForm(op, bytes(TEXT)).forEach((form, outcome) -> {
                assertTrue(outcome.ok(), op + " in the " + form + " form: " + outcome);
                assertEquals(form.equals("String"), FiveForms.isArmored(outcome.output()),
                        op + " in the " + form + " form armored or not");
            });
        }
        for (FiveForms.Operation op : armored) {
            everyForm(op, bytes(TEXT)).forEach((form, outcome) -> assertTrue(FiveForms.isArmored(outcome.output()),
                    op + " in the " + form + " form should armor: " + outcome));
        }
        try (GnuPGContext ctx = context()) {
            ExportOptions aliceKey = ExportOptions.of(alice);
            assertTrue(ctx.exportKeys(aliceKey).getText().startsWith("-----BEGIN PGP PUBLIC KEY BLOCK-----"));
            java.io.ByteArrayOutputStream out = new java.io.ByteArrayOutputStream();
            ctx.exportKeys(aliceKey, out);
            assertFalse(FiveForms.isArmored(out.toByteArray()), "a key export into a stream is binary");
            assertTrue(out.size() > 0);
            out.reset();
            ctx.exportKeys(aliceKey.armor(), out);
            assertTrue(FiveForms.isArmored(out.toByteArray()), "armor() armors a key export into a stream");
            Path file = scratch.resolve("alice.gpg");
            ctx.exportKeys(aliceKey, file);
            assertFalse(FiveForms.isArmored(Files.readAllBytes(file)), "a key export into a file is binary");
        }
    }

    // ---------------------------------------------------------------------------------------

    private Set<String> keyIds(String fingerprint) {
        try (GnuPGContext ctx = context()) {
            return ctx.getKey(fingerprint).getSubkeys().stream().map(Subkey::getKeyId).collect(Collectors.toSet());
        }
    }

    private static byte[] bytes(String text) {
        return text.getBytes(StandardCharsets.UTF_8);
    }

    private byte[] read(String name) {
        try {
            return Files.readAllBytes(Path.of(path(name)));
        } catch (IOException e) {
            throw new java.io.UncheckedIOException(e);
        }
    }

    private String path(String name) {
        return home.path() + "/" + name;
    }

    private void gpg(String... args) {
        int status = home.gpg(args);
        if (status != 0) {
            throw new IllegalStateException("gpg " + String.join(" ", args) + " failed with " + status);
        }
    }
}
