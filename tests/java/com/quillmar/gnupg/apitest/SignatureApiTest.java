package com.quillmar.gnupg.apitest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.DataSignature;
import com.quillmar.gnupg.DecryptOptions;
import com.quillmar.gnupg.Decryption;
import com.quillmar.gnupg.EncryptOptions;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGData;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.KeyInfo;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.SignOptions;
import com.quillmar.gnupg.SignatureMode;
import com.quillmar.gnupg.SignatureSummary;
import com.quillmar.gnupg.SignerPolicy;
import com.quillmar.gnupg.Validity;
import com.quillmar.gnupg.Verification;
import com.quillmar.gnupg.VerifyOptions;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * Signatures made by gpg on the command line, verified through the public API and compared with
 * what gpg's status lines report for the same input; signatures made through the API, checked
 * by gpg; and the results of decryption and encryption.
 */
class SignatureApiTest {
    private static SignedFiles files;

    @BeforeAll
    static void makeFiles() {
        files = new SignedFiles();
    }

    @AfterAll
    static void removeFiles() {
        files.close();
    }

    /** Reports every signature and demands only that one is good, whoever made it. */
    private static final VerifyOptions ANY = VerifyOptions.any();

    private static GnuPGContext context() {
        GnuPGContext ctx = Keyrings.on(files.home);
        ctx.setPassphraseProvider(PassphraseProvider.of("abc"));
        return ctx;
    }

    /** One signature as gpg's status lines describe it. */
    private static final class GpgSignature {
        String keyword;
        String keyId;
        String fingerprint;
        String primary;
    }

    /** The signatures of gpg's status lines, one per NEWSIG. */
    private static List<GpgSignature> parse(List<String> status) {
        List<GpgSignature> sigs = new ArrayList<>();
        GpgSignature current = null;
        for (String line : status) {
            String[] f = line.split(" ");
            switch (f[0]) {
                case "NEWSIG":
                    current = new GpgSignature();
                    sigs.add(current);
                    break;
                case "GOODSIG": case "EXPKEYSIG": case "REVKEYSIG": case "EXPSIG": case "BADSIG": case "ERRSIG":
                    current.keyword = f[0];
                    current.keyId = f[1];
                    if (f[0].equals("ERRSIG") && f.length > 7) {
                        current.fingerprint = f[7];
                    }
                    break;
                case "VALIDSIG":
                    current.fingerprint = f[1];
                    current.primary = f[f.length - 1];
                    break;
                default:
                    break;
            }
        }
        return sigs;
    }

    private static final Map<String, Integer> CODE_OF_KEYWORD = Map.of(
            "GOODSIG", 0, "EXPKEYSIG", GnuPGException.KEY_EXPIRED, "REVKEYSIG", GnuPGException.CERT_REVOKED,
            "EXPSIG", GnuPGException.SIG_EXPIRED, "BADSIG", GnuPGException.BAD_SIGNATURE,
            "ERRSIG", GnuPGException.NO_PUBKEY);

    private static boolean acceptedByGpg(GpgSignature s) {
        return s.keyword.equals("GOODSIG") || s.keyword.equals("EXPKEYSIG") || s.keyword.equals("REVKEYSIG");
    }

    @ParameterizedTest(name = "{0} {1}")
    @CsvSource({
        "clear.asc,", "detached.asc,data.txt", "detached.sig,data.txt", "normal.gpg,", "two.asc,", "dave.asc,",
        "erin.asc,", "expired.asc,", "forged.asc,", "tampered.asc,", "detached.sig,tampered.txt",
        "tampered.sig,data.txt"})
    void everySignatureReportsWhatGpgReports(String signature, String data) {
        List<GpgSignature> expected = parse(data == null ? files.gpgStatus(signature) : files.gpgStatus(signature, data));
        assertFalse(expected.isEmpty(), "gpg found a signature in " + signature);
        boolean good = expected.stream().anyMatch(SignatureApiTest::acceptedByGpg);
        try (GnuPGContext ctx = context()) {
            if (data == null) {
                // The text-returning verification draws the same line.
                if (good) {
                    assertArrayEquals(files.read("data.txt"), ctx.verify(files.read(signature), ANY).getData());
                } else {
                    assertThrows(GnuPGException.class, () -> ctx.verify(files.read(signature), ANY));
                }
            }
            if (!good) {
                GnuPGException e = assertThrows(GnuPGException.class, () -> verify(ctx, signature, data));
                assertEquals(CODE_OF_KEYWORD.get(expected.get(0).keyword), e.getCode(), e.toString());
                for (GpgSignature s : expected) {
                    assertTrue(e.getEngineReason().contains(s.keyId), e.getEngineReason() + " names " + s.keyId);
                }
                return;
            }
            Verification v = verify(ctx, signature, data);
            assertEquals(expected.size(), v.getSignatures().size(), v.toString());
            for (int i = 0; i < expected.size(); i++) {
                GpgSignature want = expected.get(i);
                DataSignature got = v.getSignatures().get(i);
                assertEquals(CODE_OF_KEYWORD.get(want.keyword), got.getStatusCode(), got.toString());
                assertEquals(acceptedByGpg(want), got.isGood(), got.toString());
                assertTrue(got.getFingerprint().endsWith(want.keyId), got + " is by " + want.keyId);
                if (want.fingerprint != null) {
                    assertEquals(want.fingerprint, got.getFingerprint());
                }
                assertEquals(want.primary, got.getPrimaryKeyFingerprint());
            }
            if (data == null) {
                assertEquals(SignedFiles.TEXT, v.getText());
            }
        }
    }

