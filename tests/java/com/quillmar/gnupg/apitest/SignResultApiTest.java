package com.quillmar.gnupg.apitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.CreatedSignature;
import com.quillmar.gnupg.DataSignature;
import com.quillmar.gnupg.EncryptOptions;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.GnuPGKey;
import com.quillmar.gnupg.KeyListing;
import com.quillmar.gnupg.KeySignature;
import com.quillmar.gnupg.Notation;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.SignOptions;
import com.quillmar.gnupg.SignatureMode;
import com.quillmar.gnupg.Signing;
import com.quillmar.gnupg.TestHome;
import com.quillmar.gnupg.Verification;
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
        try (GnuPGContext ctx = context(); GnuPGKey key = ctx.getKey(alice)) {
            ctx.setArmor(true);
            SignOptions options = SignOptions.of(mode);
            byte[] input = TEXT.getBytes(StandardCharsets.UTF_8);
            Signing made;
            byte[] output;
            switch (form) {
                case "text":
                    made = ctx.signMessage(TEXT, options, key);
                    output = made.getData();
                    break;
                case "bytes":
                    made = ctx.signMessage(input, options, key);
                    output = made.getData();
                    break;
                case "stream":
                    ByteArrayOutputStream out = new ByteArrayOutputStream();
                    made = ctx.signMessage(new ByteArrayInputStream(input), out, options, key);
                    assertNull(made.getData(), "the stream form writes its output into the stream");
                    output = out.toByteArray();
                    break;
                default:
                    Path signed = Path.of(home.path(), "signed-" + System.nanoTime());
                    made = ctx.signMessage(Path.of(home.path(), "data.txt"), signed, options, key);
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
        try (GnuPGContext ctx = context(); GnuPGKey a = ctx.getKey(alice); GnuPGKey b = ctx.getKey(bob)) {
            Signing made = ctx.signMessage(TEXT, SignOptions.of(SignatureMode.DETACHED), a, b);
            List<String[]> gpg = sigCreated(gpgStatus("-u", alice, "-u", bob, "--armor", "-o",
                    home.path() + "/two.asc", "--detach-sign", home.path() + "/data.txt"));
            assertEquals(gpg.stream().map(f -> f[5] + " " + PUBKEY_ALGOS.get(f[1]) + " " + HASH_ALGOS.get(f[2]))
                    .collect(Collectors.toSet()),
                    made.getSignatures().stream().map(s -> s.getFingerprint() + " " + s.getPublicKeyAlgorithm() + " "
                            + s.getHashAlgorithm()).collect(Collectors.toSet()));
            assertEquals(2, ctx.verifyDetached(made.getText(), TEXT).getGoodSignatures().size());
        }
    }

    @Test
    void encryptAndSignReportsTheSignatureAndCarriesItsNotations() throws IOException {
        try (GnuPGContext ctx = context(); GnuPGKey a = ctx.getKey(alice)) {
            ctx.addSigner(a);
            SignOptions options = SignOptions.of(SignatureMode.NORMAL).notation("build@sign.test", "42")
                    .policyUrl("https://sign.test/policy");
            Signing made = ctx.encryptAndSignMessage(TEXT, EncryptOptions.defaults(), options, a);
            // GPGME hands text mode to gpg only for signing alone: encryption signs the data as binary.
            List<String[]> gpg = sigCreated(gpgStatus("-u", alice, "-r", alice, "--armor", "-o",
                    home.path() + "/enc-" + System.nanoTime(), "--sign", "--encrypt", home.path() + "/data.txt"));
            CreatedSignature sig = made.getSignatures().get(0);
            assertEquals(1, made.getSignatures().size());
            assertEquals(gpg.get(0)[5], sig.getFingerprint());
            assertEquals(SignatureMode.NORMAL, sig.getMode());
            assertEquals(Integer.parseInt(gpg.get(0)[3], 16), sig.getSignatureClass());
            assertEquals(PUBKEY_ALGOS.get(gpg.get(0)[1]), sig.getPublicKeyAlgorithm());

            DataSignature read = ctx.decryptAndVerifyMessage(made.getText()).getVerification().getSignatures().get(0);
            assertEquals("42", read.getNotation("build@sign.test"));
            assertEquals("https://sign.test/policy", read.getPolicyUrl());
            assertEquals(sig.getCreated(), read.getCreated());
        }
    }

    @Test
    void notationsAndPolicyUrlAreSignedAsGpgListsThemAndReadBack() throws IOException {
        try (GnuPGContext ctx = context(); GnuPGKey a = ctx.getKey(alice)) {
            SignOptions options = SignOptions.of(SignatureMode.DETACHED).notation("release@sign.test", "1.4.2")
                    .notation("note@sign.test", "grüße, ünïcode").policyUrl("https://sign.test/policy");
            Signing made = ctx.signMessage(TEXT, options, a);
            Set<String> listed = listedNotations(firstSignaturePacket(packets(made.getData())));
            assertEquals(Set.of("release@sign.test=1.4.2", "note@sign.test=grüße, ünïcode",
                    "policy: https://sign.test/policy"), listed);

            DataSignature read = ctx.verifyDetached(made.getText(), TEXT).requireSignedBy(alice);
            assertEquals(listed, asListed(read.getNotations()));
            assertEquals("1.4.2", read.getNotation("release@sign.test"));
            assertNull(read.getNotation("absent@sign.test"));
            assertTrue(read.getNotations().stream().filter(n -> !n.isPolicyUrl()).allMatch(Notation::isHumanReadable));

            // The notations belonged to that call only: the next signature carries none.
            Signing plain = ctx.signMessage(TEXT, SignOptions.of(SignatureMode.DETACHED), a);
            assertEquals(Set.of(), listedNotations(firstSignaturePacket(packets(plain.getData()))));
            assertEquals(List.of(), ctx.verifyDetached(plain.getText(), TEXT).getSignatures().get(0).getNotations());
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
            DataSignature read = ctx.verifyDetached(signature, TEXT.getBytes(StandardCharsets.UTF_8))
                    .requireSignedBy(alice);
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
        try (GnuPGContext ctx = context(); GnuPGKey a = ctx.getKey(alice)) {
            Signing made = ctx.signMessage(TEXT, SignOptions.of(SignatureMode.DETACHED)
                    .criticalNotation("must@sign.test", "understand"), a);
            assertEquals(Set.of("!must@sign.test=understand"),
                    listedNotations(firstSignaturePacket(packets(made.getData()))));
            // gpg rejects a signature with a critical notation that it does not know.
            GnuPGException e = assertThrows(GnuPGException.class, () -> ctx.verifyDetached(made.getText(), TEXT));
            assertEquals(GnuPGException.BAD_SIGNATURE, e.getCode());
            Path conf = Path.of(home.path(), "gpg.conf");
            Files.writeString(conf, "known-notation must@sign.test\n");
            try {
                Notation read = ctx.verifyDetached(made.getText(), TEXT).requireSignedBy(alice).getNotations().get(0);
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
        try (GnuPGContext ctx = context(); GnuPGKey a = ctx.getKey(alice)) {
            assertNull(ctx.getSender());
            ctx.setSender("Alice Sign <" + ALICE + ">");
            assertEquals(ALICE, ctx.getSender(), "GPGME keeps the bare address");
            Signing made = ctx.signMessage(TEXT, SignOptions.of(SignatureMode.DETACHED), a);
            // gpg embeds the sender as the signer's user ID (subpacket 28), whose length is the address's.
            assertTrue(firstSignaturePacket(packets(made.getData()))
                    .contains("hashed subpkt 28 len " + ALICE.length() + " (signer's user ID)"));
            assertTrue(ctx.verifyDetached(made.getText(), TEXT).hasGoodSignature());

            String other = "release@sign.test";
            Signing forCall = ctx.signMessage(TEXT, SignOptions.of(SignatureMode.DETACHED).sender(other), a);
            assertTrue(firstSignaturePacket(packets(forCall.getData()))
                    .contains("hashed subpkt 28 len " + other.length() + " (signer's user ID)"));
            assertEquals(ALICE, ctx.getSender(), "the call's sender replaced the context's only for the call");

            ctx.setSender(null);
            assertNull(ctx.getSender());
            Signing none = ctx.signMessage(TEXT, SignOptions.of(SignatureMode.DETACHED), a);
            assertFalse(firstSignaturePacket(packets(none.getData())).stream().anyMatch(l -> l.contains("subpkt 28")));
            GnuPGException e = assertThrows(GnuPGException.class, () -> ctx.setSender("no address here"));
            assertEquals(GnuPGException.INV_VALUE, e.getCode());
        }
    }

    @Test
    void aRefusedSignerIsNamedWithGpgsReason() {
        // Joe's public key is in the keyring, his secret key is not. GPGME names a signer to gpg
        // by the key ID of its primary key.
        String joeKeyId = Keyrings.JOE.substring(24);
        List<String> gpg = gpgStatus("-u", joeKeyId, "--armor", "-o", home.path() + "/refused.asc", "--detach-sign",
                home.path() + "/data.txt");
        String invalid = gpg.stream().filter(l -> l.startsWith("INV_SGNR ")).findFirst().orElseThrow();
        try (GnuPGContext ctx = context(); GnuPGKey joe = ctx.getKey(Keyrings.JOE); GnuPGKey a = ctx.getKey(alice)) {
            GnuPGException e = assertThrows(GnuPGException.class,
                    () -> ctx.signMessage(TEXT, SignOptions.of(SignatureMode.DETACHED), a, joe));
            assertEquals(GnuPGException.UNUSABLE_SECKEY, e.getCode());
            // gpg's reason code 9 is "No secret key".
            assertEquals("INV_SGNR 9 " + joeKeyId, invalid);
            assertTrue(e.getEngineReason().contains("signer " + joeKeyId + " (Joe Random Hacker"), e.getEngineReason());
            assertTrue(e.getEngineReason().contains("No secret key"), e.getEngineReason());

            ctx.addSigner(joe);
            GnuPGException enc = assertThrows(GnuPGException.class, () -> ctx.encryptAndSignMessage(TEXT,
                    EncryptOptions.defaults(), SignOptions.of(SignatureMode.NORMAL), a));
            assertTrue(enc.getEngineReason().contains("signer " + joeKeyId), enc.getEngineReason());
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
            List<KeySignature> sigs = ctx.listKeyInfo(KeyListing.matching(bob).withSignatures()).get(0)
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
        try (GnuPGContext ctx = context()) {
            assertThrows(IllegalArgumentException.class, () -> ctx.encryptAndSignMessage(TEXT,
                    EncryptOptions.defaults().symmetric(), SignOptions.of(SignatureMode.CLEAR)));
        }
    }
}
