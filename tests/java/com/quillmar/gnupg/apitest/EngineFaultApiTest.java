package com.quillmar.gnupg.apitest;

import static com.quillmar.gnupg.apitest.Keyrings.ZULU;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import com.quillmar.gnupg.ContextOptions;
import com.quillmar.gnupg.DecryptOptions;
import com.quillmar.gnupg.EncryptOptions;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.ImportFailedException;
import com.quillmar.gnupg.ImportResult;
import com.quillmar.gnupg.KeyListing;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.SignOptions;
import com.quillmar.gnupg.TestHome;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.time.Duration;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Optional;
import java.util.Random;
import java.util.concurrent.Callable;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import java.util.function.Function;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * Engines that die, stop or are not gpg at all, and homes that cannot work: every call returns,
 * with an exception that says why.
 */
class EngineFaultApiTest {
    /** Large enough that the pipe into gpg is full when the engine goes. */
    private static final byte[] PAYLOAD = new byte[16 << 20];
    private static TestHome home;
    /** The demo keys are certified by nobody: Zulu trusted as given. */
    private static final EncryptOptions TO_ZULU = EncryptOptions.to(ZULU).alwaysTrust();
    private static final DecryptOptions DECRYPT = DecryptOptions.defaults();
    private static final ExecutorService pool = Executors.newCachedThreadPool(r -> {
        Thread t = new Thread(r, "engine-fault-operation");
        t.setDaemon(true); // an operation that never returns must not keep the JVM alive
        return t;
    });

    @BeforeAll
    static void open() {
        new Random(18).nextBytes(PAYLOAD);
        home = Keyrings.demo(false);
    }

    @AfterAll
    static void close() {
        pool.shutdownNow();
        home.close();
    }

    @Test
    void aKilledEngineEndsTheOperationWithAnException() throws Exception {
        try (GnuPGContext ctx = Keyrings.on(home)) {
            ctx.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
            byte[] message = ctx.encrypt(PAYLOAD, TO_ZULU).getData();
            // Each input holds back until its engine is gone, so that the operation cannot end on
            // its own however long finding the engine takes.
            Map<String, Function<GatedInput, Callable<?>>> operations = new LinkedHashMap<>();
            operations.put("encrypt", in -> () -> {
                ctx.encrypt(in, new ByteArrayOutputStream(), TO_ZULU);
                return null;
            });
            operations.put("decrypt", in -> () -> {
                ctx.decrypt(in, new ByteArrayOutputStream(), DECRYPT);
                return null;
            });
            operations.put("sign", in -> () -> {
                ctx.sign(in, new ByteArrayOutputStream(), SignOptions.normal());
                return null;
            });
            for (Map.Entry<String, Function<GatedInput, Callable<?>>> op : operations.entrySet()) {
                GatedInput input = new GatedInput(op.getKey().equals("decrypt") ? message : PAYLOAD);
                Future<?> running = pool.submit(op.getValue().apply(input));
                ProcessHandle gpg = engineOf(home);
                gpg.destroyForcibly();
                gpg.onExit().get(30, TimeUnit.SECONDS);
                input.open();
                GnuPGException e = failure(running);
                String where = op.getKey() + ": " + e.getMessage() + " / " + e.getEngineReason();
                assertNotNull(e.getEngineReason(), where);
                assertTrue(e.getEngineReason().contains("ended before it finished"), where);
                assertEquals(GnuPGException.UNFINISHED, e.getCode(), where);
                // The context is free again and works.
                assertTrue(ctx.encrypt("after", TO_ZULU).getText().startsWith("-----BEGIN PGP MESSAGE-----"), where);
            }
        }
    }