    private static Verification verify(GnuPGContext ctx, String signature, String data) {
        return data == null ? ctx.verify(files.read(signature), ANY)
                : ctx.verifyDetached(files.read(signature), files.read(data), ANY);
    }

    @Test
    void aSignatureCarriesItsSignerKeyAlgorithmsAndTimes() {
        try (GnuPGContext ctx = context()) {
            DataSignature s = ctx.verify(new String(files.read("clear.asc"), StandardCharsets.UTF_8),
                    VerifyOptions.signedBy(files.alice)).requireSignedBy(files.alice);
            assertEquals(files.aliceSigningSubkey, s.getFingerprint());
            assertEquals(files.alice, s.getPrimaryKeyFingerprint());
            assertEquals("Alice Example <" + SignedFiles.ALICE + ">", s.getUserId());
            assertTrue(s.getSummary().contains(SignatureSummary.VALID) && s.getSummary().contains(SignatureSummary.GREEN),
                    s.getSummary().toString());
            // gpg reports TRUST_ULTIMATE for the keyring's own keys, which GPGME reads as full validity.
            assertEquals(Validity.FULL, s.getValidity());
            assertEquals("EdDSA", s.getPublicKeyAlgorithm());
            assertNotNull(s.getHashAlgorithm());
            assertNotNull(s.getCreated());
            assertNull(s.getExpires());

            GnuPGException expired = assertThrows(GnuPGException.class, () -> ctx.verify(files.read("expired.asc"), ANY));
            assertEquals(GnuPGException.SIG_EXPIRED, expired.getCode());
            DataSignature dave = ctx.verify(files.read("dave.asc"), ANY).getSignatures().get(0);
            assertTrue(dave.getSummary().contains(SignatureSummary.KEY_EXPIRED), dave.getSummary().toString());
            DataSignature erin = ctx.verify(files.read("erin.asc"), ANY).getSignatures().get(0);
            assertTrue(erin.getSummary().contains(SignatureSummary.KEY_REVOKED), erin.getSummary().toString());

            // gpg calls both good; demanding the signer refuses them unless the policy allows a key
            // that expired after it signed (Dave's); a revoked key's signature stays refused.
            GnuPGException daveRefused = assertThrows(GnuPGException.class,
                    () -> ctx.verify(files.read("dave.asc"), VerifyOptions.signedBy(files.dave)));
            assertEquals(GnuPGException.KEY_EXPIRED, daveRefused.getCode(), daveRefused.getMessage());
            assertTrue(daveRefused.getMessage().contains(files.dave), daveRefused.getMessage());
            assertEquals(files.dave, ctx.verify(files.read("dave.asc"),
                    VerifyOptions.signedBy(SignerPolicy.signedBy(files.dave).acceptKeyExpiredSinceSigning()))
                    .getSignatures().get(0).getPrimaryKeyFingerprint());
            for (SignerPolicy policy : new SignerPolicy[] {SignerPolicy.signedBy(files.erin),
                SignerPolicy.signedBy(files.erin).acceptKeyExpiredSinceSigning()}) {
                GnuPGException erinRefused = assertThrows(GnuPGException.class,
                        () -> ctx.verify(files.read("erin.asc"), VerifyOptions.signedBy(policy)));
                assertEquals(GnuPGException.CERT_REVOKED, erinRefused.getCode(), erinRefused.getMessage());
                assertTrue(erinRefused.getMessage().contains(files.erin), erinRefused.getMessage());
            }

            List<DataSignature> two = ctx.verify(files.read("two.asc"), ANY).getSignatures();
            assertTrue(two.get(1).getSummary().contains(SignatureSummary.KEY_MISSING), two.get(1).toString());
            assertNull(two.get(1).getPrimaryKeyFingerprint());
            assertNull(two.get(1).getUserId());
            assertEquals(Validity.UNKNOWN, two.get(1).getValidity());
        }
    }

