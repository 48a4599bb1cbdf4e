package com.quillmar.gnupg.apitest;

import static com.quillmar.gnupg.apitest.Keyrings.ZULU;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.ContextOptions;
import com.quillmar.gnupg.DecryptOptions;
import com.quillmar.gnupg.EncryptOptions;
import com.quillmar.gnupg.KeyListing;
import com.quillmar.gnupg.KeyUsage;
import com.quillmar.gnupg.OutputLimitException;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.ProgressListener;
import com.quillmar.gnupg.TestHome;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.FilterInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.lang.ref.WeakReference;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.EnumSet;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** Progress listeners and per-call options on the stream and file forms and key generation. */
class ProgressApiTest {
    /** The demo keys are certified by nobody: Zulu trusted as given. */
    private static final EncryptOptions TO_ZULU = EncryptOptions.to(ZULU).alwaysTrust();
    private static final DecryptOptions DECRYPT = DecryptOptions.defaults();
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

    /** Records what it hears and checks as it goes that both totals only grow. */
    private static final class Recorder implements ProgressListener {
        final List<long[]> totals = new ArrayList<>();
        final List<String> reports = new ArrayList<>();
        final Thread thread = Thread.currentThread();
        boolean otherThread;

        @Override
        public void transferred(long bytesRead, long bytesWritten) {
            otherThread |= Thread.currentThread() != thread;
            if (!totals.isEmpty()) {
                long[] last = last();
                assertTrue(bytesRead >= last[0] && bytesWritten >= last[1],
                        "totals went back from " + last[0] + "/" + last[1] + " to " + bytesRead + "/" + bytesWritten);
            }
            totals.add(new long[] {bytesRead, bytesWritten});
        }

        @Override
        public void progress(String what, char type, long current, long total) {
            otherThread |= Thread.currentThread() != thread;
            reports.add(what + " " + type);
        }

        long[] last() {
            return totals.get(totals.size() - 1);
        }

        /** Asserts the final totals and that they came a chunk at a time, not all at the end. */
        void assertEnded(long read, long written) {
            assertFalse(otherThread, "heard on another thread than the operation's");
            assertArrayEquals(new long[] {read, written}, last(), "the last totals heard");
            assertTrue(totals.size() >= (read + written) / (256 << 10), "only " + totals.size() + " reports");
        }
    }

    @Test
    void streamAndFileFormsReportMonotoneTotalsThatEndAtThePayloadsSize(@TempDir Path dir) throws IOException {
        byte[] payload = Keyrings.random((3 << 20) + 17, 1);
        Recorder encrypting = new Recorder();
        ctx.setProgressListener(encrypting);
        try {
            ByteArrayOutputStream message = new ByteArrayOutputStream();
            ctx.encrypt(new ByteArrayInputStream(payload), message, TO_ZULU);
            encrypting.assertEnded(payload.length, message.size());

            Recorder decrypting = new Recorder();
            ctx.setProgressListener(decrypting);
            ByteArrayOutputStream plain = new ByteArrayOutputStream();
            ctx.decrypt(new ByteArrayInputStream(message.toByteArray()), plain, DECRYPT);
            decrypting.assertEnded(message.size(), payload.length);
            assertArrayEquals(payload, plain.toByteArray());

            // The file forms count on the descriptors.
            Path plainFile = Files.write(dir.resolve("plain"), payload);
            Path messageFile = dir.resolve("plain.gpg");
            Path back = dir.resolve("back");
            Recorder files = new Recorder();
            ctx.setProgressListener(files);
            ctx.encrypt(plainFile, messageFile, TO_ZULU);
            files.assertEnded(payload.length, Files.size(messageFile));
            files = new Recorder();
            ctx.setProgressListener(files);
            ctx.decrypt(messageFile, back, DECRYPT);
            files.assertEnded(Files.size(messageFile), payload.length);
            assertArrayEquals(payload, Files.readAllBytes(back));
            assertFalse(files.reports.isEmpty(), "gpg's own report on the data");
        } finally {
            ctx.setProgressListener(null);
        }
        // A listener of the options hears its call instead of the context's.
        Recorder own = new Recorder();
        ByteArrayOutputStream message = new ByteArrayOutputStream();
        ctx.encrypt(new ByteArrayInputStream(payload), message, TO_ZULU.progress(own));
        own.assertEnded(payload.length, message.size());
    }

