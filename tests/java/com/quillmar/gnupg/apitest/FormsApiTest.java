package com.quillmar.gnupg.apitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.ContextOptions;
import com.quillmar.gnupg.CreatedSignature;
import com.quillmar.gnupg.DataSignature;
import com.quillmar.gnupg.DecryptOptions;
import com.quillmar.gnupg.Decryption;
import com.quillmar.gnupg.Encryption;
import com.quillmar.gnupg.EncryptOptions;
import com.quillmar.gnupg.ExportOptions;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGData;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.ImportResult;
import com.quillmar.gnupg.KeyExport;
import com.quillmar.gnupg.KeyOrigin;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.SignOptions;
import com.quillmar.gnupg.SignatureMode;
import com.quillmar.gnupg.Signing;
import com.quillmar.gnupg.TestHome;
import com.quillmar.gnupg.Verification;
import com.quillmar.gnupg.VerifyOptions;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.TestInstance;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Every public operation in each of its forms (String, byte[], streams, files, buffers) over the
 * same input gives the same outcome: success with the same output and the same result (signatures,
 * recipients, imported keys), or the same code and the same engine reason. The table pairs each
 * operation with the inputs that matter to it: one good signature, one good and one by a key the
 * keyring lacks, a tampered message, no signature, a recipient the engine refuses, a signer it
 * refuses, and empty input.
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
class FormsApiTest {
    private static final String TEXT = "forms of one operation\n";
    private static final String ALPHA_UID = "Alpha Test (demo key) <alpha@example.net>";
    private static final String EXPIRED_UID = "Erik Expired <erik@forms.test>";

    private TestHome home;
    private String expired;
    private final Map<String, byte[]> inputs = new LinkedHashMap<>();

    @BeforeAll
    void makeKeysAndMessages() throws IOException {
        home = Keyrings.demo(false);
        gpg("--faked-system-time", "20200101T000000", "--quick-gen-key", EXPIRED_UID, "future-default", "default",
                "2d");
        expired = home.fingerprintOf("erik@forms.test");
        gpg("--quick-gen-key", "Uma Unknown <uma@forms.test>", "future-default", "default", "0");
        String unknown = home.fingerprintOf("uma@forms.test");
        Path plain = file("plain.txt", TEXT.getBytes(StandardCharsets.UTF_8));
        gpg("-u", Keyrings.ALPHA, "-u", unknown, "--clearsign", "-o", path("two.asc"), plain.toString());
        gpg("--trust-model", "always", "-u", Keyrings.ALPHA, "-u", unknown, "-r", Keyrings.ALPHA, "--sign",
                "--encrypt", "--armor", "-o", path("two.enc"), plain.toString());
        gpg("--trust-model", "always", "-r", Keyrings.ALPHA, "--encrypt", "--armor", "-o", path("unsigned.enc"),
                plain.toString());
        gpg("-u", Keyrings.ALPHA, "--clearsign", "-o", path("good.asc"), plain.toString());
        gpg("-u", Keyrings.ALPHA, "--detach-sign", "--armor", "-o", path("good.sig"), plain.toString());
        gpg("-u", Keyrings.ALPHA, "-u", unknown, "--detach-sign", "--armor", "-o", path("two.sig"),
                plain.toString());
        Path other = file("other.txt", "another text\n".getBytes(StandardCharsets.UTF_8));
        gpg("-u", Keyrings.ALPHA, "--detach-sign", "--armor", "-o", path("other.sig"), other.toString());
        gpg("--trust-model", "always", "-u", Keyrings.ALPHA, "-r", Keyrings.ALPHA, "--sign", "--encrypt",
                "--armor", "-o", path("good.enc"), plain.toString());
        gpg("--armor", "-o", path("alpha.asc"), "--export", Keyrings.ALPHA);
        gpg("--delete-secret-and-public-key", "--yes", unknown);
        inputs.put("plain", TEXT.getBytes(StandardCharsets.UTF_8));
        inputs.put("empty", new byte[0]);
        for (String name : List.of("good.asc", "good.sig", "two.sig", "other.sig", "good.enc", "alpha.asc")) {
            inputs.put(name, Files.readAllBytes(Path.of(path(name))));
        }
        String good = new String(inputs.get("good.asc"), StandardCharsets.UTF_8);
        inputs.put("tampered.asc", good.replace("forms of one operation", "forms of one 0peration")
                .getBytes(StandardCharsets.UTF_8));
        inputs.put("alpha", Keyrings.ALPHA.getBytes(StandardCharsets.UTF_8));
        inputs.put("nobody", "nobody@forms.test".getBytes(StandardCharsets.UTF_8));
        inputs.put("two.asc", Files.readAllBytes(Path.of(path("two.asc"))));
        inputs.put("two.enc", Files.readAllBytes(Path.of(path("two.enc"))));
        inputs.put("unsigned.enc", Files.readAllBytes(Path.of(path("unsigned.enc"))));
    }

