package com.quillmar.gnupg.apitest;

import static com.quillmar.gnupg.apitest.Keyrings.ZULU;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.ContextOptions;
import com.quillmar.gnupg.DecryptOptions;
import com.quillmar.gnupg.EncryptOptions;
import com.quillmar.gnupg.ExportOptions;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.ImportResult;
import com.quillmar.gnupg.OutputLimitException;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.SignOptions;
import com.quillmar.gnupg.TestHome;
import com.quillmar.gnupg.Verification;
import com.quillmar.gnupg.VerifyOptions;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.FilterInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The stream and file forms: payloads flow through the operation, and failures end it cleanly. */
class StreamingApiTest {
    /** The size of one upcall into a stream. */
    private static final int CHUNK = 64 << 10;

    /** The demo keys are certified by nobody: Zulu trusted as given. */
    private static final EncryptOptions TO_ZULU = EncryptOptions.to(ZULU).alwaysTrust();
    /** Encrypted to Zulu and signed by the engine's default key. */
    private static final EncryptOptions SIGNED_TO_ZULU = TO_ZULU.signing(SignOptions.normal());
    private static final DecryptOptions DECRYPT = DecryptOptions.defaults();
    private static final DecryptOptions DECRYPT_VERIFIED = DecryptOptions.defaults().verify();
    private static final VerifyOptions ANY = VerifyOptions.any();

    private static TestHome home;
    private static GnuPGContext ctx;

    @BeforeAll
    static void open() {
        home = Keyrings.demo(false);
        ctx = Keyrings.on(home);
        ctx.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
    }

    @AfterAll
    static void close() {
        ctx.close();
        home.close();
    }