    @Test
    void aStoppedEngineIsCancelledFromAnotherThreadOrByTheTimeLimit() throws Exception {
        try (GnuPGContext ctx = Keyrings.on(home)) {
            assertFalse(ctx.cancel(), "nothing runs yet");

            // The input holds back until the engine is stopped, so that the operation cannot end
            // on its own however long finding the engine takes.
            GatedInput input = new GatedInput();
            Future<?> cancelled = pool.submit(() -> {
                ctx.encrypt(input, new ByteArrayOutputStream(), TO_ZULU);
                return null;
            });
            ProcessHandle first = engineOf(home);
            signal("STOP", first);
            try {
                assertTrue(ctx.cancel(), "the operation is running");
                input.open();
                GnuPGException e = failure(cancelled);
                assertEquals(GnuPGException.CANCELED, e.getCode(), e.getMessage());
            } finally {
                first.destroyForcibly();
            }

            // A limit long enough to find and stop the engine while the input still holds back
            // (at the limit, an engine whose operation waits on that input is cut off instead); the
            // limit is the call's own.
            GatedInput timedInput = new GatedInput();
            Future<?> timed = pool.submit(() -> {
                ctx.encrypt(timedInput, new ByteArrayOutputStream(), TO_ZULU.timeLimit(Duration.ofSeconds(10)));
                return null;
            });
            ProcessHandle second = engineOf(home);
            signal("STOP", second);
            try {
                timedInput.open();
                GnuPGException e = failure(timed);
                assertEquals(GnuPGException.TIMEOUT, e.getCode(), e.getMessage());
            } finally {
                second.destroyForcibly();
            }
            assertTrue(ctx.encrypt("after", TO_ZULU).getText().startsWith("-----BEGIN PGP MESSAGE-----"));
        }
        // close() did not block: the try block ended.
    }

    /** The payload, given only once the test opens the gate: until then the first read waits. */
    private static final class GatedInput extends InputStream {
        final Gate gate = new Gate();
        private final InputStream payload;

        GatedInput() {
            this(PAYLOAD);
        }

        GatedInput(byte[] bytes) {
            payload = new ByteArrayInputStream(bytes);
        }

        void open() {
            gate.open();
        }

        @Override
        public int read() throws IOException {
            byte[] one = new byte[1];
            return read(one, 0, 1) < 0 ? -1 : one[0] & 0xff;
        }

        @Override
        public int read(byte[] b, int off, int len) throws IOException {
            gate.pass();
            return payload.read(b, off, len);
        }
    }

    /** A closed gate: the caller's code that reaches it says so and waits until the test opens it. */
    private static final class Gate {
        final CountDownLatch reached = new CountDownLatch(1);
        private final CountDownLatch opened = new CountDownLatch(1);

        void pass() throws IOException {
            reached.countDown();
            try {
                if (!opened.await(60, TimeUnit.SECONDS)) {
                    throw new IOException("the test never opened the gate");
                }
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                throw new IOException(e);
            }
        }

        void open() {
            opened.countDown();
        }
    }

    @Test
    void theEngineEndsAtOnceWhileTheCallersCodeStillBlocks() throws Exception {
        // Cancelled or out of time while a stream or the passphrase provider blocks: the engine
        // goes at once, and the call returns with the reason when the caller's code does.
        try (TestHome fresh = Keyrings.demo(true); GnuPGContext ctx = Keyrings.on(fresh)) {
            String message = ctx.encrypt("for the provider", TO_ZULU).getText();
            for (String where : List.of("stream", "provider")) {
                for (boolean byLimit : new boolean[] {false, true}) {
                    String what = where + (byLimit ? ", time limit" : ", cancel");
                    Duration limit = byLimit ? Duration.ofMillis(300) : null;
                    Gate gate;
                    Callable<?> operation;
                    if (where.equals("stream")) {
                        GatedInput input = new GatedInput();
                        gate = input.gate;
                        operation = () -> {
                            ctx.encrypt(input, new ByteArrayOutputStream(), TO_ZULU.timeLimit(limit));
                            return null;
                        };
                    } else {
                        Gate provider = new Gate();
                        gate = provider;
                        ctx.setPassphraseProvider((hint, info) -> {
                            try {
                                provider.pass();
                            } catch (IOException e) {
                                throw new UncheckedIOException(e);
                            }
                            return Keyrings.PASSPHRASE;
                        });
                        operation = () -> ctx.decrypt(message, DECRYPT.timeLimit(limit));
                    }
                    Future<?> running = pool.submit(operation);
                    try {
                        assertTrue(gate.reached.await(30, TimeUnit.SECONDS), what + ": the caller's code was not called");
                        if (!byLimit) {
                            assertTrue(ctx.cancel(), what + ": the operation is running");
                        }
                        awaitNoEngine(fresh, what + ": the engine still runs while the caller's code blocks");
                    } finally {
                        gate.open();
                    }
                    GnuPGException e = failure(running);
                    assertEquals(byLimit ? GnuPGException.TIMEOUT : GnuPGException.CANCELED, e.getCode(),
                            what + ": " + e.getMessage());
                }
            }
            ctx.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
            assertEquals("for the provider", ctx.decrypt(message, DECRYPT).getText());
        }
    }

