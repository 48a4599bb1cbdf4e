package com.quillmar.gnupg.apitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.CreatedSignature;
import com.quillmar.gnupg.DataSignature;
import com.quillmar.gnupg.DecryptOptions;
import com.quillmar.gnupg.EncryptOptions;
import com.quillmar.gnupg.Encryption;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.KeyListing;
import com.quillmar.gnupg.KeySignature;
import com.quillmar.gnupg.Notation;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.SignOptions;
import com.quillmar.gnupg.SignatureMode;
import com.quillmar.gnupg.Signing;
import com.quillmar.gnupg.TestHome;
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
import java.util.Set;
import java.util.TreeSet;
import java.util.stream.Collectors;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * What signing reports (the signatures made, refused signers), the notations, policy URLs and
 * sender it adds, and the notations that verification reads back, each compared with what gpg's
 * status lines ({@code SIG_CREATED}, {@code INV_SGNR}) and its packet listing say of the same
 * output.
 */
class SignResultApiTest {
    private static final String ALICE = "alice@sign.test";
    private static final String BOB = "bob@sign.test";
    private static final String TEXT = "Release 1.4.2\nsha256 0123456789abcdef\n";
    /** gpg's numbers of the algorithms the keys use, and GPGME's names of them. */
    private static final Map<String, String> PUBKEY_ALGOS = Map.of("1", "RSA", "19", "ECDSA", "22", "EdDSA");
    private static final Map<String, String> HASH_ALGOS = Map.of("8", "SHA256", "10", "SHA512");

    private static TestHome home;
    private static String alice;
    private static String bob;

    @BeforeAll
    static void makeKeys() throws IOException {
        home = TestHome.create();
        home.gpg("--quick-gen-key", "Alice Sign <" + ALICE + ">", "future-default", "default", "0");
        home.gpg("--quick-gen-key", "Bob Sign <" + BOB + ">", "nistp256", "sign", "0");
        home.importFixture("gpgme/pubkey-1.asc");
        alice = home.fingerprintOf(ALICE);
        bob = home.fingerprintOf(BOB);
        Files.writeString(Path.of(home.path(), "data.txt"), TEXT);
    }

    @AfterAll
    static void removeKeys() {
        home.close();
    }

    private static GnuPGContext context() {
        GnuPGContext ctx = Keyrings.on(home);
        ctx.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
        return ctx;
    }

    /** gpg's status lines for a command in the home that may need the keys' passphrase. */
    private static List<String> gpgStatus(String... command) {
        List<String> args = new ArrayList<>(List.of("--pinentry-mode", "loopback", "--passphrase", Keyrings.PASSPHRASE));
        args.addAll(List.of(command));
        return Keyrings.gpgStatusLines(home, args.toArray(new String[0]));
    }

    /** The fields of each SIG_CREATED line: type, algorithm, hash, class, time, fingerprint. */
    private static List<String[]> sigCreated(List<String> status) {
        return status.stream().filter(l -> l.startsWith("SIG_CREATED ")).map(l -> l.substring(12).split(" "))
                .collect(Collectors.toList());
    }

    /**
     * gpg's packet listing of a signature or signed message; of a clear-signed message, the
     * listing of its signature block (gpg lists no packets after a clear-signed text).
     */
    private static List<String> packets(byte[] output) throws IOException {
        String text = new String(output, StandardCharsets.ISO_8859_1);
        int block = text.indexOf("-----BEGIN PGP SIGNATURE-----");
        byte[] listed = text.startsWith("-----BEGIN PGP SIGNED MESSAGE-----") && block > 0
                ? text.substring(block).getBytes(StandardCharsets.ISO_8859_1) : output;
        Path file = Files.createTempFile(Path.of(home.path()), "out.", ".pgp");
        Files.write(file, listed);
        return List.of(home.gpgOutput("--list-packets", file.toString()).split("\n"));
    }