    @AfterAll
    void removeHome() {
        home.close();
    }

    /** The keys of one case: recipients and signers of the call, by fingerprint. */
    private record Keys(String[] recipients, String[] signers) {
    }

    private static Keys to(String... recipients) {
        return new Keys(recipients, new String[0]);
    }

    private static Keys signedBy(String signer, String... recipients) {
        return new Keys(recipients, new String[] {signer});
    }

    /** The signed text that detached signatures cover, in each form. */
    private static final byte[] SIGNED = TEXT.getBytes(StandardCharsets.UTF_8);

    @FunctionalInterface
    private interface TextForm {
        Object run(GnuPGContext ctx, String in, Keys k);
    }

    @FunctionalInterface
    private interface BytesForm {
        Object run(GnuPGContext ctx, byte[] in, Keys k);
    }

    @FunctionalInterface
    private interface StreamForm {
        Object run(GnuPGContext ctx, InputStream in, OutputStream out, Keys k) throws IOException;
    }

    @FunctionalInterface
    private interface FileForm {
        Object run(GnuPGContext ctx, Path in, Path out, Keys k) throws IOException;
    }

    @FunctionalInterface
    private interface DataForm {
        Object run(GnuPGContext ctx, GnuPGData in, GnuPGData out, Keys k) throws IOException;
    }

    /**
     * One operation in its five forms; deterministic ones compare their output too. A form returns
     * its result, which the outcome describes (with the output a memory form holds in it).
     */
    private record Operation(String name, boolean sameOutput, TextForm text, BytesForm bytes, StreamForm streams,
            FileForm files, DataForm data) {
        @Override
        public String toString() {
            return name;
        }
    }

    /** The options of an operation, made from the keys of the case. */
    @FunctionalInterface
    private interface Options<O> {
        O of(Keys keys);
    }

    /** An encryption in its five forms with the options the keys make. */
    private static Operation encrypting(String name, Options<EncryptOptions> options) {
        return new Operation(name, false, (c, in, k) -> c.encrypt(in, options.of(k)),
                (c, in, k) -> c.encrypt(in, options.of(k)), (c, in, out, k) -> c.encrypt(in, out, options.of(k)),
                (c, in, out, k) -> c.encrypt(in, out, options.of(k)),
                (c, in, out, k) -> c.encrypt(in, out, options.of(k)));
    }

    private static Operation signing(String name, Options<SignOptions> options) {
        return new Operation(name, false, (c, in, k) -> c.sign(in, options.of(k)),
                (c, in, k) -> c.sign(in, options.of(k)), (c, in, out, k) -> c.sign(in, out, options.of(k)),
                (c, in, out, k) -> c.sign(in, out, options.of(k)), (c, in, out, k) -> c.sign(in, out, options.of(k)));
    }

    private static Operation decrypting(String name, DecryptOptions options) {
        return new Operation(name, true, (c, in, k) -> c.decrypt(in, options), (c, in, k) -> c.decrypt(in, options),
                (c, in, out, k) -> c.decrypt(in, out, options), (c, in, out, k) -> c.decrypt(in, out, options),
                (c, in, out, k) -> c.decrypt(in, out, options));
    }

    /** Recipients trusted as given: the demo keys are certified by nobody. */
    private static EncryptOptions trusted(Keys k) {
        return EncryptOptions.to(k.recipients()).alwaysTrust();
    }

    private static EncryptOptions signedToo(EncryptOptions options, Keys k) {
        return options.signBy(k.signers());
    }

    private static final SignOptions NOTED = SignOptions.of(SignatureMode.NORMAL).notation("form@forms.test", "one");