    /** Waits up to 30 seconds for the home's engine to be gone; fails with the message if it stays. */
    private static void awaitNoEngine(TestHome in, String message) throws InterruptedException {
        long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(30);
        while (ProcessHandle.allProcesses().anyMatch(p -> isEngine(p, in))) {
            assertTrue(System.nanoTime() < end, message);
            Thread.sleep(10);
        }
    }

    @Test
    void aRefusalOfTheEngineIsNotBlamedOnAnEarlyEnd() {
        try (GnuPGContext ctx = Keyrings.on(home)) {
            String message = ctx.encrypt("secret", TO_ZULU).getText();
            ctx.setPassphraseProvider((hint, info) -> "wrong");
            GnuPGException e = assertThrows(GnuPGException.class, () -> ctx.decrypt(message, DECRYPT));
            assertEquals(GnuPGException.BAD_PASSPHRASE, e.getCode(), e.getMessage());
            assertFalse(String.valueOf(e.getEngineReason()).contains("ended before"), e.getEngineReason());
        }
    }

    @Test
    void enginesThatAreNotGpgAndUnusableHomesAreRefusedNamingTheCause() throws IOException {
        Path dir = Files.createTempDirectory(Paths.get("/tmp"), "gbf.");
        Path file = Files.writeString(dir.resolve("file"), "not a directory");
        // A home whose agent socket name cannot fit into a socket address (108 bytes).
        Path deep = Files.createDirectories(dir.resolve("d".repeat(100)));
        try {
            // The engine and home are settings of the context's construction: a refused one fails the
            // constructor, so that no context exists that could fall back to the default home.
            Path good = Path.of(home.path());
            Object[][] engines = {
                {"/bin/false", GnuPGException.INV_ENGINE, "printed nothing or failed"},
                {"/bin/cat", GnuPGException.INV_ENGINE, "is not gpg"},
                {dir.toString(), GnuPGException.INV_ENGINE, "not an executable file"},
                {dir.resolve("missing").toString(), null, "No such file"},
            };
            for (Object[] c : engines) {
                GnuPGException e = assertThrows(GnuPGException.class,
                        () -> new GnuPGContext(ContextOptions.home(good).engine(Path.of((String) c[0]))), (String) c[0]);
                if (c[1] != null) {
                    assertEquals(c[1], e.getCode(), c[0] + ": " + e.getMessage());
                }
                assertTrue(e.getEngineReason().contains((String) c[2]), e.getEngineReason());
                assertTrue(e.getMessage().contains(e.getEngineReason()), e.getMessage());
            }
            Object[][] homes = {
                {dir.resolve("missing").toString(), "No such file"},
                {file.toString(), "is not a directory"},
                {deep.toString(), "more than a socket address holds"},
            };
            for (Object[] c : homes) {
                GnuPGException e = assertThrows(GnuPGException.class, () -> new GnuPGContext(Path.of((String) c[0])),
                        (String) c[0]);
                assertTrue(e.getEngineReason().contains((String) c[1]), e.getEngineReason());
            }
            // The refusals left nothing behind: a context on a usable home finds the default engine.
            try (GnuPGContext ctx = new GnuPGContext(good)) {
                String version = ctx.getEngineInfo().getVersion();
                assertTrue(version.matches("\\d+\\.\\d+\\.\\d+.*"), version);
                assertEquals(26, ctx.listKeys(KeyListing.all()).size());
            }
        } finally {
            Files.delete(deep);
            Files.delete(file);
            Files.delete(dir);
        }
    }

    /** A check run on a context. */
    @FunctionalInterface
    interface ContextCheck {
        void run(GnuPGContext ctx) throws Exception;
    }