    @Test
    void demandingTheExpectedSignerCatchesAForgeryByAnotherKeyOfTheKeyring() {
        try (GnuPGContext ctx = context()) {
            Verification forged = ctx.verify(files.read("forged.asc"), ANY);
            assertTrue(forged.hasGoodSignature());
            GnuPGException e = assertThrows(GnuPGException.class, () -> forged.requireSignedBy(files.alice));
            assertEquals(GnuPGException.BAD_SIGNATURE, e.getCode());
            assertTrue(e.getEngineReason().contains(files.mallory) && e.getEngineReason().contains(files.alice),
                    e.getEngineReason());
            // Demanded in the call, the signer policy refuses the forgery the same way.
            GnuPGException inCall = assertThrows(GnuPGException.class,
                    () -> ctx.verify(files.read("forged.asc"), VerifyOptions.signedBy(files.alice)));
            assertEquals(GnuPGException.BAD_SIGNATURE, inCall.getCode());
            assertTrue(inCall.getMessage().contains(files.mallory) && inCall.getMessage().contains(files.alice),
                    inCall.getMessage());

            Verification real = ctx.verify(files.read("clear.asc"), ANY);
            // The primary key's and the signing subkey's fingerprint both name Alice, in any case and spacing.
            assertEquals(files.aliceSigningSubkey, real.requireSignedBy(files.mallory, files.alice).getFingerprint());
            assertNotNull(real.requireSignedBy(files.aliceSigningSubkey.toLowerCase()));
            assertNotNull(real.requireSignedBy(files.alice.substring(0, 20) + " " + files.alice.substring(20)));
            // A key ID is not an exact signer: refused before any signature is looked at.
            assertThrows(IllegalArgumentException.class, () -> real.requireSignedBy(files.alice.substring(24)));

            // A known and an unknown signer: the known one is demanded, the unknown one is not good.
            Verification two = ctx.verify(files.read("two.asc"), ANY);
            assertNotNull(two.requireSignedBy(files.alice));
            assertThrows(GnuPGException.class, () -> two.requireSignedBy(files.carol));
        }
    }

    @Test
    void unsignedAndDamagedInputRaiseNoData() {
        try (GnuPGContext ctx = context()) {
            GnuPGException plain = assertThrows(GnuPGException.class, () -> ctx.verify(files.read("data.txt"), ANY));
            assertEquals(GnuPGException.NO_DATA, plain.getCode());
            GnuPGException detached = assertThrows(GnuPGException.class,
                    () -> ctx.verifyDetached(files.read("data.txt"), files.read("data.txt"), ANY));
            assertEquals(GnuPGException.NO_DATA, detached.getCode());
        }
    }