    /** A context on the test's home whose calls write at most `outputLimit` bytes unless they say otherwise. */
    private static GnuPGContext limitedTo(long outputLimit) {
        return new GnuPGContext(ContextOptions.home(Path.of(home.path()))
                .passphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE)).outputLimit(outputLimit));
    }

    /** Lines of text without trailing white space, which a clear-text signature keeps exactly. */
    private static byte[] lines(int size) {
        byte[] bytes = new byte[size];
        for (int i = 0; i < size; i++) {
            bytes[i] = (byte) (i % 61 == 60 ? '\n' : 'a' + i % 26);
        }
        if (size > 0) {
            bytes[size - 1] = '\n';
        }
        return bytes;
    }

    static Stream<Arguments> payloads() {
        byte[] every = new byte[256];
        for (int i = 0; i < every.length; i++) {
            every[i] = (byte) i;
        }
        return Stream.of(
                Arguments.of("empty", new byte[0]),
                Arguments.of("1 byte", new byte[] {0}),
                Arguments.of("every byte value", every),
                Arguments.of("a chunk less one", Keyrings.random(CHUNK - 1, 1)),
                Arguments.of("a chunk", Keyrings.random(CHUNK, 2)),
                Arguments.of("a chunk and one", Keyrings.random(CHUNK + 1, 3)),
                Arguments.of("5 MiB and 3", Keyrings.random((5 << 20) + 3, 4)));
    }

    private static byte[] through(StreamOp op, byte[] input) throws IOException {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        op.run(new ByteArrayInputStream(input), out);
        return out.toByteArray();
    }

    @FunctionalInterface
    interface StreamOp {
        void run(InputStream in, OutputStream out) throws IOException;
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("payloads")
    void everyStreamFormRoundTripsByteExact(String what, byte[] payload) throws IOException {
        byte[] message = through((in, out) -> ctx.encrypt(in, out, TO_ZULU), payload);
        assertFalse(armored(message), "the stream form is binary unless the options say armor()");
        assertArrayEquals(payload, through((in, out) -> ctx.decrypt(in, out, DECRYPT), message));
        assertArrayEquals(payload, ctx.decrypt(message, DECRYPT).getData(), "the stream's message is the byte[] form's");
        byte[] signedMessage = through((in, out) -> ctx.encrypt(in, out, SIGNED_TO_ZULU), payload);
        assertArrayEquals(payload, through((in, out) -> ctx.decrypt(in, out, DECRYPT_VERIFIED), signedMessage));

        byte[] normal = through((in, out) -> ctx.sign(in, out, SignOptions.normal()), payload);
        ByteArrayOutputStream signedData = new ByteArrayOutputStream();
        assertTrue(ctx.verify(new ByteArrayInputStream(normal), signedData, ANY).hasGoodSignature());
        assertArrayEquals(payload, signedData.toByteArray());
        byte[] detached = through((in, out) -> ctx.sign(in, out, SignOptions.detached()), payload);
        assertTrue(ctx.verifyDetached(new ByteArrayInputStream(detached), new ByteArrayInputStream(payload), ANY)
                .hasGoodSignature());
        ByteArrayOutputStream decrypted = new ByteArrayOutputStream();
        ctx.decrypt(new ByteArrayInputStream(signedMessage), decrypted, DECRYPT_VERIFIED);
        assertArrayEquals(payload, decrypted.toByteArray());

        // A clear-text signature of nothing verifies as one line end, in every form.
        byte[] text = lines(payload.length);
        byte[] verified = through((in, out) -> ctx.verify(in, out, ANY),
                through((in, out) -> ctx.sign(in, out, SignOptions.clear()), text));
        assertArrayEquals(text.length == 0 ? new byte[] {'\n'} : text, verified);
        assertArrayEquals(ctx.verify(ctx.sign(text, SignOptions.clear()).getData(), ANY).getData(), verified);
    }

    private static boolean armored(byte[] output) {
        return new String(output, StandardCharsets.ISO_8859_1).startsWith("-----BEGIN PGP ");
    }

    /** A file form, or a stream form, with what it returns. */
    @FunctionalInterface
    interface FileForm {
        Object run(Path in, Path out) throws IOException;
    }

    @FunctionalInterface
    interface StreamForm {
        Object run(InputStream in, OutputStream out) throws IOException;
    }

    /** A file form that returns nothing. */
    @FunctionalInterface
    interface FileOp {
        void run(Path in, Path out) throws IOException;
    }

    /** Runs a file form and its stream form on the same input: results and outputs must be equal. */
    private static void sameAsStream(Path dir, byte[] input, FileForm file, StreamForm stream) throws IOException {
        Path in = Files.write(dir.resolve("in"), input);
        Path out = dir.resolve("out");
        ByteArrayOutputStream streamed = new ByteArrayOutputStream();
        Object expected = stream.run(new ByteArrayInputStream(input), streamed);
        Object got = file.run(in, out);
        assertEquals(String.valueOf(expected), String.valueOf(got));
        assertArrayEquals(streamed.toByteArray(), Files.readAllBytes(out));
    }

    private static byte[] intoFile(Path dir, byte[] input, FileOp form) throws IOException {
        Path out = dir.resolve("made");
        form.run(Files.write(dir.resolve("source"), input), out);
        return Files.readAllBytes(out);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("payloads")
    void everyFileFormGivesWhatItsStreamFormGives(String what, byte[] payload, @TempDir Path dir) throws IOException {
        // Outputs that differ from run to run (session keys, signature times) go through their inverse.
        byte[] message = intoFile(dir, payload, (in, out) -> ctx.encrypt(in, out, TO_ZULU));
        assertFalse(armored(message), "the Path form is binary unless the options say armor()");
        assertArrayEquals(payload, ctx.decrypt(message, DECRYPT).getData());
        byte[] signedMessage = intoFile(dir, payload, (in, out) -> ctx.encrypt(in, out, SIGNED_TO_ZULU));
        assertArrayEquals(payload, ctx.decrypt(signedMessage, DECRYPT_VERIFIED).getData());
        byte[] normal = intoFile(dir, payload, (in, out) -> ctx.sign(in, out, SignOptions.normal().by(ZULU)));
        byte[] detached = intoFile(dir, payload, (in, out) -> ctx.sign(in, out, SignOptions.detached()));
        byte[] text = lines(payload.length);
        byte[] clear = intoFile(dir, text, (in, out) -> ctx.sign(in, out, SignOptions.clear()));

        // Outputs that their input fixes equal the stream forms' byte for byte, and so do the results.
        sameAsStream(dir, message, (in, out) -> ctx.decrypt(in, out, DECRYPT), (in, out) -> ctx.decrypt(in, out, DECRYPT));
        sameAsStream(dir, signedMessage, (in, out) -> ctx.decrypt(in, out, DECRYPT_VERIFIED),
                (in, out) -> ctx.decrypt(in, out, DECRYPT_VERIFIED));
        sameAsStream(dir, normal, (in, out) -> ctx.verify(in, out, ANY), (in, out) -> ctx.verify(in, out, ANY));
        sameAsStream(dir, clear, (in, out) -> ctx.verify(in, out, ANY), (in, out) -> ctx.verify(in, out, ANY));
        assertArrayEquals(payload, ctx.verify(normal, ANY).getData());
        assertArrayEquals(text.length == 0 ? new byte[] {'\n'} : text, ctx.verify(clear, ANY).getData());

        Path signature = Files.write(dir.resolve("signature"), detached);
        Path data = Files.write(dir.resolve("data"), payload);
        Verification byFiles = ctx.verifyDetached(signature, data, ANY);
        assertTrue(byFiles.hasGoodSignature());
        assertEquals(ctx.verifyDetached(new ByteArrayInputStream(detached), new ByteArrayInputStream(payload), ANY)
                .toString(), byFiles.toString());
    }

    /** A file form writing into the given target. */
    @FunctionalInterface
    interface Writes {
        void into(Path target) throws IOException;
    }

    @Test
    void aFailingFileFormLeavesNoOutput(@TempDir Path dir) throws IOException {
        byte[] payload = Keyrings.random(3 * CHUNK + 1, 10);
        Path plain = Files.write(dir.resolve("plain"), payload);
        Path message = Files.write(dir.resolve("message"), ctx.encrypt(payload, SIGNED_TO_ZULU).getData());
        Path normal = Files.write(dir.resolve("normal"), ctx.sign(payload, SignOptions.normal()).getData());
        Path garbage = Files.write(dir.resolve("garbage"), Keyrings.random(5000, 11));
        Path target = dir.resolve("target");
        // The limit is the context's default here (ContextOptions); the calls set none of their own.
        try (GnuPGContext limited = limitedTo(1000)) {
            Map<String, Writes> stoppedAtTheLimit = new LinkedHashMap<>();
            stoppedAtTheLimit.put("sign", out -> limited.sign(plain, out, SignOptions.normal()));
            stoppedAtTheLimit.put("verify", out -> limited.verify(normal, out, ANY));
            stoppedAtTheLimit.put("decrypt", out -> limited.decrypt(message, out, DECRYPT));
            stoppedAtTheLimit.put("decrypt and verify", out -> limited.decrypt(message, out, DECRYPT_VERIFIED));
            // Zulu's key is 893 bytes binary (the default of the Path form), 1290 armored.
            stoppedAtTheLimit.put("exportKeys", out -> limited.exportKeys(ExportOptions.of(ZULU).armor(), out));
            for (Map.Entry<String, Writes> form : stoppedAtTheLimit.entrySet()) {
                assertThrows(OutputLimitException.class, () -> form.getValue().into(target), form.getKey());
                assertFalse(Files.exists(target), form.getKey() + " left its output");
            }
        }
        // Engine failures leave an existing target as it was.
        Files.write(target, payload);
        String publicOnly = Keyrings.fingerprints(home).stream()
                .filter(f -> !f.equals(ZULU) && !f.equals(Keyrings.ALPHA)).findFirst().orElseThrow();
        Map<String, Writes> refused = new LinkedHashMap<>();
        refused.put("sign with a key without its secret part",
                out -> ctx.sign(plain, out, SignOptions.detached().by(publicOnly)));
        refused.put("verify", out -> ctx.verify(garbage, out, ANY));
        refused.put("decrypt", out -> ctx.decrypt(garbage, out, DECRYPT));
        refused.put("decrypt and verify of a plain file", out -> ctx.decrypt(plain, out, DECRYPT_VERIFIED));
        refused.put("verifyDetached", out -> ctx.verifyDetached(garbage, plain, ANY));
        refused.put("importKeys", out -> ctx.importKeys(garbage));
        for (Map.Entry<String, Writes> form : refused.entrySet()) {
            assertThrows(GnuPGException.class, () -> form.getValue().into(target), form.getKey());
            assertArrayEquals(payload, Files.readAllBytes(target), form.getKey() + " changed the target");
        }
        assertThrows(IOException.class, () -> ctx.importKeys(dir.resolve("missing")));
        assertThrows(IOException.class, () -> ctx.verifyDetached(dir.resolve("missing"), plain, ANY));
        try (Stream<Path> left = Files.list(dir)) {
            assertEquals(0, left.filter(p -> p.getFileName().toString().endsWith(".part")).count());
        }
    }

    @Test
    void keysImportFromAndExportIntoStreamsAndFiles(@TempDir Path dir) throws IOException {
        // The stream and Path forms export binary unless the options say armor(); the in-memory
        // form is armored.
        ExportOptions zuluKey = ExportOptions.of(ZULU);
        byte[] binary = through((in, out) -> ctx.exportKeys(zuluKey, out), new byte[0]);
        byte[] exported = through((in, out) -> ctx.exportKeys(zuluKey.armor(), out), new byte[0]);
        assertArrayEquals(ctx.exportKeys(zuluKey).getText().getBytes(StandardCharsets.US_ASCII), exported);
        assertTrue(armored(exported));
        assertFalse(armored(binary));
        assertTrue(binary.length > 0 && (binary[0] & 0x80) != 0, "an OpenPGP packet first");
        ImportResult result = ctx.importKeys(new ShortReads(new ByteArrayInputStream(exported)));
        assertEquals(1, result.getConsidered());
        assertEquals(1, result.getUnchanged());
        ImportResult fromBinary = ctx.importKeys(new ShortReads(new ByteArrayInputStream(binary)));
        assertEquals(result.getStatuses().toString(), fromBinary.getStatuses().toString());

        Path file = dir.resolve("zulu.asc");
        ctx.exportKeys(zuluKey.armor(), file);
        assertArrayEquals(exported, Files.readAllBytes(file));
        ImportResult fromFile = ctx.importKeys(file);
        assertEquals(1, fromFile.getConsidered());
        assertEquals(1, fromFile.getUnchanged());
        assertEquals(result.getStatuses().toString(), fromFile.getStatuses().toString());
        Path binaryFile = dir.resolve("zulu.gpg");
        ctx.exportKeys(zuluKey, binaryFile);
        assertArrayEquals(binary, Files.readAllBytes(binaryFile));
    }

    /** Hands out at most a few bytes per read, as sockets and pipes do. */
    private static final class ShortReads extends FilterInputStream {
        private int next;

        ShortReads(InputStream in) {
            super(in);
        }

        @Override
        public int read(byte[] b, int off, int len) throws IOException {
            next = next % 7 + 1;
            return super.read(b, off, Math.min(len, next));
        }
    }

    @Test
    void shortReadsLoseNothing() throws IOException {
        byte[] payload = Keyrings.random(300_000, 5);
        ByteArrayOutputStream message = new ByteArrayOutputStream();
        ctx.encrypt(new ShortReads(new ByteArrayInputStream(payload)), message, TO_ZULU);
        ByteArrayOutputStream plain = new ByteArrayOutputStream();
        ctx.decrypt(new ShortReads(new ByteArrayInputStream(message.toByteArray())), plain, DECRYPT);
        assertArrayEquals(payload, plain.toByteArray());
    }

    /** A stream that delivers or takes `good` bytes and then throws `failure`. */
    private static final class Failing extends OutputStream {
        private final IOException failure;
        private long left;

        Failing(IOException failure, long good) {
            this.failure = failure;
            this.left = good;
        }

        @Override
        public void write(int b) throws IOException {
            write(new byte[] {(byte) b}, 0, 1);
        }

        @Override
        public void write(byte[] b, int off, int len) throws IOException {
            if (len > left) {
                throw failure;
            }
            left -= len;
        }

        InputStream asInput() {
            return new InputStream() {
                @Override
                public int read() throws IOException {
                    byte[] one = new byte[1];
                    return read(one, 0, 1) < 0 ? -1 : one[0] & 0xFF;
                }

                @Override
                public int read(byte[] b, int off, int len) throws IOException {
                    if (left <= 0) {
                        throw failure;
                    }
                    int n = (int) Math.min(len, left);
                    left -= n;
                    return n;
                }
            };
        }
    }

    @Test
    void aStreamThatThrowsMidwayEndsTheOperationWithItsOwnException() throws IOException {
        byte[] payload = Keyrings.random(2 << 20, 6);
        byte[] message = ctx.encrypt(payload, TO_ZULU).getData();
        for (long good : new long[] {0, 3 * CHUNK + 5}) {
            IOException failure = new IOException("input failed after " + good);
            assertSame(failure, assertThrows(IOException.class,
                    () -> ctx.encrypt(new Failing(failure, good).asInput(), new ByteArrayOutputStream(), TO_ZULU)));
            IOException outFailure = new IOException("output failed after " + good);
            assertSame(outFailure, assertThrows(IOException.class,
                    () -> ctx.decrypt(new ByteArrayInputStream(message), new Failing(outFailure, good), DECRYPT)));
            RuntimeException unchecked = new IllegalStateException("export target gone");
            OutputStream throwsUnchecked = new OutputStream() {
                @Override
                public void write(int b) {
                    throw unchecked;
                }
            };
            assertSame(unchecked, assertThrows(IllegalStateException.class,
                    () -> ctx.exportKeys(ExportOptions.of(ZULU), throwsUnchecked)));
        }
        // The context is free again and works.
        assertArrayEquals(payload, through((in, out) -> ctx.decrypt(in, out, DECRYPT), message));
    }

    /**
     * A stream that delivers `good` bytes, then answers every read with `count`, which breaks the
     * contract of InputStream (below -1, or 0 for a non-empty request). Before its first broken
     * answer it runs `turn` once. Counts the broken answers.
     */
    private static final class BrokenCount extends InputStream {
        private final int count;
        private final Runnable turn;
        private long good;
        volatile int brokenAnswers;

        BrokenCount(long good, int count, Runnable turn) {
            this.good = good;
            this.count = count;
            this.turn = turn;
        }

        @Override
        public int read() {
            throw new UnsupportedOperationException("the library reads whole chunks");
        }

        @Override
        public int read(byte[] b, int off, int len) {
            if (good > 0) {
                int n = (int) Math.min(len, good);
                good -= n;
                return n;
            }
            if (brokenAnswers++ == 0) {
                turn.run();
            }
            return count;
        }
    }

    /** Runs the call on a daemon thread: a call that never returns fails the test instead of hanging it. */
    private static Throwable failureOf(org.junit.jupiter.api.function.Executable call) throws Exception {
        java.util.concurrent.CompletableFuture<Throwable> failure = new java.util.concurrent.CompletableFuture<>();
        Thread t = new Thread(() -> {
            try {
                call.execute();
                failure.complete(null);
            } catch (Throwable e) {
                failure.complete(e);
            }
        }, "bounded-operation");
        t.setDaemon(true);
        t.start();
        try {
            Throwable e = failure.get(30, TimeUnit.SECONDS);
            assertTrue(e != null, "the operation returned normally");
            return e;
        } catch (java.util.concurrent.TimeoutException stuck) {
            throw new AssertionError("the operation did not return within 30 seconds");
        }
    }

    // The next two tests run on contexts of their own, closed only when every call returned: an
    // operation that never returns keeps its context locked, and closing it would hang the test.

    @Test
    void aReadCountOutsideTheContractRaisesNamingTheStream() throws Exception {
        GnuPGContext own = Keyrings.on(home);
        own.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
        for (int count : new int[] {-2, Integer.MIN_VALUE, 0}) {
            BrokenCount input = new BrokenCount(3 * CHUNK, count, () -> { });
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            Throwable e = failureOf(() -> own.encrypt(input, out, TO_ZULU));
            assertEquals(IOException.class, e.getClass(), "read returning " + count + ": " + e);
            assertTrue(e.getMessage().contains(BrokenCount.class.getName() + ".read returned " + count),
                    e.getMessage());
        }
        // The context is free again and works.
        byte[] payload = Keyrings.random(1000, 9);
        assertArrayEquals(payload, own.decrypt(own.encrypt(payload, TO_ZULU).getData(), DECRYPT).getData());
        own.close();
    }

    @Test
    void cancelAndTheTimeLimitEndAnOperationBetweenTwoReads() throws Exception {
        GnuPGContext own = Keyrings.on(home);
        // Cancelled during a read that then answers 0 again and again: no further read.
        BrokenCount cancelling = new BrokenCount(3 * CHUNK, 0, own::cancel);
        Throwable e = failureOf(() -> own.encrypt(cancelling, new ByteArrayOutputStream(), TO_ZULU));
        assertTrue(e instanceof GnuPGException, e.toString());
        assertEquals(GnuPGException.CANCELED, ((GnuPGException) e).getCode(), e.getMessage());
        assertEquals(1, cancelling.brokenAnswers);

        // A read that blocks past the time limit: the operation ends as soon as it returns. On a
        // loaded machine the limit may pass before the engine has asked for anything: no read.
        // The limit is the call's.
        BrokenCount blocking = new BrokenCount(0, 0, () -> pause(300));
        e = failureOf(() -> own.encrypt(blocking, new ByteArrayOutputStream(),
                TO_ZULU.timeLimit(java.time.Duration.ofMillis(50))));
        assertTrue(e instanceof GnuPGException, e.toString());
        assertEquals(GnuPGException.TIMEOUT, ((GnuPGException) e).getCode(), e.getMessage());
        assertTrue(blocking.brokenAnswers <= 1, blocking.brokenAnswers + " reads after the limit had passed");
        assertNoEngineRemains();
        own.close();
    }

    private static void pause(long millis) {
        try {
            Thread.sleep(millis);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    @Test
    void anOutputLimitStopsTheOperationAndItsEngine() throws Exception {
        byte[] payload = new byte[16 << 20]; // zeros: a small message that expands a thousandfold
        byte[] message = ctx.encrypt(payload, TO_ZULU).getData();
        assertTrue(message.length < payload.length / 100, "compressed to " + message.length);
        // The context's limit applies to every call; a call's own limit replaces it, 0 for none.
        try (GnuPGContext limited = limitedTo(100_000)) {
            for (DecryptOptions options : new DecryptOptions[] {DECRYPT, DECRYPT.outputLimit(100_000)}) {
                ByteArrayOutputStream out = new ByteArrayOutputStream();
                OutputLimitException e = assertThrows(OutputLimitException.class,
                        () -> limited.decrypt(new ByteArrayInputStream(message), out, options));
                assertEquals(100_000, e.getLimit());
                assertEquals(OutputLimitException.LIMIT_REACHED, e.getCode());
                assertTrue(e.getMessage().contains("limit of 100000 bytes"), e.getMessage());
                assertTrue(out.size() <= 100_000, "wrote " + out.size());
                assertNoEngineRemains();
            }

            // A limit the output just meets lets it through; 0 removes it.
            assertArrayEquals(payload, through((in, out) -> limited.decrypt(in, out, DECRYPT.outputLimit(payload.length)),
                    message));
            assertArrayEquals(payload, through((in, out) -> limited.decrypt(in, out, DECRYPT.outputLimit(0)), message));
            assertThrows(IllegalArgumentException.class, () -> DECRYPT.outputLimit(-1));
        }
    }

    /** Waits up to 20 s for the home's gpg engine processes to be gone. */
    private static void assertNoEngineRemains() throws InterruptedException {
        long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(20);
        while (ProcessHandle.allProcesses().anyMatch(StreamingApiTest::isEngine)) {
            assertTrue(System.nanoTime() < end, "the engine of a stopped operation still runs");
            Thread.sleep(10);
        }
    }

    private static boolean isEngine(ProcessHandle p) {
        ProcessHandle.Info info = p.info();
        String args = info.arguments().map(a -> String.join(" ", a)).orElse("");
        return info.command().map(c -> c.endsWith("/gpg")).orElse(false) && args.contains(home.path())
                && args.contains("--status-fd");
    }

    @Test
    void fileFormsRoundTripAndAFailureLeavesNoOutput(@TempDir Path dir) throws IOException {
        byte[] payload = Keyrings.random(3 * CHUNK + 1, 8);
        Path plain = Files.write(dir.resolve("plain.bin"), payload);
        Path message = dir.resolve("plain.bin.gpg");
        Path back = dir.resolve("back.bin");
        ctx.encrypt(plain, message, TO_ZULU);
        assertArrayEquals(payload, ctx.decrypt(Files.readAllBytes(message), DECRYPT).getData());
        ctx.decrypt(message, back, DECRYPT);
        assertArrayEquals(payload, Files.readAllBytes(back));
        ctx.decrypt(Files.write(dir.resolve("signed.gpg"), ctx.encrypt(payload, SIGNED_TO_ZULU).getData()), back,
                DECRYPT_VERIFIED);
        assertArrayEquals(payload, Files.readAllBytes(back));
        byte[] text = lines(CHUNK + 1);
        Path signed = dir.resolve("signed.asc");
        ctx.sign(Files.write(dir.resolve("text.txt"), text), signed, SignOptions.clear());
        ctx.verify(signed, back, ANY);
        assertArrayEquals(text, Files.readAllBytes(back));

        // A failing decryption leaves the existing target as it was and no temporary file.
        Path garbage = Files.write(dir.resolve("garbage"), Keyrings.random(5000, 9));
        assertThrows(GnuPGException.class, () -> ctx.decrypt(garbage, back, DECRYPT));
        assertArrayEquals(text, Files.readAllBytes(back));
        Path fresh = dir.resolve("fresh.bin");
        assertThrows(GnuPGException.class, () -> ctx.decrypt(garbage, fresh, DECRYPT));
        assertFalse(Files.exists(fresh));
        assertThrows(OutputLimitException.class, () -> ctx.decrypt(message, fresh, DECRYPT.outputLimit(1000)));
        assertFalse(Files.exists(fresh));
        assertThrows(IOException.class, () -> ctx.decrypt(dir.resolve("missing"), fresh, DECRYPT));
        try (Stream<Path> left = Files.list(dir)) {
            assertEquals(0, left.filter(p -> p.getFileName().toString().endsWith(".part")).count());
        }
        assertFalse(Files.exists(fresh));
    }

    @Test
    void aFullDiskFailsTheFileFormAndLeavesNoOutput(@TempDir Path dir) throws Exception {
        Path large = Files.write(dir.resolve("large"), Keyrings.random(1 << 20, 12));
        Path small = Files.write(dir.resolve("small"), Keyrings.random(1000, 13));
        try (SmallDisk disk = new SmallDisk()) {
            // Output beyond the disk fails while the engine writes it; a small output, gathered
            // whole, fails only when it is written at the end.
            GnuPGException midway = assertThrows(GnuPGException.class,
                    () -> ctx.encrypt(large, disk.path.resolve("a"), TO_ZULU));
            assertTrue(String.valueOf(midway.getMessage()).contains("No space left on device"), midway.toString());
            disk.fill("filler");
            IOException atEnd = assertThrows(IOException.class,
                    () -> ctx.encrypt(small, disk.path.resolve("b"), TO_ZULU));
            assertTrue(String.valueOf(atEnd.getMessage()).contains("No space left on device"), atEnd.toString());
            try (Stream<Path> left = Files.list(disk.path)) {
                assertEquals(java.util.List.of("filler"), left.map(p -> p.getFileName().toString()).toList());
            }
        }
    }
}
