package com.quillmar.gnupg;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.util.Random;
import java.util.stream.IntStream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The data objects of the byte[] forms: a source over the caller's array, a sink that gathers
 * output in growing chunks and hands it out in one array; alone, through GPGME's read and write
 * calls (the buffer natives move 1 KiB per call), and under the operations.
 */
class ArrayDataTest {
    /** "Zulu Test (demo key)", secret key with passphrase "abc". */
    private static final String ZULU = "23FD347A419429BACCD5E72D6BC4778054ACD246";
    /** A first chunk that GPGME's 1 KiB calls do not divide: writes straddle every chunk boundary. */
    private static final int SMALL_CHUNK = 1000;

    private static TestHome home;
    private static GnuPGContext ctx;
    /** The demo keys are certified by nobody: Zulu trusted as given. */
    private static final EncryptOptions TO_ZULU = EncryptOptions.to(ZULU).alwaysTrust();

    @BeforeAll
    static void open() {
        home = TestHome.create(false).importFixture("gpgme/pubdemo.asc").importFixture("gpgme/secdemo.asc");
        ctx = new GnuPGContext(ContextOptions.home(java.nio.file.Path.of(home.path()))
                .passphraseProvider(PassphraseProvider.of("abc")));
    }

    @AfterAll
    static void close() {
        ctx.close();
        home.close();
    }

    private static byte[] random(int size) {
        byte[] b = new byte[size];
        new Random(size).nextBytes(b);
        return b;
    }

    /** Every byte value, repeated to the size. */
    private static byte[] everyValue(int size) {
        byte[] b = new byte[size];
        for (int i = 0; i < size; i++) {
            b[i] = (byte) i;
        }
        return b;
    }

    /**
     * Sizes of the sink with SMALL_CHUNK around its chunk boundaries (1000, 1000 + 2000,
     * 1000 + 2000 + 4000), and one that runs through many doublings.
     */
    static IntStream sinkSizes() {
        return IntStream.of(0, 1, 999, 1000, 1001, 2999, 3000, 3001, 6999, 7000, 7001, 3 << 20);
    }

    /** What GPGME reads from the object, from its start. */
    private static byte[] readAll(ArrayData data) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        GnuPGData.PEER.gpgmeDataWrite(data.handle, out);
        return out.toByteArray();
    }

    @ParameterizedTest
    @MethodSource("sinkSizes")
    void aSourceDeliversTheArrayAndGoesBackToItsStart(int size) {
        byte[] bytes = everyValue(size);
        try (ArrayData source = ArrayData.reading(bytes)) {
            assertArrayEquals(bytes, readAll(source));
            assertArrayEquals(bytes, readAll(source), "read again after the rewind");
            assertEquals(0, source.toByteArray().length, "a source gathers nothing");
        }
    }

    @ParameterizedTest
    @MethodSource("sinkSizes")
    void aSinkGathersWhatGpgmeWritesAcrossItsChunks(int size) {
        byte[] bytes = random(size);
        try (ArrayData sink = ArrayData.writing(SMALL_CHUNK)) {
            GnuPGData.PEER.gpgmeDataRead(sink.handle, new ByteArrayInputStream(bytes));
            assertArrayEquals(bytes, sink.toByteArray());
            assertEquals(0, sink.toByteArray().length, "handing out empties the sink");
        }
    }

    @Test
    void aSinkWithOneByteChunksAndTheDefaultSinkKeepEveryByteValue() {
        byte[] bytes = everyValue(300 << 10);
        for (int first : new int[] {1, ArrayData.FIRST_CHUNK}) {
            try (ArrayData sink = ArrayData.writing(first)) {
                GnuPGData.PEER.gpgmeDataRead(sink.handle, new ByteArrayInputStream(bytes));
                assertArrayEquals(bytes, sink.toByteArray(), "first chunk " + first);
            }
        }
    }

    @Test
    void aSinkAppendsOnlyAndRefusesAFirstChunkWithoutRoom() {
        try (ArrayData sink = ArrayData.writing(SMALL_CHUNK)) {
            GnuPGData.PEER.gpgmeDataRead(sink.handle, new ByteArrayInputStream(new byte[] {1, 2, 3}));
            // Rewinding to overwrite what is there would leave a tail behind: the sink refuses.
            assertThrows(GnuPGException.class,
                    () -> GnuPGData.PEER.gpgmeDataRead(sink.handle, new ByteArrayInputStream(new byte[] {4})));
            assertArrayEquals(new byte[] {1, 2, 3}, sink.toByteArray());
        }
        assertThrows(IllegalArgumentException.class, () -> ArrayData.writing(0));
        assertThrows(NullPointerException.class, () -> ArrayData.reading(null));
        ArrayData closed = ArrayData.writing();
        closed.close();
        closed.close();
        assertThrows(IllegalStateException.class, closed::toByteArray);
    }

    /**
     * Payload sizes of the operations: empty, one byte, around the first output chunk and the
     * second one's end (the plaintext of a decryption is its output), and a few MiB.
     */
    static IntStream payloadSizes() {
        int first = ArrayData.FIRST_CHUNK;
        return IntStream.of(0, 1, 256, first - 1, first, first + 1, 3 * first - 1, 3 * first, 3 * first + 1, 3 << 20);
    }

    @ParameterizedTest
    @MethodSource("payloadSizes")
    void theByteArrayFormsRoundTripEveryPayload(int size) {
        byte[] plain = size == 256 ? everyValue(size) : random(size);
        byte[] cipher = ctx.encrypt(plain, TO_ZULU).getData();
        assertTrue(cipher.length > 0);
        Decryption d = ctx.decrypt(cipher, DecryptOptions.defaults());
        assertArrayEquals(plain, d.getData());
        byte[] signed = ctx.sign(plain, SignOptions.normal()).getData();
        assertArrayEquals(plain, ctx.verify(signed, VerifyOptions.any()).getData());
        byte[] detached = ctx.sign(plain, SignOptions.detached()).getData();
        assertEquals(1, ctx.verifyDetached(detached, plain, VerifyOptions.any()).getSignatures().size());
    }

    @Test
    void theStringFormsAndKeyBlocksGoThroughArraysToo() throws java.io.IOException {
        String text = "Grüße, 你好, \uD83D\uDE00\n";
        assertEquals(text, ctx.decrypt(ctx.encrypt(text, TO_ZULU).getText(), DecryptOptions.defaults()).getText());
        String block = ctx.exportKeys(ExportOptions.of(ZULU)).getText();
        assertTrue(block.startsWith("-----BEGIN PGP PUBLIC KEY BLOCK-----"), block);
        java.io.ByteArrayOutputStream binary = new java.io.ByteArrayOutputStream();
        ctx.exportKeys(ExportOptions.of(ZULU), binary);
        byte[] bytes = binary.toByteArray();
        assertTrue(bytes.length > 0 && (bytes[0] & 0x80) != 0, "a binary key block");
        assertEquals(1, ctx.importKeys(bytes).getConsidered());
        assertEquals(1, ctx.importKeys(block.getBytes(StandardCharsets.US_ASCII)).getConsidered());
    }

    @Test
    void aFailedOperationRaisesAndTheNextOneRuns() {
        byte[] garbage = random(10_000);
        assertThrows(GnuPGException.class, () -> ctx.decrypt(garbage, DecryptOptions.defaults()));
        assertThrows(GnuPGException.class, () -> ctx.verify(garbage, VerifyOptions.any()));
        byte[] plain = random(5000);
        assertArrayEquals(plain, ctx.decrypt(ctx.encrypt(plain, TO_ZULU).getData(), DecryptOptions.defaults())
                .getData());
    }
}
