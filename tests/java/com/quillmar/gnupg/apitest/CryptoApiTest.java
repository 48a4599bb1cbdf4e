package com.quillmar.gnupg.apitest;

import static com.quillmar.gnupg.apitest.Keyrings.ALPHA;
import static com.quillmar.gnupg.apitest.Keyrings.JOE;
import static com.quillmar.gnupg.apitest.Keyrings.ZULU;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGData;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.GnuPGKey;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.TestHome;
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

/** Encryption, signing, decryption and verification in all four forms, on a real keyring. */
class CryptoApiTest {
    private static final String TEXT = "Grüße aus Köln, 東京 und 🎉\nsecond line\n";

    private static TestHome home;
    private static TestHome joeHome;
    private static GnuPGContext ctx;
    private static GnuPGKey alpha;
    private static GnuPGKey zulu;
    private static GnuPGKey joe;

    @BeforeAll
    static void open() {
        home = Keyrings.demo(false).importFixture("gpgme/pubkey-1.asc");
        joeHome = TestHome.create().importFixture("gpgme/seckey-1.asc");
        ctx = Keyrings.on(home);
        ctx.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
        alpha = ctx.getKey(ALPHA);
        zulu = ctx.getKey(ZULU);
        joe = ctx.getKey(JOE);
    }

    @AfterAll
    static void close() {
        alpha.close();
        zulu.close();
        joe.close();
        ctx.close();
        home.close();
        joeHome.close();
    }

    private static GnuPGContext joeContext() {
        GnuPGContext c = Keyrings.on(joeHome);
        c.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
        return c;
    }

    @Test
    void textReachesEveryRecipient() {
        String message = ctx.encrypt(TEXT, alpha, joe);
        assertTrue(message.startsWith("-----BEGIN PGP MESSAGE-----"), message);
        assertEquals(TEXT, ctx.decrypt(message));
        try (GnuPGContext other = joeContext()) {
            assertEquals(TEXT, other.decrypt(message));
        }
        GnuPGException e = assertThrows(GnuPGException.class, () -> ctx.decrypt(ctx.encrypt(TEXT, joe)));
        assertEquals(GnuPGException.NO_SECKEY, e.getCode(), "only Joe's home has his secret key: " + e.getMessage());
    }

    @Test
    void decryptsAMessageOfAnotherGnuPG() {
        String message = new String(TestHome.fixtureBytes("gpgme/cipher-1.asc"), StandardCharsets.US_ASCII);
        assertArrayEquals(TestHome.fixtureBytes("gpgme/geheim.txt"),
                ctx.decrypt(message.getBytes(StandardCharsets.US_ASCII)));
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
        ctx.setArmor(armor);
        try {
            byte[] message = ctx.encrypt(payload, zulu);
            assertEquals(armor, new String(message, StandardCharsets.ISO_8859_1).startsWith("-----BEGIN PGP MESSAGE"));
            assertArrayEquals(payload, ctx.decrypt(message));
            assertArrayEquals(payload, ctx.decryptAndVerify(ctx.encryptAndSign(payload, zulu)));
            assertTrue(ctx.isTextMode(), "text mode is restored after a byte[] call");
        } finally {
            ctx.setArmor(true);
        }
    }

    @Test
    void streamsRoundTripByteExact() throws IOException {
        byte[] payload = new byte[3 << 20];
        new Random(7).nextBytes(payload);
        ByteArrayOutputStream message = new ByteArrayOutputStream();
        ctx.encryptAndSign(new ByteArrayInputStream(payload), message, alpha, zulu);
        ByteArrayOutputStream plain = new ByteArrayOutputStream();
        ctx.decryptAndVerify(new ByteArrayInputStream(message.toByteArray()), plain);
        assertArrayEquals(payload, plain.toByteArray());

        plain.reset();
        ByteArrayOutputStream encrypted = new ByteArrayOutputStream();
        ctx.encrypt(new ByteArrayInputStream(payload), encrypted, zulu);
        ctx.decrypt(new ByteArrayInputStream(encrypted.toByteArray()), plain);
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
        IOException e = assertThrows(IOException.class, () -> ctx.encrypt(broken, out, zulu));
        assertEquals(failure, e);
        assertEquals(0, out.size());
    }

    @Test
    void buffersRoundTripAndRefuseWhatWouldCorruptThem() {
        byte[] payload = "buffered\n".getBytes(StandardCharsets.US_ASCII);
        try (GnuPGData in = GnuPGData.of(payload); GnuPGData message = GnuPGData.create();
                GnuPGData plain = GnuPGData.create()) {
            ctx.encrypt(in, message, zulu);
            ctx.decrypt(message, plain);
            assertArrayEquals(payload, plain.toByteArray());
            assertArrayEquals(payload, plain.toByteArray(), "reading a buffer twice gives everything twice");

            // An output buffer that already holds bytes would keep its old tail.
            assertThrows(IllegalArgumentException.class, () -> ctx.decrypt(message, plain));
            assertThrows(IllegalArgumentException.class, () -> ctx.encrypt(in, in, zulu));
            GnuPGData closed = GnuPGData.create();
            closed.close();
            assertThrows(IllegalStateException.class, () -> ctx.decrypt(message, closed));
        }
    }

