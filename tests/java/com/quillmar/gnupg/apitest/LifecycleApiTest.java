package com.quillmar.gnupg.apitest;

import static com.quillmar.gnupg.apitest.Keyrings.ALPHA;
import static com.quillmar.gnupg.apitest.Keyrings.ZULU;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.ContextOptions;
import com.quillmar.gnupg.DecryptOptions;
import com.quillmar.gnupg.EncryptOptions;
import com.quillmar.gnupg.EngineInfo;
import com.quillmar.gnupg.ExportOptions;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGData;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.GnuPGKey;
import com.quillmar.gnupg.KeyHandles;
import com.quillmar.gnupg.KeyListing;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.Protocol;
import com.quillmar.gnupg.SignOptions;
import com.quillmar.gnupg.TestHome;
import com.quillmar.gnupg.VerifyOptions;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** Settings, the engine report, try-with-resources lifecycles, use after close and threads. */
class LifecycleApiTest {
    private static TestHome home;

    @BeforeAll
    static void open() {
        home = Keyrings.demo(true);
    }

    @AfterAll
    static void close() {
        home.close();
    }

    /** The demo keys are certified by nobody: Zulu trusted as given. */
    private static final EncryptOptions TO_ZULU = EncryptOptions.to(ZULU).alwaysTrust();
    private static final DecryptOptions DECRYPT = DecryptOptions.defaults();

    @Test
    void theStringFormArmorsAndTheOthersAreBinaryUnlessAsked() {
        try (GnuPGContext ctx = Keyrings.on(home)) {
            assertTrue(ctx.encrypt("text", TO_ZULU).getText().startsWith("-----BEGIN PGP MESSAGE-----"),
                    "the String form armors");
            byte[] binary = ctx.encrypt(new byte[] {1, 2, 3}, TO_ZULU).getData();
            assertTrue((binary[0] & 0x80) != 0, "the byte[] form is binary by default");
            byte[] armored = ctx.encrypt(new byte[] {1, 2, 3}, TO_ZULU.armor()).getData();
            assertTrue(new String(armored, StandardCharsets.US_ASCII).startsWith("-----BEGIN PGP MESSAGE-----"),
                    "armor() armors the byte[] form");
            binary = ctx.encrypt(new byte[] {1, 2, 3}, TO_ZULU).getData();
            assertTrue((binary[0] & 0x80) != 0, "one call's armor stays with that call");
        }
    }

    @Test
    void engineReportNamesGpg() {
        try (GnuPGContext ctx = Keyrings.on(home)) {
            EngineInfo engine = ctx.getEngineInfo();
            assertEquals("/usr/bin/gpg", engine.getFileName());
            assertEquals(Protocol.OPENPGP, engine.getProtocol());
            String firstLine = home.gpgOutput("--version").split("\n")[0];
            assertTrue(firstLine.endsWith(" " + engine.getVersion()), firstLine + " vs " + engine.getVersion());
            assertNotNull(engine.getRequiredVersion());
        }
        GnuPGException e = assertThrows(GnuPGException.class,
                () -> new GnuPGContext(ContextOptions.home(Path.of(home.path())).protocol(Protocol.UNKNOWN)));
        assertTrue(e.getCode() != 0, e.getMessage());
    }

    @Test
    void aContextUsesTheHomeItWasMadeWithAndARefusedHomeMakesNone() {
        try (TestHome empty = TestHome.create(); GnuPGContext ctx = Keyrings.on(empty);
                GnuPGContext demo = Keyrings.on(home)) {
            assertEquals(0, ctx.listKeys(KeyListing.all()).size());
            assertEquals(26, demo.listKeys(KeyListing.all()).size());
        }
        // A home that cannot be used fails the constructor: no context falls back to ~/.gnupg.
        Path missing = Path.of(home.path(), "no-such-home");
        assertThrows(RuntimeException.class, () -> new GnuPGContext(missing).close());
        assertThrows(NullPointerException.class, () -> new GnuPGContext((Path) null));
    }

    @Test
    void aClosedContextRefusesEverything() {
        GnuPGContext ctx = Keyrings.on(home);
        ctx.close();
        ctx.close();
        List<Runnable> calls = List.of(
                ctx::getEngineInfo, () -> ctx.listKeys(KeyListing.all()), () -> ctx.getKey(ZULU),
                () -> ctx.encrypt("x", TO_ZULU), () -> ctx.encrypt(new byte[1], TO_ZULU),
                () -> ctx.encrypt("x", TO_ZULU.signBy(ALPHA)), () -> ctx.decrypt("x", DECRYPT),
                () -> ctx.decrypt(new byte[1], DECRYPT.verify()), () -> ctx.sign("x", SignOptions.clear()),
                () -> ctx.verify("x", VerifyOptions.any()), () -> ctx.importKeys("x"),
                () -> ctx.exportKeys(ExportOptions.of(ZULU)), ctx::keys, ctx::keyServer, ctx::engineConfiguration,
                () -> {
                    try {
                        ctx.decrypt(new ByteArrayInputStream(new byte[1]), new ByteArrayOutputStream(), DECRYPT);
                    } catch (java.io.IOException e) {
                        throw new AssertionError(e);
                    }
                });
        for (int i = 0; i < calls.size(); i++) {
            assertThrows(IllegalStateException.class, calls.get(i)::run, "call " + i);
        }
    }