    /** The lines of the listing's first signature packet, from its header on. */
    private static List<String> firstSignaturePacket(List<String> listing) {
        List<String> lines = new ArrayList<>();
        for (String line : listing) {
            if (line.startsWith(":signature packet:")) {
                if (!lines.isEmpty()) {
                    break;
                }
                lines.add(line);
            } else if (!lines.isEmpty()) {
                lines.add(line.trim());
            }
        }
        return lines;
    }

    private static String word(List<String> packet, String before) {
        for (String line : packet) {
            int at = line.indexOf(before);
            if (at >= 0) {
                String rest = line.substring(at + before.length());
                return rest.split("[ ,]")[0];
            }
        }
        throw new AssertionError("no \"" + before + "\" in " + packet);
    }

    /** The notations and policy URLs as the listing shows them: "!" for critical, "name=value" or "policy: url". */
    private static Set<String> listedNotations(List<String> packet) {
        Set<String> found = new TreeSet<>();
        for (String line : packet) {
            String critical = line.startsWith("critical ") ? "!" : "";
            int notation = line.indexOf("(notation: ");
            int policy = line.indexOf("(policy: ");
            if (notation >= 0) {
                found.add(critical + line.substring(notation + 11, line.length() - 1));
            } else if (policy >= 0) {
                found.add(critical + "policy: " + line.substring(policy + 9, line.length() - 1));
            }
        }
        return found;
    }

    private static Set<String> asListed(List<Notation> notations) {
        return notations.stream().map(n -> (n.isCritical() ? "!" : "")
                + (n.isPolicyUrl() ? "policy: " + n.getValue() : n.getName() + "=" + n.getValue()))
                .collect(Collectors.toCollection(TreeSet::new));
    }

    private static final Map<SignatureMode, String> GPG_MODE = Map.of(SignatureMode.NORMAL, "--sign",
            SignatureMode.DETACHED, "--detach-sign", SignatureMode.CLEAR, "--clearsign");

    /** The signature made agrees with gpg's SIG_CREATED line for the same signing and with the listing of the output. */
    private static void assertLikeGpg(CreatedSignature made, SignatureMode mode, boolean textMode, byte[] output,
            String key) throws IOException {
        List<String> args = new ArrayList<>(List.of("-u", key, "--armor"));
        if (textMode) {
            args.add("--textmode");
        }
        args.addAll(List.of("-o", home.path() + "/gpg-" + System.nanoTime(), GPG_MODE.get(mode), home.path() + "/data.txt"));
        List<String[]> lines = sigCreated(gpgStatus(args.toArray(new String[0])));
        assertEquals(1, lines.size(), "gpg made one signature");
        String[] gpg = lines.get(0);
        assertEquals(gpg[0], Map.of(SignatureMode.NORMAL, "S", SignatureMode.DETACHED, "D", SignatureMode.CLEAR, "C")
                .get(made.getMode()), "type");
        assertEquals(mode, made.getMode());
        assertEquals(PUBKEY_ALGOS.get(gpg[1]), made.getPublicKeyAlgorithm());
        assertEquals(HASH_ALGOS.get(gpg[2]), made.getHashAlgorithm());
        assertEquals(Integer.parseInt(gpg[3], 16), made.getSignatureClass());
        assertEquals(gpg[5], made.getFingerprint());

        List<String> packet = firstSignaturePacket(packets(output));
        assertEquals(Long.parseLong(word(packet, "created ")), made.getCreated().getEpochSecond());
        assertEquals(Integer.parseInt(word(packet, "sigclass 0x"), 16), made.getSignatureClass());
        assertEquals(PUBKEY_ALGOS.get(word(packet, "algo ")), made.getPublicKeyAlgorithm());
        assertEquals(HASH_ALGOS.get(word(packet, "digest algo ")), made.getHashAlgorithm());
        assertTrue(made.getFingerprint().endsWith(word(packet, "keyid ")));
    }