    private static final Operation ENCRYPT = encrypting("encrypt", FormsApiTest::trusted);
    private static final Operation ENCRYPT_WITH_OPTIONS = encrypting("encrypt with options",
            k -> trusted(k).noCompression());
    private static final Operation ENCRYPT_AND_SIGN = encrypting("encrypt and sign", k -> signedToo(trusted(k), k));
    private static final Operation ENCRYPT_AND_SIGN_WITH_OPTIONS = encrypting("encrypt and sign with options",
            k -> signedToo(trusted(k).noCompression(), k));
    private static final Operation ENCRYPT_AND_SIGN_MESSAGE = encrypting("encrypt and sign with signing options",
            k -> trusted(k).noCompression().signing(NOTED.by(k.signers())));
    private static final Operation SIGN = signing("sign detached", k -> SignOptions.detached().by(k.signers()));
    private static final Operation SIGN_CLEAR = signing("sign", k -> SignOptions.clear().by(k.signers()));
    private static final Operation SIGN_MESSAGE = signing("sign with notations", k -> NOTED.by(k.signers()));
    private static final Operation VERIFY = new Operation("verify", true, (c, in, k) -> c.verify(in, VerifyOptions.any()),
            (c, in, k) -> c.verify(in, VerifyOptions.any()), (c, in, out, k) -> c.verify(in, out, VerifyOptions.any()),
            (c, in, out, k) -> c.verify(in, out, VerifyOptions.any()),
            (c, in, out, k) -> c.verify(in, out, VerifyOptions.any()));
    private static final Operation VERIFY_DETACHED = new Operation("verifyDetached", true,
            (c, in, k) -> c.verifyDetached(in, TEXT, VerifyOptions.any()),
            (c, in, k) -> c.verifyDetached(in, SIGNED, VerifyOptions.any()),
            (c, in, out, k) -> c.verifyDetached(in, new ByteArrayInputStream(SIGNED), VerifyOptions.any()),
            (c, in, out, k) -> c.verifyDetached(in, Path.of(in.getParent().toString(), "plain.txt"),
                    VerifyOptions.any()),
            (c, in, out, k) -> {
                try (GnuPGData signed = GnuPGData.of(SIGNED)) {
                    return c.verifyDetached(in, signed, VerifyOptions.any());
                }
            });
    private static final Operation DECRYPT = decrypting("decrypt", DecryptOptions.defaults());
    private static final Operation DECRYPT_AND_VERIFY = decrypting("decrypt and verify",
            DecryptOptions.defaults().verify());
    private static final Operation IMPORT = new Operation("importKeys", true, (c, in, k) -> c.importKeys(in),
            (c, in, k) -> c.importKeys(in), (c, in, out, k) -> c.importKeys(in), (c, in, out, k) -> c.importKeys(in),
            (c, in, out, k) -> c.importKeys(in));
    private static final Operation IMPORT_WITH_ORIGIN = new Operation("importWithOrigin", true,
            (c, in, k) -> c.keyServer().importWithOrigin(in, KeyOrigin.FILE, null),
            (c, in, k) -> c.keyServer().importWithOrigin(in, KeyOrigin.FILE, null),
            (c, in, out, k) -> c.keyServer().importWithOrigin(in, KeyOrigin.FILE, null),
            (c, in, out, k) -> c.keyServer().importWithOrigin(in, KeyOrigin.FILE, null),
            (c, in, out, k) -> c.keyServer().importWithOrigin(in, KeyOrigin.FILE, null));

    /** An export in its four forms, the key's identity as the input; armored, so that every form writes the same. */
    private static Operation exporting(String name, java.util.function.Function<String, ExportOptions> options) {
        return new Operation(name, true, (c, in, k) -> c.exportKeys(options.apply(in).armor()),
                (c, in, k) -> c.exportKeys(options.apply(new String(in, StandardCharsets.UTF_8)).armor()),
                (c, in, out, k) -> nothing(() -> c.exportKeys(
                        options.apply(new String(in.readAllBytes(), StandardCharsets.UTF_8)).armor(), out)),
                (c, in, out, k) -> nothing(() -> c.exportKeys(options.apply(Files.readString(in)).armor(), out)),
                (c, in, out, k) -> nothing(() -> c.exportKeys(options.apply(in.toUtf8String()).armor(), out)));
    }

    private static final Operation EXPORT = exporting("exportKeys", ExportOptions::of);
    private static final Operation EXPORT_WITH_OPTIONS = exporting("exportKeys minimal",
            id -> ExportOptions.of(id).minimal());

    @FunctionalInterface
    private interface Action {
        void run() throws IOException;
    }