    @Test
    void clearSignedTextVerifiesAndTamperingIsCaught() {
        String signed = ctx.sign(TEXT);
        assertTrue(signed.startsWith("-----BEGIN PGP SIGNED MESSAGE-----"), signed);
        assertEquals(TEXT, ctx.verify(signed));
        assertEquals(TEXT, new String(ctx.verify(signed.getBytes(StandardCharsets.UTF_8)), StandardCharsets.UTF_8));

        GnuPGException bad = assertThrows(GnuPGException.class, () -> ctx.verify(signed.replace("second", "2nd")));
        assertEquals(GnuPGException.BAD_SIGNATURE, bad.getCode(), bad.getMessage());
        GnuPGException none = assertThrows(GnuPGException.class, () -> ctx.verify(TEXT));
        assertEquals(GnuPGException.NO_DATA, none.getCode(), none.getMessage());
        // Inputs in which gpg finds no signature yet succeeds: the text altered with its armor
        // checksum replaced, and an encrypted message; every form refuses them.
        String damaged = signed.replace("second", "2nd").replaceAll("(?m)^=[A-Za-z0-9+/]{4}$", "=AAAA");
        for (String input : List.of(damaged, ctx.encrypt(TEXT, alpha))) {
            byte[] bytes = input.getBytes(StandardCharsets.UTF_8);
            List<Executable> forms = List.of(
                    () -> ctx.verify(input),
                    () -> ctx.verify(bytes),
                    () -> ctx.verify(new ByteArrayInputStream(bytes), new ByteArrayOutputStream()),
                    () -> {
                        try (GnuPGData in = GnuPGData.of(bytes); GnuPGData out = GnuPGData.create()) {
                            ctx.verify(in, out);
                        }
                    });
            for (Executable form : forms) {
                GnuPGException e = assertThrows(GnuPGException.class, form);
                assertEquals(GnuPGException.NO_DATA, e.getCode(), e.getMessage());
            }
        }
        try (GnuPGContext other = joeContext()) {
            GnuPGException unknown = assertThrows(GnuPGException.class, () -> other.verify(signed));
            assertEquals(GnuPGException.NO_PUBKEY, unknown.getCode(), unknown.getMessage());
        }
    }

    @Test
    void clearSigningBytesKeepsTheTextButNotTrailingWhiteSpace() throws IOException {
        byte[] text = "line one  \nline two\n".getBytes(StandardCharsets.US_ASCII);
        ByteArrayOutputStream signed = new ByteArrayOutputStream();
        ctx.sign(new ByteArrayInputStream(text), signed);
        ByteArrayOutputStream verified = new ByteArrayOutputStream();
        ctx.verify(new ByteArrayInputStream(signed.toByteArray()), verified);
        assertEquals("line one\nline two\n", verified.toString(StandardCharsets.US_ASCII));
        assertArrayEquals(verified.toByteArray(), ctx.verify(ctx.sign(text)));
    }

    @Test
    void signersChooseTheSigningKey() {
        // A keyring that knows only Zulu tells who signed: any other signer is unknown there.
        try (TestHome zuluOnly = TestHome.create(); GnuPGContext verifier = Keyrings.on(zuluOnly);
                GnuPGContext signer = Keyrings.on(home)) {
            verifier.importKeys(ctx.exportKeys(ZULU));
            signer.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
            signer.addSigner(alpha);
            GnuPGException e = assertThrows(GnuPGException.class, () -> verifier.verify(signer.sign(TEXT)));
            assertEquals(GnuPGException.NO_PUBKEY, e.getCode());

            signer.clearSigners();
            signer.addSigner(zulu);
            assertEquals(TEXT, verifier.verify(signer.sign(TEXT)));
        }
    }

    @Test
    void decryptAndVerifyRaisesForSignaturesThatAreNotGoodOrMissing() {
        assertEquals(TEXT, ctx.decryptAndVerify(ctx.encryptAndSign(TEXT, alpha)));
        // An unsigned message is no verified message, in every form.
        String unsigned = ctx.encrypt(TEXT, alpha);
        byte[] unsignedBytes = unsigned.getBytes(StandardCharsets.UTF_8);
        List<Executable> forms = List.of(
                () -> ctx.decryptAndVerify(unsigned),
                () -> ctx.decryptAndVerify(unsignedBytes),
                () -> ctx.decryptAndVerify(new ByteArrayInputStream(unsignedBytes), new ByteArrayOutputStream()),
                () -> {
                    try (GnuPGData in = GnuPGData.of(unsignedBytes); GnuPGData out = GnuPGData.create()) {
                        ctx.decryptAndVerify(in, out);
                    }
                });
        for (Executable form : forms) {
            GnuPGException e = assertThrows(GnuPGException.class, form);
            assertEquals(GnuPGException.NO_DATA, e.getCode(), e.getMessage());
        }
        assertEquals(TEXT, ctx.decrypt(unsigned));
        try (GnuPGContext other = joeContext()) {
            String signedByAlpha = ctx.encryptAndSign(TEXT, joe);
            GnuPGException e = assertThrows(GnuPGException.class, () -> other.decryptAndVerify(signedByAlpha));
            assertEquals(GnuPGException.NO_PUBKEY, e.getCode(), e.getMessage());
            assertEquals(TEXT, other.decrypt(signedByAlpha));
        }
    }

    @Test
    void encryptionChecksItsRecipientsFirst() {
        assertThrows(IllegalArgumentException.class, () -> ctx.encrypt(TEXT));
        assertThrows(IllegalArgumentException.class, () -> ctx.encryptAndSign(new byte[1]));
        assertThrows(NullPointerException.class, () -> ctx.encrypt(TEXT, alpha, null));
        GnuPGKey closed = ctx.getKey(ZULU);
        closed.close();
        assertThrows(IllegalStateException.class, () -> ctx.encrypt(TEXT, closed));
        GnuPGException e = assertThrows(GnuPGException.class, () -> ctx.decrypt("not a message"));
        assertNotEquals(0, e.getCode());
    }
}
