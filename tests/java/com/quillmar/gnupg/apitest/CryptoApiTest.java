package com.quillmar.gnupg.apitest;

import static com.quillmar.gnupg.apitest.Keyrings.ALPHA;
import static com.quillmar.gnupg.apitest.Keyrings.JOE;
import static com.quillmar.gnupg.apitest.Keyrings.ZULU;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.DecryptOptions;
import com.quillmar.gnupg.EncryptOptions;
import com.quillmar.gnupg.ExportOptions;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGData;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.GnuPGKey;
import com.quillmar.gnupg.KeyHandles;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.SignOptions;
import com.quillmar.gnupg.TestHome;
import com.quillmar.gnupg.VerifyOptions;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.Random;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Encryption, signing, decryption and verification in their forms, on a real keyring. */
class CryptoApiTest {
    private static final String TEXT = "Grüße aus Köln, 東京 und 🎉\nsecond line\n";

    private static TestHome home;
    private static TestHome joeHome;
    private static GnuPGContext ctx;
    private static final DecryptOptions DECRYPT = DecryptOptions.defaults();
    private static final VerifyOptions ANY = VerifyOptions.any();

    @BeforeAll
    static void open() {
        home = Keyrings.demo(false).importFixture("gpgme/pubkey-1.asc");
        joeHome = TestHome.create().importFixture("gpgme/seckey-1.asc");
        ctx = Keyrings.on(home);
        ctx.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
    }

    @AfterAll
    static void close() {
        ctx.close();
        home.close();
        joeHome.close();
    }

    /** The demo keys are certified by nobody: recipients trusted as given. */
    private static EncryptOptions to(String... recipients) {
        return EncryptOptions.to(recipients).alwaysTrust();
    }

    private static String decrypt(GnuPGContext c, String message) {
        return c.decrypt(message, DECRYPT).getText();
    }

    private static GnuPGContext joeContext() {
        GnuPGContext c = Keyrings.on(joeHome);
        c.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
        return c;
    }

    @Test
    void textReachesEveryRecipient() {
        String message = ctx.encrypt(TEXT, to(ALPHA, JOE)).getText();
        assertTrue(message.startsWith("-----BEGIN PGP MESSAGE-----"), message);
        assertEquals(TEXT, decrypt(ctx, message));
        try (GnuPGContext other = joeContext()) {
            assertEquals(TEXT, decrypt(other, message));
        }
        GnuPGException e = assertThrows(GnuPGException.class, () -> decrypt(ctx, ctx.encrypt(TEXT, to(JOE)).getText()));
        assertEquals(GnuPGException.NO_SECKEY, e.getCode(), "only Joe's home has his secret key: " + e.getMessage());
    }

    @Test
    void decryptsAMessageOfAnotherGnuPG() {
        String message = new String(TestHome.fixtureBytes("gpgme/cipher-1.asc"), StandardCharsets.US_ASCII);
        assertArrayEquals(TestHome.fixtureBytes("gpgme/geheim.txt"),
                ctx.decrypt(message.getBytes(StandardCharsets.US_ASCII), DECRYPT).getData());
    }

    static Stream<Arguments> binaryPayloads() {
        byte[] all = new byte[512];
        for (int i = 0; i < all.length; i++) {
            all[i] = (byte) i;
        }
        byte[] random = new byte[200_000];
        new Random(42).nextBytes(random);
        byte[] lineEnds = "a\r\nb\rc\n\n \t\r\n\r".getBytes(StandardCharsets.US_ASCII);
        return Stream.of(true, false).flatMap(armor -> Stream.of(
                Arguments.of("every byte value", all, armor),
                Arguments.of("mixed line endings", lineEnds, armor),
                Arguments.of("empty", new byte[0], armor),
                Arguments.of("200 kB random", random, armor)));
    }

    @ParameterizedTest(name = "{0}, armor {2}")
    @MethodSource("binaryPayloads")
    void byteArraysSurviveByteExact(String what, byte[] payload, boolean armor) {
        EncryptOptions options = armor ? to(ZULU).armor() : to(ZULU);
        byte[] message = ctx.encrypt(payload, options).getData();
        assertEquals(armor, new String(message, StandardCharsets.ISO_8859_1).startsWith("-----BEGIN PGP MESSAGE"));
        assertArrayEquals(payload, ctx.decrypt(message, DECRYPT).getData());
        byte[] signed = ctx.encrypt(payload, options.signing(SignOptions.normal())).getData();
        assertArrayEquals(payload, ctx.decrypt(signed, DECRYPT.verify()).getData());
    }