    /** Runs a form that returns nothing: its output is all there is. */
    private static Object nothing(Action action) throws IOException {
        action.run();
        return null;
    }

    /** What every form must give: 0 for success, else the code; texts the outcome must and must not hold. */
    private record Expected(int code, List<String> reasonHas, List<String> reasonLacks) {
    }

    private static Expected succeeds(String... outcomeHas) {
        return new Expected(0, List.of(outcomeHas), List.of());
    }

    private static Expected fails(int code, String... reasonHas) {
        return new Expected(code, List.of(reasonHas), List.of());
    }

    /** What every form of an import says of data that holds no key. */
    private static final String NO_KEY = "code 53: the data holds no OpenPGP key";

    Stream<Object[]> table() {
        String alpha = Keyrings.ALPHA;
        // The look-up by exact identity refuses the expired key before the engine runs, naming it
        // with its user ID, for recipients and signers alike.
        String refusedKey = expired + " (" + EXPIRED_UID + ")";
        Expected recipientRefused = new Expected(GnuPGException.UNUSABLE_PUBKEY, List.of(refusedKey, "encryption"),
                List.of("signer"));
        Expected signerRefused = fails(GnuPGException.UNUSABLE_SECKEY, "signing", refusedKey);
        String goodByAlpha = "signature " + alpha + " 0 good";
        String unknownSigner = "9 bad";
        Stream.Builder<Object[]> rows = Stream.builder();
        for (Operation op : List.of(ENCRYPT, ENCRYPT_WITH_OPTIONS)) {
            rows.add(row(op, "a usable recipient", "plain", to(alpha), succeeds()));
            rows.add(row(op, "empty input", "empty", to(alpha), succeeds()));
            rows.add(row(op, "a refused recipient", "plain", to(alpha, expired), recipientRefused));
        }
        for (Operation op : List.of(ENCRYPT_AND_SIGN, ENCRYPT_AND_SIGN_WITH_OPTIONS, ENCRYPT_AND_SIGN_MESSAGE)) {
            rows.add(row(op, "a usable recipient and signer", "plain", signedBy(alpha, alpha), succeeds()));
            rows.add(row(op, "a refused recipient", "plain", signedBy(alpha, alpha, expired), recipientRefused));
            rows.add(row(op, "a refused signer", "plain", signedBy(expired, alpha), signerRefused));
            rows.add(row(op, "empty input", "empty", signedBy(alpha, alpha), succeeds()));
        }
        rows.add(row(ENCRYPT_AND_SIGN_MESSAGE, "its signatures", "plain", signedBy(alpha, alpha),
                succeeds("made " + alpha + " NORMAL")));
        for (Operation op : List.of(SIGN, SIGN_MESSAGE, SIGN_CLEAR)) {
            rows.add(row(op, "a usable signer", "plain", signedBy(alpha), succeeds()));
            rows.add(row(op, "a refused signer", "plain", signedBy(expired), signerRefused));
            rows.add(row(op, "empty input", "empty", signedBy(alpha), succeeds()));
        }
        rows.add(row(SIGN_MESSAGE, "its signatures", "plain", signedBy(alpha), succeeds("made " + alpha + " NORMAL")));
        rows.add(row(VERIFY, "a good signature", "good.asc", to(), succeeds(TEXT)));
        rows.add(row(VERIFY, "one good and one unknown-key signature", "two.asc", to(), succeeds(TEXT)));
        rows.add(row(VERIFY, "a tampered message", "tampered.asc", to(), fails(GnuPGException.BAD_SIGNATURE)));
        rows.add(row(VERIFY, "no signature", "plain", to(), fails(GnuPGException.NO_DATA)));
        rows.add(row(VERIFY, "empty input", "empty", to(), fails(GnuPGException.NO_DATA)));
        rows.add(row(VERIFY, "its signatures", "two.asc", to(), succeeds(goodByAlpha, unknownSigner)));
        rows.add(row(VERIFY_DETACHED, "a good signature", "good.sig", to(), succeeds(goodByAlpha)));
        rows.add(row(VERIFY_DETACHED, "one good and one unknown-key signature", "two.sig", to(),
                succeeds(goodByAlpha, unknownSigner)));
        rows.add(row(VERIFY_DETACHED, "a signature of other data", "other.sig", to(),
                fails(GnuPGException.BAD_SIGNATURE)));
        rows.add(row(VERIFY_DETACHED, "no signature", "plain", to(), fails(GnuPGException.NO_DATA)));
        rows.add(row(VERIFY_DETACHED, "empty input", "empty", to(), fails(GnuPGException.NO_DATA)));
        // A tampered encrypted message is left out: the engine layer reports it as NO_DATA or as
        // another code depending on when gpg ends, whatever the form.
        rows.add(row(DECRYPT, "a good signature", "good.enc", to(), succeeds(TEXT)));
        rows.add(row(DECRYPT, "one good and one unknown-key signature", "two.enc", to(), succeeds(TEXT)));
        rows.add(row(DECRYPT, "no signature", "unsigned.enc", to(), succeeds(TEXT)));
        rows.add(row(DECRYPT, "empty input", "empty", to(), fails(GnuPGException.NO_DATA)));
        rows.add(row(DECRYPT, "its signatures", "two.enc", to(), succeeds(goodByAlpha, unknownSigner)));
        rows.add(row(DECRYPT, "no signature's signatures", "unsigned.enc", to(), succeeds("unsigned")));
        rows.add(row(DECRYPT_AND_VERIFY, "a good signature", "good.enc", to(), succeeds(TEXT)));
        rows.add(row(DECRYPT_AND_VERIFY, "one good and one unknown-key signature", "two.enc", to(), succeeds(TEXT)));
        rows.add(row(DECRYPT_AND_VERIFY, "no signature", "unsigned.enc", to(),
                fails(GnuPGException.NO_DATA, "no signature")));
        rows.add(row(DECRYPT_AND_VERIFY, "empty input", "empty", to(), fails(GnuPGException.NO_DATA)));
        rows.add(row(DECRYPT_AND_VERIFY, "its signatures", "two.enc", to(), succeeds(goodByAlpha, unknownSigner)));
        for (Operation op : List.of(IMPORT, IMPORT_WITH_ORIGIN)) {
            rows.add(row(op, "a key the keyring holds", "alpha.asc", to(), succeeds("considered 1, unchanged 1")));
            rows.add(row(op, "no key", "plain", to(), fails(GnuPGException.UNUSABLE_PUBKEY, NO_KEY)));
            rows.add(row(op, "empty input", "empty", to(), fails(GnuPGException.UNUSABLE_PUBKEY, NO_KEY)));
        }
        for (Operation op : List.of(EXPORT, EXPORT_WITH_OPTIONS)) {
            rows.add(row(op, "a key", "alpha", to(), succeeds("BEGIN PGP PUBLIC KEY BLOCK")));
            // An identity that names no key is refused, not exported as nothing.
            rows.add(row(op, "an address no key has", "nobody", to(),
                    fails(GnuPGException.NOT_FOUND, "nobody@forms.test")));
        }
        return rows.build();
    }

