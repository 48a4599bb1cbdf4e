package com.quillmar.gnupg.apitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGData;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.GnuPGKey;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.SignatureMode;
import com.quillmar.gnupg.TestHome;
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
 * Every operation in each of its forms (String, byte[], streams, files, buffers) over the same
 * input gives the same outcome: success with the same output, or the same code and the same
 * engine reason. The table pairs each operation with the inputs that matter to it: a message with
 * one good signature and one by a key the keyring lacks, no signature, a recipient the engine
 * refuses and a signer it refuses.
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
        gpg("--trust-model", "always", "-r", Keyrings.ALPHA, "--encrypt", "--armor", "-o", path("unsigned.enc"), plain.toString());
        gpg("--delete-secret-and-public-key", "--yes", unknown);
        inputs.put("plain", TEXT.getBytes(StandardCharsets.UTF_8));
        inputs.put("two.asc", Files.readAllBytes(Path.of(path("two.asc"))));
        inputs.put("two.enc", Files.readAllBytes(Path.of(path("two.enc"))));
        inputs.put("unsigned.enc", Files.readAllBytes(Path.of(path("unsigned.enc"))));
    }

    @AfterAll
    void removeHome() {
        home.close();
    }

    /** The keys of one case: recipients of the call, signers of the call, a signer added to the context. */
    private record Keys(String[] recipients, String[] callSigners, String contextSigner) {
    }

    private static Keys to(String... recipients) {
        return new Keys(recipients, new String[0], null);
    }

    private static Keys signedBy(String signer, String... recipients) {
        return new Keys(recipients, new String[] {signer}, null);
    }

    private static Keys contextSigner(String signer, String... recipients) {
        return new Keys(recipients, new String[0], signer);
    }

    /** The keys as the call takes them, looked up on the context. */
    private static final class Bound {
        final GnuPGKey[] recipients;
        final GnuPGKey[] signers;

        Bound(GnuPGContext ctx, Keys keys) {
            recipients = lookUp(ctx, keys.recipients());
            signers = lookUp(ctx, keys.callSigners());
            if (keys.contextSigner() != null) {
                ctx.addSigner(ctx.getKey(keys.contextSigner()));
            }
        }

        private static GnuPGKey[] lookUp(GnuPGContext ctx, String[] fprs) {
            GnuPGKey[] keys = new GnuPGKey[fprs.length];
            for (int i = 0; i < fprs.length; i++) {
                keys[i] = ctx.getKey(fprs[i]);
            }
            return keys;
        }
    }

    @FunctionalInterface
    private interface TextForm {
        String run(GnuPGContext ctx, String in, Bound k);
    }

    @FunctionalInterface
    private interface BytesForm {
        byte[] run(GnuPGContext ctx, byte[] in, Bound k);
    }

    @FunctionalInterface
    private interface StreamForm {
        void run(GnuPGContext ctx, InputStream in, OutputStream out, Bound k) throws IOException;
    }

    @FunctionalInterface
    private interface FileForm {
        void run(GnuPGContext ctx, Path in, Path out, Bound k) throws IOException;
    }

    @FunctionalInterface
    private interface DataForm {
        void run(GnuPGContext ctx, GnuPGData in, GnuPGData out, Bound k);
    }

    /** One operation in its five forms; deterministic ones compare their output too. */
    private record Operation(String name, boolean sameOutput, TextForm text, BytesForm bytes, StreamForm streams,
            FileForm files, DataForm data) {
        @Override
        public String toString() {
            return name;
        }
    }

    private static final Operation ENCRYPT = new Operation("encrypt", false,
            (c, in, k) -> c.encrypt(in, k.recipients), (c, in, k) -> c.encrypt(in, k.recipients),
            (c, in, out, k) -> c.encrypt(in, out, k.recipients), (c, in, out, k) -> c.encrypt(in, out, k.recipients),
            (c, in, out, k) -> c.encrypt(in, out, k.recipients));
    private static final Operation ENCRYPT_AND_SIGN = new Operation("encryptAndSign", false,
            (c, in, k) -> c.encryptAndSign(in, k.recipients), (c, in, k) -> c.encryptAndSign(in, k.recipients),
            (c, in, out, k) -> c.encryptAndSign(in, out, k.recipients),
            (c, in, out, k) -> c.encryptAndSign(in, out, k.recipients),
            (c, in, out, k) -> c.encryptAndSign(in, out, k.recipients));
    private static final Operation SIGN = new Operation("sign", false,
            (c, in, k) -> c.sign(in, SignatureMode.DETACHED, k.signers),
            (c, in, k) -> c.sign(in, SignatureMode.DETACHED, k.signers),
            (c, in, out, k) -> c.sign(in, out, SignatureMode.DETACHED, k.signers),
            (c, in, out, k) -> c.sign(in, out, SignatureMode.DETACHED, k.signers),
            (c, in, out, k) -> c.sign(in, out, SignatureMode.DETACHED, k.signers));
    private static final Operation VERIFY = new Operation("verify", true, (c, in, k) -> c.verify(in),
            (c, in, k) -> c.verify(in), (c, in, out, k) -> c.verify(in, out), (c, in, out, k) -> c.verify(in, out),
            (c, in, out, k) -> c.verify(in, out));
    private static final Operation DECRYPT = new Operation("decrypt", true, (c, in, k) -> c.decrypt(in),
            (c, in, k) -> c.decrypt(in), (c, in, out, k) -> c.decrypt(in, out), (c, in, out, k) -> c.decrypt(in, out),
            (c, in, out, k) -> c.decrypt(in, out));
    private static final Operation DECRYPT_AND_VERIFY = new Operation("decryptAndVerify", true,
            (c, in, k) -> c.decryptAndVerify(in), (c, in, k) -> c.decryptAndVerify(in),
            (c, in, out, k) -> c.decryptAndVerify(in, out), (c, in, out, k) -> c.decryptAndVerify(in, out),
            (c, in, out, k) -> c.decryptAndVerify(in, out));

    /** What every form must give: 0 for success, else the code; texts the reason must and must not hold. */
    private record Expected(int code, List<String> reasonHas, List<String> reasonLacks) {
    }

    private static Expected succeeds() {
        return new Expected(0, List.of(), List.of());
    }

    private static Expected fails(int code, String... reasonHas) {
        return new Expected(code, List.of(reasonHas), List.of());
    }

    Stream<Object[]> table() {
        String alpha = Keyrings.ALPHA;
        String refusedRecipient = "recipient " + expired + " (" + EXPIRED_UID + ")";
        // gpg names a refused signer by the key ID it was given, a refused recipient by fingerprint.
        String refusedSigner = expired.substring(24) + " (" + EXPIRED_UID + "): ";
        Expected recipientRefused = new Expected(GnuPGException.UNUSABLE_PUBKEY, List.of(refusedRecipient),
                List.of("signer"));
        return Stream.of(
                row(ENCRYPT, "a usable recipient", "plain", to(alpha), succeeds()),
                row(ENCRYPT, "a refused recipient", "plain", to(alpha, expired), recipientRefused),
                row(ENCRYPT_AND_SIGN, "a usable recipient and signer", "plain", contextSigner(alpha, alpha),
                        succeeds()),
                row(ENCRYPT_AND_SIGN, "a refused recipient", "plain", contextSigner(alpha, alpha, expired),
                        recipientRefused),
                row(ENCRYPT_AND_SIGN, "a refused signer", "plain", contextSigner(expired, alpha),
                        fails(GnuPGException.UNUSABLE_SECKEY, "signer ", refusedSigner)),
                row(SIGN, "a usable signer in the call", "plain", signedBy(alpha), succeeds()),
                row(SIGN, "a refused signer in the call", "plain", signedBy(expired),
                        fails(GnuPGException.UNUSABLE_SECKEY, "signer ", refusedSigner)),
                row(SIGN, "a refused signer added to the context", "plain", contextSigner(expired),
                        fails(GnuPGException.UNUSABLE_SECKEY, "signer ", refusedSigner)),
                row(VERIFY, "one good and one unknown-key signature", "two.asc", to(), succeeds()),
                row(VERIFY, "no signature", "plain", to(), fails(GnuPGException.NO_DATA)),
                row(DECRYPT, "one good and one unknown-key signature", "two.enc", to(), succeeds()),
                row(DECRYPT, "no signature", "unsigned.enc", to(), succeeds()),
                row(DECRYPT_AND_VERIFY, "one good and one unknown-key signature", "two.enc", to(), succeeds()),
                row(DECRYPT_AND_VERIFY, "no signature", "unsigned.enc", to(),
                        fails(GnuPGException.NO_DATA, "no signature")));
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
        outcomes.put("String", outcome(op, keys, (c, k) -> op.text().run(c, new String(in, StandardCharsets.UTF_8), k)
                .getBytes(StandardCharsets.UTF_8)));
        outcomes.put("byte[]", outcome(op, keys, (c, k) -> op.bytes().run(c, in, k)));
        outcomes.put("streams", outcome(op, keys, (c, k) -> {
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            op.streams().run(c, new ByteArrayInputStream(in), out, k);
            return out.toByteArray();
        }));
        outcomes.put("Path", outcome(op, keys, (c, k) -> {
            Path source = file("in", in);
            Path target = Path.of(path("out"));
            Files.deleteIfExists(target);
            op.files().run(c, source, target, k);
            return Files.readAllBytes(target);
        }));
        outcomes.put("GnuPGData", outcome(op, keys, (c, k) -> {
            try (GnuPGData source = GnuPGData.of(in); GnuPGData target = GnuPGData.create()) {
                op.data().run(c, source, target, k);
                return target.toByteArray();
            }
        }));

        String first = outcomes.get("String");
        for (Map.Entry<String, String> form : outcomes.entrySet()) {
            assertEquals(first, form.getValue(), form.getKey() + " form differs from the String form: " + outcomes);
        }
        if (expected.code() == 0) {
            assertTrue(first.startsWith("ok"), "expected success: " + first);
        } else {
            assertTrue(first.startsWith("code " + expected.code() + ":"), "expected code " + expected.code() + ": "
                    + first);
            for (String text : expected.reasonHas()) {
                assertTrue(first.contains(text), "the reason should say \"" + text + "\": " + first);
            }
            for (String text : expected.reasonLacks()) {
                assertFalse(first.contains(text), "the reason should not say \"" + text + "\": " + first);
            }
        }
    }

    @FunctionalInterface
    private interface Run {
        byte[] run(GnuPGContext ctx, Bound keys) throws IOException;
    }

    /** "ok", with the output where the operation is deterministic, or "code N: reason". */
    private String outcome(Operation op, Keys keys, Run run) throws IOException {
        try (GnuPGContext ctx = Keyrings.on(home)) {
            ctx.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
            try {
                byte[] out = run.run(ctx, new Bound(ctx, keys));
                return op.sameOutput() ? "ok " + new String(out, StandardCharsets.UTF_8) : "ok";
            } catch (GnuPGException e) {
                return "code " + e.getCode() + ": " + withoutDiagnostics(e.getEngineReason());
            }
        }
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