    @ParameterizedTest
    @CsvSource({"NORMAL, text", "DETACHED, text", "CLEAR, text", "NORMAL, bytes", "DETACHED, bytes",
            "DETACHED, stream", "NORMAL, file"})
    void signatureMadeMatchesGpg(SignatureMode mode, String form) throws IOException {
        try (GnuPGContext ctx = context()) {
            // Armored in every form, so that the output compares with gpg's --armor run.
            SignOptions options = SignOptions.of(mode).by(alice).armor();
            byte[] input = TEXT.getBytes(StandardCharsets.UTF_8);
            Signing made;
            byte[] output;
            switch (form) {
                case "text":
                    made = ctx.sign(TEXT, options);
                    output = made.getData();
                    break;
                case "bytes":
                    made = ctx.sign(input, options);
                    output = made.getData();
                    break;
                case "stream":
                    ByteArrayOutputStream out = new ByteArrayOutputStream();
                    made = ctx.sign(new ByteArrayInputStream(input), out, options);
                    assertNull(made.getData(), "the stream form writes its output into the stream");
                    output = out.toByteArray();
                    break;
                default:
                    Path signed = Path.of(home.path(), "signed-" + System.nanoTime());
                    made = ctx.sign(Path.of(home.path(), "data.txt"), signed, options);
                    output = Files.readAllBytes(signed);
            }
            assertEquals(1, made.getSignatures().size());
            // The String form keeps text mode on (a text signature); the others switch it off,
            // and a clear-text signature is always one over text.
            boolean textMode = form.equals("text") || mode == SignatureMode.CLEAR;
            assertLikeGpg(made.getSignatures().get(0), mode, textMode, output, alice);
            assertTrue(made.getSignatures().get(0).isBy(alice));
        }
    }

    @Test
    void everySignerIsReportedAsGpgReportsThem() {
        try (GnuPGContext ctx = context()) {
            Signing made = ctx.sign(TEXT, SignOptions.detached().by(alice, bob));
            List<String[]> gpg = sigCreated(gpgStatus("-u", alice, "-u", bob, "--armor", "-o",
                    home.path() + "/two.asc", "--detach-sign", home.path() + "/data.txt"));
            assertEquals(gpg.stream().map(f -> f[5] + " " + PUBKEY_ALGOS.get(f[1]) + " " + HASH_ALGOS.get(f[2]))
                    .collect(Collectors.toSet()),
                    made.getSignatures().stream().map(s -> s.getFingerprint() + " " + s.getPublicKeyAlgorithm() + " "
                            + s.getHashAlgorithm()).collect(Collectors.toSet()));
            assertEquals(2, ctx.verifyDetached(made.getText(), TEXT, VerifyOptions.any()).getGoodSignatures().size());
        }
    }

    @Test
    void encryptAndSignReportsTheSignatureAndCarriesItsNotations() throws IOException {
        try (GnuPGContext ctx = context()) {
            SignOptions options = SignOptions.of(SignatureMode.NORMAL).by(alice).notation("build@sign.test", "42")
                    .policyUrl("https://sign.test/policy");
            // Alice's key was made in this home: valid, so no trust needs to be given.
            Encryption made = ctx.encrypt(TEXT, EncryptOptions.to(alice).signing(options));
            // GPGME hands text mode to gpg only for signing alone: encryption signs the data as binary.
            List<String[]> gpg = sigCreated(gpgStatus("-u", alice, "-r", alice, "--armor", "-o",
                    home.path() + "/enc-" + System.nanoTime(), "--sign", "--encrypt", home.path() + "/data.txt"));
            CreatedSignature sig = made.getSignatures().get(0);
            assertEquals(1, made.getSignatures().size());
            assertEquals(gpg.get(0)[5], sig.getFingerprint());
            assertEquals(SignatureMode.NORMAL, sig.getMode());
            assertEquals(Integer.parseInt(gpg.get(0)[3], 16), sig.getSignatureClass());
            assertEquals(PUBKEY_ALGOS.get(gpg.get(0)[1]), sig.getPublicKeyAlgorithm());

            DataSignature read = ctx.decrypt(made.getText(), DecryptOptions.defaults().verify()).getVerification()
                    .getSignatures().get(0);
            assertEquals("42", read.getNotation("build@sign.test"));
            assertEquals("https://sign.test/policy", read.getPolicyUrl());
            assertEquals(sig.getCreated(), read.getCreated());
        }
    }