    private static Object[] row(Operation op, String input, String inputName, Keys keys, Expected expected) {
        return new Object[] {op, input, inputName, keys, expected};
    }

    @ParameterizedTest(name = "{0} with {1}")
    @MethodSource("table")
    void everyFormGivesTheSameOutcome(Operation op, String input, String inputName, Keys keys, Expected expected)
            throws IOException {
        byte[] in = inputs.get(inputName);
        Map<String, String> outcomes = new LinkedHashMap<>();
        outcomes.put("String", outcome(op, keys, (c, k) -> op.text().run(c, new String(in, StandardCharsets.UTF_8), k),
                null));
        outcomes.put("byte[]", outcome(op, keys, (c, k) -> op.bytes().run(c, in, k), null));
        outcomes.put("streams", outcome(op, keys, (c, k) -> {
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            Object result = op.streams().run(c, new ByteArrayInputStream(in), out, k);
            return new Output(result, out.toByteArray());
        }, null));
        Path target = Path.of(path("out"));
        outcomes.put("Path", outcome(op, keys, (c, k) -> {
            Path source = file("in", in);
            Files.deleteIfExists(target);
            Object result = op.files().run(c, source, target, k);
            return new Output(result, Files.exists(target) ? Files.readAllBytes(target) : new byte[0]);
        }, target));
        outcomes.put("GnuPGData", outcome(op, keys, (c, k) -> {
            try (GnuPGData source = GnuPGData.of(in); GnuPGData out = GnuPGData.create()) {
                Object result = op.data().run(c, source, out, k);
                return new Output(result, out.toByteArray());
            }
        }, null));

        String first = outcomes.get("String");
        for (Map.Entry<String, String> form : outcomes.entrySet()) {
            assertEquals(first, form.getValue(), form.getKey() + " form differs from the String form: " + outcomes);
        }
        if (expected.code() == 0) {
            assertTrue(first.startsWith("ok"), "expected success: " + first);
        } else {
            assertTrue(first.startsWith("code " + expected.code() + ":"), "expected code " + expected.code() + ": "
                    + first);
        }
        for (String text : expected.reasonHas()) {
            assertTrue(first.contains(text), "the outcome should say \"" + text + "\": " + first);
        }
        for (String text : expected.reasonLacks()) {
            assertFalse(first.contains(text), "the outcome should not say \"" + text + "\": " + first);
        }
    }