    @Test
    void keyGenerationReportsGpgsProgressWithoutHoldingItsTexts() {
        // Each report's text is a new string; one that the native side kept a local reference to
        // would stay reachable until the operation's native method returns.
        List<String> reports = new ArrayList<>();
        List<WeakReference<String>> texts = new ArrayList<>();
        int[] survivors = new int[1];
        ProgressListener listener = ProgressListener.ofEngine((what, type, current, total) -> {
            reports.add(what + " " + type);
            if (texts.size() == 8) {
                System.gc();
                survivors[0] += (int) texts.stream().filter(t -> t.get() != null).count();
                texts.clear();
            }
            texts.add(new WeakReference<>(what));
        });
        try (TestHome fresh = TestHome.create(); GnuPGContext gen = Keyrings.on(fresh)) {
            gen.setProgressListener(listener);
            gen.keys().createKey("Progress <progress@example.org>", "rsa2048", null,
                    EnumSet.of(KeyUsage.SIGN), null);
            assertTrue(reports.stream().anyMatch(r -> r.startsWith("primegen ")), "heard " + reports);
            assertTrue(reports.size() > 8, "heard " + reports);
            assertEquals(0, survivors[0], "report texts stayed reachable during the operation");

            // The other generation paths report too.
            reports.clear();
            gen.keys().createKey(("<GnupgKeyParms format=\"internal\">\nKey-Type: RSA\nKey-Length: 2048\n"
                    + "Name-Real: Parms\n%no-protection\n</GnupgKeyParms>\n").toCharArray());
            assertTrue(reports.stream().anyMatch(r -> r.startsWith("primegen ")), "heard " + reports);
        }
    }

    /** Hands out at most a few bytes per read: one refill, and one report, for every few bytes. */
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
    void aHundredThousandReportsInOneOperation() throws IOException {
        // About 100 000 refills with a report each, all in the frame of one native call, every JNI
        // call of them checked by -Xcheck:jni. (The reports carry numbers only; HotSpot does not
        // warn about local references that pile up in such a frame, so the texts of gpg's reports
        // are checked for that by reachability instead.)
        byte[] payload = Keyrings.random(400_000, 2);
        long[] reports = new long[1];
        ByteArrayOutputStream message = new ByteArrayOutputStream();
        ctx.encrypt(new ShortReads(new ByteArrayInputStream(payload)), message,
                TO_ZULU.progress((read, written) -> reports[0]++));
        assertTrue(reports[0] > 50_000, "reports: " + reports[0]);
    }

    /** A listener that throws once the input passes a given total. */
    private static ProgressListener throwingAfter(long bytes, RuntimeException failure) {
        return (read, written) -> {
            if (read > bytes) {
                throw failure;
            }
        };
    }

    @Test
    void aThrowingListenerEndsTheOperationWithItsExceptionAndLeavesNothing(@TempDir Path dir) throws Exception {
        byte[] payload = Keyrings.random(4 << 20, 3);
        Path plainFile = Files.write(dir.resolve("plain"), payload);
        Path messageFile = dir.resolve("plain.gpg");
        RuntimeException failure = new IllegalStateException("listener gave up");
        EncryptOptions throwing = TO_ZULU.progress(throwingAfter(1 << 20, failure));
        assertSame(failure, assertThrows(IllegalStateException.class,
                () -> ctx.encrypt(new ByteArrayInputStream(payload), new ByteArrayOutputStream(), throwing)));
        assertNoEngineRemains();
        assertSame(failure, assertThrows(IllegalStateException.class, () -> ctx.encrypt(plainFile, messageFile, throwing)));
        assertNoEngineRemains();
        try (Stream<Path> left = Files.list(dir)) {
            assertEquals(List.of(plainFile), left.collect(Collectors.toList()), "no output file, partial or complete");
        }

        // One that throws on gpg's report ends a key generation the same way. A 4096-bit key takes
        // the engine long enough that its first report arrives well before the key would be stored.
        RuntimeException stop = new IllegalStateException("no keys today");
        try (TestHome fresh = TestHome.create(); GnuPGContext gen = Keyrings.on(fresh)) {
            gen.setProgressListener(ProgressListener.ofEngine((what, type, current, total) -> {
                throw stop;
            }));
            assertSame(stop, assertThrows(IllegalStateException.class, () -> gen.keys()
                    .createKey("Stopped <stopped@example.org>", "rsa4096", null, EnumSet.of(KeyUsage.SIGN), null)));
            assertTrue(gen.listKeys(KeyListing.matching("stopped@example.org")).isEmpty(), "a key was made");
        }
        // The context works on.
        ByteArrayOutputStream message = new ByteArrayOutputStream();
        ctx.encrypt(new ByteArrayInputStream(payload), message, TO_ZULU);
        assertArrayEquals(payload, ctx.decrypt(message.toByteArray(), DECRYPT).getData());
    }