    @Test
    void notationsAndPolicyUrlAreSignedAsGpgListsThemAndReadBack() throws IOException {
        try (GnuPGContext ctx = context()) {
            SignOptions options = SignOptions.of(SignatureMode.DETACHED).by(alice).notation("release@sign.test", "1.4.2")
                    .notation("note@sign.test", "grüße, ünïcode").policyUrl("https://sign.test/policy");
            Signing made = ctx.sign(TEXT, options);
            Set<String> listed = listedNotations(firstSignaturePacket(packets(made.getData())));
            assertEquals(Set.of("release@sign.test=1.4.2", "note@sign.test=grüße, ünïcode",
                    "policy: https://sign.test/policy"), listed);

            DataSignature read = ctx.verifyDetached(made.getText(), TEXT, VerifyOptions.signedBy(alice))
                    .requireSignedBy(alice);
            assertEquals(listed, asListed(read.getNotations()));
            assertEquals("1.4.2", read.getNotation("release@sign.test"));
            assertNull(read.getNotation("absent@sign.test"));
            assertTrue(read.getNotations().stream().filter(n -> !n.isPolicyUrl()).allMatch(Notation::isHumanReadable));

            // The notations belonged to that call only: the next signature carries none.
            Signing plain = ctx.sign(TEXT, SignOptions.of(SignatureMode.DETACHED).by(alice));
            assertEquals(Set.of(), listedNotations(firstSignaturePacket(packets(plain.getData()))));
            assertEquals(List.of(), ctx.verifyDetached(plain.getText(), TEXT, VerifyOptions.any()).getSignatures().get(0)
                    .getNotations());
        }
    }

    @Test
    void notationsThatGpgMadeReadAsItListsThem() throws IOException {
        String sig = home.path() + "/gpg-notations.asc";
        home.gpg("-u", alice, "--armor", "--set-notation", "release@sign.test=2.0", "--set-notation",
                "reviewer@sign.test=Carol", "--sig-policy-url", "!https://sign.test/strict", "-o", sig,
                "--detach-sign", home.path() + "/data.txt");
        byte[] signature = Files.readAllBytes(Path.of(sig));
        Set<String> listed = listedNotations(firstSignaturePacket(packets(signature)));
        assertEquals(Set.of("release@sign.test=2.0", "reviewer@sign.test=Carol", "!policy: https://sign.test/strict"),
                listed);
        try (GnuPGContext ctx = context()) {
            DataSignature read = ctx.verifyDetached(signature, TEXT.getBytes(StandardCharsets.UTF_8),
                    VerifyOptions.signedBy(alice)).requireSignedBy(alice);
            // gpg's status lines do not say whether a policy URL is critical, so GPGME cannot.
            Set<String> expected = new TreeSet<>(listed);
            expected.remove("!policy: https://sign.test/strict");
            expected.add("policy: https://sign.test/strict");
            assertEquals(expected, asListed(read.getNotations()));
            assertEquals("https://sign.test/strict", read.getPolicyUrl());
        }
    }