    @Test
    void streamsRoundTripByteExact() throws IOException {
        byte[] payload = new byte[3 << 20];
        new Random(7).nextBytes(payload);
        ByteArrayOutputStream message = new ByteArrayOutputStream();
        ctx.encrypt(new ByteArrayInputStream(payload), message, to(ALPHA, ZULU).signing(SignOptions.normal()));
        ByteArrayOutputStream plain = new ByteArrayOutputStream();
        ctx.decrypt(new ByteArrayInputStream(message.toByteArray()), plain, DECRYPT.verify());
        assertArrayEquals(payload, plain.toByteArray());

        plain.reset();
        ByteArrayOutputStream encrypted = new ByteArrayOutputStream();
        ctx.encrypt(new ByteArrayInputStream(payload), encrypted, to(ZULU));
        ctx.decrypt(new ByteArrayInputStream(encrypted.toByteArray()), plain, DECRYPT);
        assertArrayEquals(payload, plain.toByteArray());
    }

    @Test
    void aFailingStreamRaisesItsOwnException() {
        IOException failure = new IOException("disk on fire");
        InputStream broken = new InputStream() {
            @Override
            public int read() throws IOException {
                throw failure;
            }

            @Override
            public int read(byte[] b, int off, int len) throws IOException {
                throw failure;
            }
        };
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        IOException e = assertThrows(IOException.class, () -> ctx.encrypt(broken, out, to(ZULU)));
        assertEquals(failure, e);
        assertEquals(0, out.size());
    }

    @Test
    void buffersRoundTripAndRefuseWhatWouldCorruptThem() {
        byte[] payload = "buffered\n".getBytes(StandardCharsets.US_ASCII);
        try (GnuPGData in = GnuPGData.of(payload); GnuPGData message = GnuPGData.create();
                GnuPGData plain = GnuPGData.create()) {
            ctx.encrypt(in, message, to(ZULU));
            ctx.decrypt(message, plain, DECRYPT);
            assertArrayEquals(payload, plain.toByteArray());
            assertArrayEquals(payload, plain.toByteArray(), "reading a buffer twice gives everything twice");

            // An output buffer that already holds bytes would keep its old tail.
            assertThrows(IllegalArgumentException.class, () -> ctx.decrypt(message, plain, DECRYPT));
            assertThrows(IllegalArgumentException.class, () -> ctx.encrypt(in, in, to(ZULU)));
            GnuPGData closed = GnuPGData.create();
            closed.close();
            assertThrows(IllegalStateException.class, () -> ctx.decrypt(message, closed, DECRYPT));
        }
    }

    @Test
    void clearSignedTextVerifiesAndTamperingIsCaught() {
        String signed = ctx.sign(TEXT, SignOptions.clear()).getText();
        assertTrue(signed.startsWith("-----BEGIN PGP SIGNED MESSAGE-----"), signed);
        assertEquals(TEXT, ctx.verify(signed, ANY).getText());
        assertEquals(TEXT, new String(ctx.verify(signed.getBytes(StandardCharsets.UTF_8), ANY).getData(),
                StandardCharsets.UTF_8));

        GnuPGException bad = assertThrows(GnuPGException.class, () -> ctx.verify(signed.replace("second", "2nd"), ANY));
        assertEquals(GnuPGException.BAD_SIGNATURE, bad.getCode(), bad.getMessage());
        GnuPGException none = assertThrows(GnuPGException.class, () -> ctx.verify(TEXT, ANY));
        assertEquals(GnuPGException.NO_DATA, none.getCode(), none.getMessage());
        // Inputs in which gpg finds no signature yet succeeds: the text altered with its armor
        // checksum replaced, and an encrypted message; every form refuses them.
        String damaged = signed.replace("second", "2nd").replaceAll("(?m)^=[A-Za-z0-9+/]{4}$", "=AAAA");
        for (String input : List.of(damaged, ctx.encrypt(TEXT, to(ALPHA)).getText())) {
            byte[] bytes = input.getBytes(StandardCharsets.UTF_8);
            List<Executable> forms = List.of(
                    () -> ctx.verify(input, ANY),
                    () -> ctx.verify(bytes, ANY),
                    () -> ctx.verify(new ByteArrayInputStream(bytes), new ByteArrayOutputStream(), ANY),
                    () -> {
                        try (GnuPGData in = GnuPGData.of(bytes); GnuPGData out = GnuPGData.create()) {
                            ctx.verify(in, out, ANY);
                        }
                    });
            for (Executable form : forms) {
                GnuPGException e = assertThrows(GnuPGException.class, form);
                assertEquals(GnuPGException.NO_DATA, e.getCode(), e.getMessage());
            }
        }
        try (GnuPGContext other = joeContext()) {
            GnuPGException unknown = assertThrows(GnuPGException.class, () -> other.verify(signed, ANY));
            assertEquals(GnuPGException.NO_PUBKEY, unknown.getCode(), unknown.getMessage());
        }
    }