    @Test
    void aCallbackThatUsesItsOwnContextIsToldWhichItIs() throws IOException {
        byte[] payload = Keyrings.random(1 << 20, 4);
        KeyListing nobody = KeyListing.matching("nobody");
        ProgressListener counting = (read, written) -> ctx.listKeys(nobody);
        ProgressListener reporting = ProgressListener.ofEngine((what, type, current, total) -> ctx.listKeys(nobody));
        InputStream reading = new FilterInputStream(new ByteArrayInputStream(payload)) {
            @Override
            public int read(byte[] b, int off, int len) throws IOException {
                ctx.listKeys(nobody);
                return super.read(b, off, len);
            }
        };
        Object[][] cases = {
            {"progress listener", counting, new ByteArrayInputStream(payload)},
            {"progress listener", reporting, new ByteArrayInputStream(payload)},
            {"a stream of that operation", null, reading},
        };
        for (Object[] c : cases) {
            IllegalStateException e = assertThrows(IllegalStateException.class,
                    () -> ctx.encrypt((InputStream) c[2], new ByteArrayOutputStream(),
                            TO_ZULU.progress((ProgressListener) c[1])));
            assertTrue(e.getMessage().contains(c[0] + " must not use its own context"), e.getMessage());
        }
    }

    @Test
    void theSettingsOfACallsOptionsApplyToThatCallOnly() throws Exception {
        byte[] payload = new byte[4 << 20]; // compresses well: the limit stops the decryption early
        byte[] message = ctx.encrypt(payload, TO_ZULU).getData();
        List<long[]> contextHeard = java.util.Collections.synchronizedList(new ArrayList<>());
        ctx.setProgressListener((read, written) -> contextHeard.add(new long[] {read, written}));
        try {
            Recorder own = new Recorder();
            DecryptOptions limited = DECRYPT.outputLimit(100_000).progress(own);
            OutputLimitException e = assertThrows(OutputLimitException.class,
                    () -> ctx.decrypt(new ByteArrayInputStream(message), new ByteArrayOutputStream(), limited));
            assertEquals(100_000, e.getLimit());
            assertFalse(own.totals.isEmpty(), "the call's listener heard nothing");
            assertTrue(contextHeard.isEmpty(), "the context's listener heard a call with a listener of its own");
            // Another thread's call meanwhile runs with the context's settings.
            byte[] other = CompletableFuture.supplyAsync(() -> {
                try {
                    ByteArrayOutputStream out = new ByteArrayOutputStream();
                    ctx.decrypt(new ByteArrayInputStream(message), out, DECRYPT);
                    return out.toByteArray();
                } catch (IOException ex) {
                    throw new RuntimeException(ex);
                }
            }).get(60, TimeUnit.SECONDS);
            assertArrayEquals(payload, other);
            assertArrayEquals(new long[] {message.length, payload.length}, contextHeard.get(contextHeard.size() - 1),
                    "the context's listener heard the other thread's call");

            // A listener of null silences the context's for the call, and keeps its limit.
            int heard = contextHeard.size();
            assertThrows(OutputLimitException.class, () -> ctx.decrypt(new ByteArrayInputStream(message),
                    new ByteArrayOutputStream(), DECRYPT.outputLimit(100_000).progress(null)));
            assertEquals(heard, contextHeard.size(), "a listener of null silences the context's");

            // Without settings of its own, a call has the context's listener and no limit.
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            ctx.decrypt(new ByteArrayInputStream(message), out, DECRYPT);
            assertArrayEquals(payload, out.toByteArray());
            assertTrue(contextHeard.size() > heard);
        } finally {
            ctx.setProgressListener(null);
        }
        assertThrows(IllegalArgumentException.class, () -> DECRYPT.outputLimit(-1));
        // The context's defaults come from the options it is made with.
        List<long[]> made = new ArrayList<>();
        try (GnuPGContext limitedContext = new GnuPGContext(ContextOptions.home(Path.of(home.path()))
                .passphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE)).outputLimit(100_000)
                .progress((read, written) -> made.add(new long[] {read, written})))) {
            assertThrows(OutputLimitException.class,
                    () -> limitedContext.decrypt(new ByteArrayInputStream(message), new ByteArrayOutputStream(), DECRYPT));
            assertFalse(made.isEmpty(), "the context's listener heard nothing");
            ByteArrayOutputStream all = new ByteArrayOutputStream();
            limitedContext.decrypt(new ByteArrayInputStream(message), all, DECRYPT.outputLimit(0));
            assertArrayEquals(payload, all.toByteArray(), "a limit of 0 for the call lifts the context's");
        }
    }

    /** Waits up to 20 s for the home's gpg engine processes to be gone. */
    private static void assertNoEngineRemains() throws InterruptedException {
        long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(20);
        while (ProcessHandle.allProcesses().anyMatch(ProgressApiTest::isEngine)) {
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
}