    @Test
    void aCriticalNotationFailsVerificationUntilGpgKnowsIt() throws IOException {
        try (GnuPGContext ctx = context()) {
            Signing made = ctx.sign(TEXT, SignOptions.of(SignatureMode.DETACHED).by(alice)
                    .criticalNotation("must@sign.test", "understand"));
            assertEquals(Set.of("!must@sign.test=understand"),
                    listedNotations(firstSignaturePacket(packets(made.getData()))));
            // gpg rejects a signature with a critical notation that it does not know.
            GnuPGException e = assertThrows(GnuPGException.class,
                    () -> ctx.verifyDetached(made.getText(), TEXT, VerifyOptions.any()));
            assertEquals(GnuPGException.BAD_SIGNATURE, e.getCode());
            Path conf = Path.of(home.path(), "gpg.conf");
            Files.writeString(conf, "known-notation must@sign.test\n");
            try {
                Notation read = ctx.verifyDetached(made.getText(), TEXT, VerifyOptions.signedBy(alice)).requireSignedBy(alice)
                        .getNotations().get(0);
                assertTrue(read.isCritical());
                assertEquals("must@sign.test", read.getName());
                assertEquals("understand", read.getValue());
            } finally {
                Files.delete(conf);
            }
        }
    }

    @Test
    void theSenderIsEmbeddedAndBelongsToItsCall() throws IOException {
        // The sender is a signing option of its call (the context keeps none).
        try (GnuPGContext ctx = context()) {
            SignOptions detached = SignOptions.of(SignatureMode.DETACHED).by(alice);
            SignOptions asAlice = detached.sender("Alice Sign <" + ALICE + ">");
            Signing made = ctx.sign(TEXT, asAlice);
            // gpg embeds the sender as the signer's user ID (subpacket 28); GPGME hands it the bare
            // address, whose length the subpacket has.
            assertTrue(firstSignaturePacket(packets(made.getData()))
                    .contains("hashed subpkt 28 len " + ALICE.length() + " (signer's user ID)"));
            assertTrue(ctx.verifyDetached(made.getText(), TEXT, VerifyOptions.any()).hasGoodSignature());

            String other = "release@sign.test";
            Signing forCall = ctx.sign(TEXT, detached.sender(other));
            assertTrue(firstSignaturePacket(packets(forCall.getData()))
                    .contains("hashed subpkt 28 len " + other.length() + " (signer's user ID)"));
            Signing again = ctx.sign(TEXT, asAlice);
            assertTrue(firstSignaturePacket(packets(again.getData()))
                    .contains("hashed subpkt 28 len " + ALICE.length() + " (signer's user ID)"),
                    "another call's sender did not change these options' sender");

            Signing none = ctx.sign(TEXT, detached);
            assertFalse(firstSignaturePacket(packets(none.getData())).stream().anyMatch(l -> l.contains("subpkt 28")),
                    "the senders of the calls before did not stay on the context");
            GnuPGException e = assertThrows(GnuPGException.class, () -> ctx.sign(TEXT, detached.sender("no address here")));
            assertEquals(GnuPGException.INV_VALUE, e.getCode());
        }
    }

    @Test
    void aRefusedSignerIsNamedWithGpgsReason() {
        // Joe's public key is in the keyring, his secret key is not: gpg refuses him as a signer
        // (reason code 9, "No secret key").
        String joeKeyId = Keyrings.JOE.substring(24);
        List<String> gpg = gpgStatus("-u", joeKeyId, "--armor", "-o", home.path() + "/refused.asc", "--detach-sign",
                home.path() + "/data.txt");
        String invalid = gpg.stream().filter(l -> l.startsWith("INV_SGNR ")).findFirst().orElseThrow();
        assertEquals("INV_SGNR 9 " + joeKeyId, invalid);
        try (GnuPGContext ctx = context()) {
            // Signers are looked up by exact identity before gpg runs: the same cause, found first,
            // with the code of a key without its secret part and the key named by fingerprint and user ID.
            GnuPGException e = assertThrows(GnuPGException.class,
                    () -> ctx.sign(TEXT, SignOptions.of(SignatureMode.DETACHED).by(alice, Keyrings.JOE)));
            assertEquals(GnuPGException.NO_SECKEY, e.getCode());
            assertTrue(e.getEngineReason().contains(Keyrings.JOE + " (Joe Random Hacker"), e.getEngineReason());
            assertTrue(e.getEngineReason().contains("no secret key"), e.getEngineReason());
            assertFalse(e.getEngineReason().contains(alice), "only the refused signer is named: " + e.getEngineReason());
            // The message carries the reason, without an error number.
            assertTrue(e.getMessage().contains(e.getEngineReason()), e.getMessage());
            assertFalse(Character.isDigit(e.getMessage().charAt(0)), e.getMessage());

            GnuPGException enc = assertThrows(GnuPGException.class,
                    () -> ctx.encrypt(TEXT, EncryptOptions.to(alice).signBy(Keyrings.JOE)));
            assertEquals(GnuPGException.NO_SECKEY, enc.getCode());
            assertTrue(enc.getEngineReason().contains(Keyrings.JOE + " (Joe Random Hacker"), enc.getEngineReason());
        }
    }