    @Test
    void clearSigningBytesKeepsTheTextButNotTrailingWhiteSpace() throws IOException {
        byte[] text = "line one  \nline two\n".getBytes(StandardCharsets.US_ASCII);
        ByteArrayOutputStream signed = new ByteArrayOutputStream();
        ctx.sign(new ByteArrayInputStream(text), signed, SignOptions.clear());
        ByteArrayOutputStream verified = new ByteArrayOutputStream();
        ctx.verify(new ByteArrayInputStream(signed.toByteArray()), verified, ANY);
        assertEquals("line one\nline two\n", verified.toString(StandardCharsets.US_ASCII));
        assertArrayEquals(verified.toByteArray(), ctx.verify(ctx.sign(text, SignOptions.clear()).getData(), ANY).getData());
    }

    @Test
    void signersChooseTheSigningKey() {
        // A keyring that knows only Zulu tells who signed: any other signer is unknown there.
        try (TestHome zuluOnly = TestHome.create(); GnuPGContext verifier = Keyrings.on(zuluOnly);
                GnuPGContext signer = Keyrings.on(home)) {
            verifier.importKeys(ctx.exportKeys(ExportOptions.of(ZULU)).getText());
            signer.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
            GnuPGException e = assertThrows(GnuPGException.class,
                    () -> verifier.verify(signer.sign(TEXT, SignOptions.clear().by(ALPHA)).getText(), ANY));
            assertEquals(GnuPGException.NO_PUBKEY, e.getCode());
            assertEquals(TEXT, verifier.verify(signer.sign(TEXT, SignOptions.clear().by(ZULU)).getText(), ANY).getText());
        }
    }

    @Test
    void decryptAndVerifyRaisesForSignaturesThatAreNotGoodOrMissing() {
        DecryptOptions verified = DECRYPT.verify();
        String signedMessage = ctx.encrypt(TEXT, to(ALPHA).signing(SignOptions.normal())).getText();
        assertEquals(TEXT, ctx.decrypt(signedMessage, verified).getText());
        // An unsigned message is no verified message, in every form.
        String unsigned = ctx.encrypt(TEXT, to(ALPHA)).getText();
        byte[] unsignedBytes = unsigned.getBytes(StandardCharsets.UTF_8);
        List<Executable> forms = List.of(
                () -> ctx.decrypt(unsigned, verified),
                () -> ctx.decrypt(unsignedBytes, verified),
                () -> ctx.decrypt(new ByteArrayInputStream(unsignedBytes), new ByteArrayOutputStream(), verified),
                () -> {
                    try (GnuPGData in = GnuPGData.of(unsignedBytes); GnuPGData out = GnuPGData.create()) {
                        ctx.decrypt(in, out, verified);
                    }
                });
        for (Executable form : forms) {
            GnuPGException e = assertThrows(GnuPGException.class, form);
            assertEquals(GnuPGException.NO_DATA, e.getCode(), e.getMessage());
        }
        assertEquals(TEXT, decrypt(ctx, unsigned));
        try (GnuPGContext other = joeContext()) {
            String signedByAlpha = ctx.encrypt(TEXT, to(JOE).signing(SignOptions.normal())).getText();
            GnuPGException e = assertThrows(GnuPGException.class, () -> other.decrypt(signedByAlpha, verified));
            assertEquals(GnuPGException.NO_PUBKEY, e.getCode(), e.getMessage());
            assertEquals(TEXT, decrypt(other, signedByAlpha));
        }
    }

    @Test
    void encryptionChecksItsRecipientsFirst() {
        assertThrows(IllegalArgumentException.class, () -> ctx.encrypt(TEXT, EncryptOptions.to(new String[0])));
        assertThrows(IllegalArgumentException.class,
                () -> ctx.encrypt(new byte[1], EncryptOptions.to(new String[0]).signing(SignOptions.normal())));
        assertThrows(NullPointerException.class, () -> ctx.encrypt(TEXT, EncryptOptions.to(ALPHA, null)));
        GnuPGKey closed = KeyHandles.get(ctx, ZULU);
        closed.close();
        assertThrows(IllegalStateException.class, () -> ctx.encrypt(TEXT, EncryptOptions.to(closed)));
        GnuPGException e = assertThrows(GnuPGException.class, () -> ctx.decrypt("not a message", DECRYPT));
        assertNotEquals(0, e.getCode());
    }
}