    @Test
    void aClosedBufferRefusesToBeRead() {
        GnuPGData data = GnuPGData.of("abc");
        assertEquals("abc", data.toUtf8String());
        data.close();
        data.close();
        assertTrue(data.isClosed());
        assertThrows(IllegalStateException.class, data::toByteArray);
        assertThrows(IllegalStateException.class, () -> data.writeTo(new ByteArrayOutputStream()));
    }

    private static long residentMegabytes() throws java.io.IOException {
        for (String line : java.nio.file.Files.readAllLines(java.nio.file.Paths.get("/proc/self/status"))) {
            if (line.startsWith("VmRSS:")) {
                return Long.parseLong(line.replaceAll("[^0-9]", "")) / 1024;
            }
        }
        throw new AssertionError("no VmRSS");
    }

    @Test
    void forgottenBuffersAreFreedOnceUnreachable() throws Exception {
        // Each buffer holds a native 5 MB copy: 200 of them that nobody frees would add 1000 MB.
        byte[] payload = new byte[5 << 20];
        long before = residentMegabytes();
        for (int i = 0; i < 200; i++) {
            GnuPGData.of(payload);
            if (i % 10 == 9) {
                System.gc();
                Thread.sleep(20);
            }
        }
        long grown = residentMegabytes() - before;
        // Some growth stays (allocator caches; AddressSanitizer's quarantine keeps up to 256 MB).
        assertTrue(grown < 500, "resident memory grew by " + grown + " MB");
    }

    @Test
    void closingAKeyOrBufferDuringAnOperationWaitsForItsEnd() {
        try (GnuPGContext ctx = Keyrings.on(home); GnuPGData message = GnuPGData.create()) {
            GnuPGKey zulu = KeyHandles.get(ctx, ZULU);
            GnuPGData plain = GnuPGData.of("while in use\n");
            // The provider runs in the middle of the operation: closing there must not free
            // what the operation still uses.
            ctx.setPassphraseProvider((hint, info) -> {
                zulu.close();
                plain.close();
                return Keyrings.PASSPHRASE;
            });
            ctx.encrypt(plain, message, EncryptOptions.to(zulu).alwaysTrust().signBy(ALPHA).armor());
            assertTrue(zulu.isClosed() && plain.isClosed());
            assertThrows(IllegalStateException.class, zulu::getName);
            ctx.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
            assertEquals("while in use\n", ctx.decrypt(message.toUtf8String(), DECRYPT.verify()).getText());
        }
    }

    @Test
    void threadsShareAContextOneCallAtATimeOrUseTheirOwn() throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(4);
        try (GnuPGContext shared = Keyrings.on(home)) {
            shared.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
            // The agent rewrites a freshly imported secret key on its first unlock, and unlocks
            // racing with that rewrite fail: unlock it once before the threads start.
            assertEquals("first unlock", shared.decrypt(shared.encrypt("first unlock", TO_ZULU).getText(), DECRYPT)
                    .getText());
            List<Future<Boolean>> results = new ArrayList<>();
            for (int t = 0; t < 8; t++) {
                String text = "thread " + t + "\n";
                byte[] bulk = new byte[(300 << 10) + t];
                new java.util.Random(t).nextBytes(bulk);
                boolean own = t % 2 == 0;
                results.add(pool.submit(() -> {
                    for (int i = 0; i < 3; i++) {
                        if (own) {
                            try (GnuPGContext ctx = Keyrings.on(home)) {
                                ctx.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
                                if (!text.equals(ctx.decrypt(ctx.encrypt(text, TO_ZULU).getText(), DECRYPT).getText())
                                        || !streamsRoundTrip(ctx, bulk)) {
                                    return false;
                                }
                            }
                        } else {
                            byte[] bytes = text.getBytes(StandardCharsets.UTF_8);
                            byte[] message = shared.encrypt(bytes, TO_ZULU).getData();
                            if (!java.util.Arrays.equals(bytes, shared.decrypt(message, DECRYPT).getData())
                                    || !streamsRoundTrip(shared, bulk)) {
                                return false;
                            }
                        }
                    }
                    return true;
                }));
            }
            for (Future<Boolean> result : results) {
                assertTrue(result.get(240, TimeUnit.SECONDS));
            }
        } finally {
            pool.shutdownNow();
        }
    }

    /** Encrypts and decrypts payload through the stream forms. */
    private static boolean streamsRoundTrip(GnuPGContext ctx, byte[] payload) throws java.io.IOException {
        ByteArrayOutputStream message = new ByteArrayOutputStream();
        ctx.encrypt(new ByteArrayInputStream(payload), message, TO_ZULU);
        ByteArrayOutputStream plain = new ByteArrayOutputStream();
        ctx.decrypt(new ByteArrayInputStream(message.toByteArray()), plain, DECRYPT);
        return java.util.Arrays.equals(payload, plain.toByteArray());
    }

}