    @Test
    void certificationNotationsReadAsGpgListsThem() throws IOException {
        home.gpg("-u", alice, "--cert-notation", "reviewed@sign.test=in person", "--cert-policy-url",
                "https://sign.test/certification", "--quick-sign-key", bob);
        List<String> listing = new ArrayList<>();
        boolean certification = false;
        for (String line : packets(home.gpgOutput("--armor", "--export", bob).getBytes(StandardCharsets.US_ASCII))) {
            if (line.startsWith(":signature packet:")) {
                certification = line.endsWith("keyid " + alice.substring(24));
            } else if (certification) {
                listing.add(line.trim());
            }
        }
        Set<String> listed = listedNotations(listing);
        assertEquals(Set.of("reviewed@sign.test=in person", "policy: https://sign.test/certification"), listed);
        try (GnuPGContext ctx = context()) {
            List<KeySignature> sigs = ctx.listKeys(KeyListing.matching(bob).withSignatures()).get(0)
                    .getPrimaryUserId().getSignatures();
            KeySignature byAlice = sigs.stream().filter(s -> alice.endsWith(s.getKeyId())).findFirst().orElseThrow();
            assertEquals(listed, asListed(byAlice.getNotations()));
            assertEquals(List.of(), sigs.stream().filter(s -> bob.endsWith(s.getKeyId())).findFirst().orElseThrow()
                    .getNotations(), "the self-signature carries none");
        }
    }

    @ParameterizedTest
    @ValueSource(strings = {"plain", "two@at@sign.test", "@sign.test", "name@", "with space@sign.test",
            "eq=ual@sign.test", "tab\t@sign.test", "ümlaut@sign.test"})
    void notationNamesThatGpgRefusesAreRefusedFirst(String name) {
        SignOptions options = SignOptions.of(SignatureMode.CLEAR);
        assertThrows(IllegalArgumentException.class, () -> options.notation(name, "v"));
        assertThrows(IllegalArgumentException.class, () -> options.criticalNotation(name, "v"));
    }

    @Test
    void valuesAndModesThatCannotWorkAreRefusedFirst() {
        SignOptions options = SignOptions.of(SignatureMode.NORMAL);
        assertThrows(IllegalArgumentException.class, () -> options.notation("a@sign.test", "two\nlines"));
        assertThrows(IllegalArgumentException.class, () -> options.policyUrl("https://sign.test/\u00fc"));
        assertThrows(IllegalArgumentException.class, () -> options.policyUrl(""));
        assertThrows(NullPointerException.class, () -> options.sender(null));
        // An encrypted message holds a normal signature only: the options refuse another mode.
        EncryptOptions symmetric = EncryptOptions.symmetric();
        assertThrows(IllegalArgumentException.class, () -> symmetric.signing(SignOptions.of(SignatureMode.CLEAR)));
        assertThrows(IllegalArgumentException.class, () -> symmetric.signing(SignOptions.of(SignatureMode.DETACHED)));
    }
}