    /** Signs through the API in a mode and has gpg verify the result. */
    @ParameterizedTest
    @EnumSource(SignatureMode.class)
    void everyModeMadeHereVerifiesWithGpgAndHere(SignatureMode mode) throws IOException {
        byte[] data = "line one\nbinary \u0000\u00ff tail".getBytes(StandardCharsets.ISO_8859_1);
        byte[] text = SignedFiles.TEXT.getBytes(StandardCharsets.UTF_8);
        try (GnuPGContext ctx = context()) {
            for (boolean armor : new boolean[] {true, false}) {
                // The byte[] form is binary unless the options say armor() (a clear-text signature is text).
                SignOptions options = SignOptions.of(mode).by(files.alice);
                byte[] input = mode == SignatureMode.CLEAR ? text : data;
                byte[] signed = ctx.sign(input, armor ? options.armor() : options).getData();
                assertEquals(armor || mode == SignatureMode.CLEAR, startsWith(signed, "-----BEGIN PGP "),
                        mode + " armor " + armor);
                Path sigFile = Path.of(files.path("made-" + mode + "-" + armor));
                Files.write(sigFile, signed);
                Files.write(Path.of(files.path("made-data")), input);
                List<GpgSignature> gpg = parse(mode == SignatureMode.DETACHED
                        ? files.gpgStatus(sigFile.getFileName().toString(), "made-data")
                        : files.gpgStatus(sigFile.getFileName().toString()));
                assertEquals(1, gpg.size());
                assertEquals("GOODSIG", gpg.get(0).keyword, mode + " armor " + armor);
                assertEquals(files.aliceSigningSubkey, gpg.get(0).fingerprint);

                Verification v = mode == SignatureMode.DETACHED ? ctx.verifyDetached(signed, input, ANY)
                        : ctx.verify(signed, ANY);
                assertEquals(files.alice, v.requireSignedBy(files.alice).getPrimaryKeyFingerprint());
                if (mode == SignatureMode.NORMAL) {
                    assertArrayEquals(input, v.getData());
                } else if (mode == SignatureMode.DETACHED) {
                    assertNull(v.getData());
                    assertThrows(GnuPGException.class, () -> ctx.verifyDetached(signed, flipFirstBit(input), ANY));
                }
            }
        }
    }

    private static byte[] flipFirstBit(byte[] input) {
        byte[] changed = input.clone();
        changed[0] ^= 1;
        return changed;
    }

    private static boolean startsWith(byte[] bytes, String prefix) {
        return new String(bytes, StandardCharsets.ISO_8859_1).startsWith(prefix);
    }

    @Test
    void streamStringAndBufferFormsAgree() throws IOException {
        try (GnuPGContext ctx = context()) {
            String detached = ctx.sign(SignedFiles.TEXT, SignOptions.detached().by(files.alice)).getText();
            assertTrue(detached.startsWith("-----BEGIN PGP SIGNATURE-----"), detached);
            assertNotNull(ctx.verifyDetached(detached, SignedFiles.TEXT, ANY).requireSignedBy(files.alice));

            Verification fromFiles;
            try (var sig = Files.newInputStream(Path.of(files.path("detached.sig")));
                    var data = Files.newInputStream(Path.of(files.path("data.txt")))) {
                fromFiles = ctx.verifyDetached(sig, data, ANY);
            }
            assertNotNull(fromFiles.requireSignedBy(files.alice));

            ByteArrayOutputStream out = new ByteArrayOutputStream();
            ctx.sign(new ByteArrayInputStream(files.read("data.txt")), out, SignOptions.normal().by(files.alice));
            ByteArrayOutputStream text = new ByteArrayOutputStream();
            Verification streamed = ctx.verify(new ByteArrayInputStream(out.toByteArray()), text, ANY);
            assertNull(streamed.getData());
            assertArrayEquals(files.read("data.txt"), text.toByteArray());
            assertNotNull(streamed.requireSignedBy(files.alice));

            try (GnuPGData sig = GnuPGData.of(files.read("detached.asc"));
                    GnuPGData data = GnuPGData.of(files.read("data.txt"))) {
                assertNotNull(ctx.verifyDetached(sig, data, ANY).requireSignedBy(files.alice));
            }
        }
    }

    @Test
    void theSignersOfTheOptionsSignForTheirCallOnly() {
        // Signers belong to the options of a call (the context keeps none): options that name
        // Alice sign by her alone however other calls were signed.
        try (GnuPGContext ctx = context()) {
            SignOptions byAlice = SignOptions.clear().by(files.alice);
            String byMallory = ctx.sign(SignedFiles.TEXT, SignOptions.clear().by(files.mallory)).getText();
            Verification m = ctx.verify(byMallory, ANY);
            assertEquals(1, m.getSignatures().size());
            assertNotNull(m.requireSignedBy(files.mallory));
            String byOptions = ctx.sign(SignedFiles.TEXT, byAlice).getText();
            Verification v = ctx.verify(byOptions, ANY);
            assertEquals(1, v.getSignatures().size());
            assertNotNull(v.requireSignedBy(files.alice));
            List<DataSignature> both = ctx.verify(ctx.sign(SignedFiles.TEXT, SignOptions.normal().by(files.alice,
                    files.mallory)).getText(), ANY).getSignatures();
            assertEquals(2, both.size());
        }
    }