    /**
     * Runs the check on a context whose home is a fresh tmpfs holding one key, filled then but for
     * about `room` bytes.
     */
    private static void onFullHome(long room, ContextCheck check) throws Exception {
        try (SmallDisk disk = new SmallDisk()) {
            Path mount = disk.path;
            try {
                int imported = new ProcessBuilder("gpg", "--homedir", mount.toString(), "--batch", "--import",
                        TestHome.fixture("gpgme/pubkey-1.asc").toString()).redirectErrorStream(true)
                        .redirectOutput(ProcessBuilder.Redirect.DISCARD).start().waitFor();
                assertEquals(0, imported, "gpg --import into the fresh tmpfs home");
                disk.fillLeaving("filler", room);
                try (GnuPGContext ctx = new GnuPGContext(mount)) {
                    check.run(ctx);
                }
            } finally {
                new ProcessBuilder("gpgconf", "--homedir", mount.toString(), "--kill", "all").start().waitFor();
            }
        }
    }

    @Test
    void anImportIntoAFullHomeSaysWhy() throws Exception {
        onFullHome(0, ctx -> {
            GnuPGException e = assertThrows(GnuPGException.class,
                    () -> ctx.importKeys(TestHome.fixtureBytes("gpgme/pubdemo.asc")));
            assertNotNull(e.getEngineReason(), e.getMessage());
            assertTrue(e.getEngineReason().contains("No space left on device"), e.getEngineReason());
        });
    }

    @Test
    void anImportThatFillsTheDiskPartWayRaisesWithTheKeysItTook() throws Exception {
        // Room for a few of the 26 demo keys, not for all.
        onFullHome(12 << 10, ctx -> {
            ImportFailedException e = assertThrows(ImportFailedException.class,
                    () -> ctx.importKeys(TestHome.fixtureBytes("gpgme/pubdemo.asc")));
            assertEquals(GnuPGException.UNFINISHED, e.getCode(), e.getMessage());
            assertNotNull(e.getEngineReason(), e.getMessage());
            assertTrue(e.getEngineReason().contains("No space left on device"), e.getEngineReason());
            // The message is the failure's description and reason, once.
            assertEquals(e.getDescription() + ": " + e.getEngineReason(), e.getMessage());
            ImportResult soFar = e.getResult();
            assertTrue(soFar.getImported() > 0 && soFar.getImported() < 26, "imported " + soFar.getImported() + " of 26");
            // The result so far is what the keyring holds: the first key and those it names.
            assertEquals(1 + soFar.getImported(), ctx.listKeys(KeyListing.all()).size());
        });
    }

    /** The gpg process that an operation started in the home, waited for up to 30 seconds. */
    static ProcessHandle engineOf(TestHome home) throws InterruptedException {
        long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(30);
        while (System.nanoTime() < end) {
            Optional<ProcessHandle> gpg = ProcessHandle.allProcesses().filter(p -> isEngine(p, home)).findFirst();
            if (gpg.isPresent()) {
                return gpg.get();
            }
            Thread.sleep(2);
        }
        throw new AssertionError("no gpg process appeared for " + home.path());
    }

    private static boolean isEngine(ProcessHandle p, TestHome home) {
        ProcessHandle.Info info = p.info();
        return info.command().map(c -> c.endsWith("/gpg")).orElse(false)
                && info.arguments().map(a -> String.join(" ", a).contains(home.path())).orElse(false)
                && info.arguments().map(a -> String.join(" ", a).contains("--status-fd")).orElse(false);
    }

    static void signal(String name, ProcessHandle p) throws IOException, InterruptedException {
        int status = new ProcessBuilder("kill", "-" + name, Long.toString(p.pid())).start().waitFor();
        assertEquals(0, status, "kill -" + name);
    }

    /** The GnuPGException the operation ended with; fails when it did not end within 60 seconds. */
    static GnuPGException failure(Future<?> operation) throws InterruptedException {
        try {
            operation.get(60, TimeUnit.SECONDS);
        } catch (ExecutionException e) {
            if (e.getCause() instanceof GnuPGException) {
                return (GnuPGException) e.getCause();
            }
            throw new AssertionError("unexpected failure", e.getCause());
        } catch (TimeoutException e) {
            fail("the operation did not return within 60 seconds after its engine went");
        }
        throw new AssertionError("the operation returned normally");
    }
}