    /** What a form wrote besides the result it returned. */
    private record Output(Object result, byte[] written) {
    }

    @FunctionalInterface
    private interface Run {
        Object run(GnuPGContext ctx, Keys keys) throws IOException;
    }

    /**
     * "ok", with the output where the operation is deterministic and a description of the result,
     * or "code N: reason". A failed Path form must leave no output file behind.
     */
    private String outcome(Operation op, Keys keys, Run run, Path target) throws IOException {
        try (GnuPGContext ctx = new GnuPGContext(ContextOptions.home(Path.of(home.path()))
                .passphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE)))) {
            try {
                Object made = run.run(ctx, keys);
                Output output = made instanceof Output o ? o : new Output(made, null);
                byte[] written = output.written() != null ? output.written() : dataOf(output.result());
                String text = written == null ? "" : new String(written, StandardCharsets.UTF_8);
                return "ok" + (op.sameOutput() ? " " + text : "") + describe(output.result());
            } catch (GnuPGException e) {
                if (target != null && Files.exists(target)) {
                    return "a failed Path form left " + target + " behind";
                }
                return "code " + e.getCode() + ": " + withoutDiagnostics(e.getEngineReason());
            }
        }
    }

    /** The output that a result of a memory form holds. */
    private static byte[] dataOf(Object result) {
        if (result instanceof Verification v) {
            return v.getData();
        }
        if (result instanceof Decryption d) {
            return d.getData();
        }
        if (result instanceof Signing s) {
            return s.getData();
        }
        if (result instanceof Encryption e) {
            return e.getData();
        }
        if (result instanceof KeyExport x) {
            return x.getData();
        }
        return null;
    }

    /** The parts of a result that every form must report alike. */
    private static String describe(Object result) {
        if (result instanceof Verification v) {
            return signatures(v.getSignatures());
        }
        if (result instanceof Decryption d) {
            return " to " + d.getRecipients().size() + (d.isSigned() ? signatures(d.getSignatures()) : " unsigned");
        }
        if (result instanceof Signing || result instanceof Encryption) {
            StringBuilder made = new StringBuilder();
            for (CreatedSignature sig : result instanceof Signing s ? s.getSignatures()
                    : ((Encryption) result).getSignatures()) {
                made.append("; made ").append(sig.getFingerprint()).append(' ').append(sig.getMode());
            }
            return made.toString();
        }
        if (result instanceof ImportResult r) {
            return "; considered " + r.getConsidered() + ", unchanged " + r.getUnchanged() + ", imported "
                    + r.getImported();
        }
        return "";
    }

    private static String signatures(List<DataSignature> signatures) {
        StringBuilder text = new StringBuilder();
        for (DataSignature sig : signatures) {
            text.append("; signature ").append(sig.getFingerprint()).append(' ').append(sig.getStatusCode())
                    .append(sig.isGood() ? " good" : " bad");
        }
        return text.toString();
    }

    /**
     * The reason up to the lines of gpg's own diagnostics ("gpg: ..."), which depend on how far gpg
     * got before the operation ended, a matter of timing rather than of the form.
     */
    private static String withoutDiagnostics(String reason) {
        if (reason == null || reason.startsWith("gpg: ")) {
            return null;
        }
        int diagnostics = reason.indexOf("; gpg: ");
        return diagnostics < 0 ? reason : reason.substring(0, diagnostics);
    }

    private String path(String name) {
        return home.path() + "/" + name;
    }

    private Path file(String name, byte[] bytes) throws IOException {
        return Files.write(Path.of(path(name)), bytes);
    }

    private void gpg(String... args) {
        int status = home.gpg(args);
        if (status != 0) {
            throw new IllegalStateException("gpg " + String.join(" ", args) + " failed with " + status);
        }
    }
}