    @Test
    void aSignerThatCannotSignIsNamed() {
        try (GnuPGContext ctx = context()) {
            KeyInfo dave = ctx.getKey(files.dave);
            // Dave's key has expired: the look-up of the signer refuses it before gpg runs.
            GnuPGException e = assertThrows(GnuPGException.class,
                    () -> ctx.sign(SignedFiles.TEXT, SignOptions.detached().by(files.dave)));
            assertEquals(GnuPGException.UNUSABLE_SECKEY, e.getCode(), e.getMessage());
            String reason = String.valueOf(e.getEngineReason());
            assertTrue(reason.contains(files.dave + " (" + dave.getPrimaryUserId().getText() + "): key expired"), reason);
            assertTrue(e.getMessage().contains(reason), e.getMessage());
        }
    }

    @Test
    void decryptionReportsRecipientsFileNameAndSignatures() {
        try (GnuPGContext ctx = context()) {
            String signedMessage = new String(files.read("signed.enc"), StandardCharsets.UTF_8);
            Decryption signed = ctx.decrypt(signedMessage, DecryptOptions.defaults());
            assertEquals(SignedFiles.TEXT, signed.getText());
            assertTrue(signed.isSigned());
            assertEquals("report.txt", signed.getFileName());
            assertEquals(1, signed.getRecipients().size());
            String recipient = signed.getRecipients().get(0).getKeyId();
            assertTrue(files.home.gpgOutput("--with-colons", "--list-keys", files.alice).contains(recipient),
                    recipient + " is one of Alice's keys");
            assertEquals(0, signed.getRecipients().get(0).getStatusCode());
            assertEquals(files.alice, signed.getVerification().requireSignedBy(files.alice).getPrimaryKeyFingerprint());
            assertEquals(files.alice, ctx.decrypt(signedMessage, DecryptOptions.defaults().verify()).getSignatures()
                    .get(0).getPrimaryKeyFingerprint());

            Decryption unsigned = ctx.decrypt(files.read("unsigned.enc"), DecryptOptions.defaults());
            assertFalse(unsigned.isSigned());
            assertTrue(unsigned.getSignatures().isEmpty());
            assertArrayEquals(files.read("data.txt"), unsigned.getData());
            GnuPGException e = assertThrows(GnuPGException.class,
                    () -> ctx.decrypt(files.read("unsigned.enc"), DecryptOptions.defaults().verify()));
            assertEquals(GnuPGException.NO_DATA, e.getCode());

            Decryption two = ctx.decrypt(files.read("two.enc"), DecryptOptions.defaults().verify());
            assertEquals(2, two.getSignatures().size());
            assertTrue(two.getSignatures().get(0).isGood());
            assertEquals(GnuPGException.NO_PUBKEY, two.getSignatures().get(1).getStatusCode());
        }
    }

    @Test
    void encryptionToARevokedOrExpiredRecipientNamesItAndWhy() {
        try (GnuPGContext ctx = context()) {
            for (String bad : new String[] {files.erin, files.dave}) {
                KeyInfo key = ctx.getKey(bad);
                // gpg refuses the key with no specific reason code, and flags it as considered but not
                // selected because all its subkeys expired or were revoked (3).
                List<String> gpg = files.gpgStatusLines("--trust-model", "always", "--encrypt", "-r", files.alice,
                        "-r", bad, "-o", files.path("refused.gpg"), files.path("data.txt"));
                assertTrue(gpg.contains("INV_RECP 0 " + bad) && gpg.contains("KEY_CONSIDERED " + bad + " 3"),
                        gpg.toString());

                // Refused whatever trust is given: trust does not make a revoked or expired key usable.
                for (EncryptOptions options : new EncryptOptions[] {EncryptOptions.to(files.alice, bad),
                    EncryptOptions.to(files.alice, bad).alwaysTrust()}) {
                    GnuPGException e = assertThrows(GnuPGException.class, () -> ctx.encrypt("x", options));
                    assertEquals(GnuPGException.UNUSABLE_PUBKEY, e.getCode());
                    String reason = String.valueOf(e.getEngineReason());
                    assertTrue(reason.contains(bad + " (" + key.getPrimaryUserId().getText() + "): key "
                            + (bad.equals(files.erin) ? "revoked" : "expired")), reason);
                    assertFalse(reason.contains(files.alice), reason);
                    assertTrue(e.getMessage().contains(reason), e.getMessage());
                }
            }
            assertEquals(1, ctx.decrypt(ctx.encrypt("to alice", EncryptOptions.to(files.alice)).getText(),
                    DecryptOptions.defaults()).getRecipients().size());
        }
    }
}
