package com.quillmar.gnupg.apitest;

import static com.quillmar.gnupg.apitest.Keyrings.ALPHA;
import static com.quillmar.gnupg.apitest.Keyrings.ZULU;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.EngineInfo;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGData;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.GnuPGKey;
import com.quillmar.gnupg.KeyParameters;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.Protocol;
import com.quillmar.gnupg.TestHome;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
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

    @Test
    void settingsStartOnAndTheFormsKeepThem() {
        try (GnuPGContext ctx = Keyrings.on(home); GnuPGKey zulu = ctx.getKey(ZULU)) {
            assertTrue(ctx.isArmor());
            assertTrue(ctx.isTextMode());
            ctx.setArmor(false);
            assertFalse(ctx.isArmor());
            assertTrue(ctx.encrypt("text", zulu).startsWith("-----BEGIN PGP MESSAGE-----"),
                    "the String form armors whatever the setting");
            byte[] binary = ctx.encrypt(new byte[] {1, 2, 3}, zulu);
            assertTrue((binary[0] & 0x80) != 0, "the byte[] form follows the armor setting");
            assertFalse(ctx.isArmor(), "the String form restores armor off");
            assertTrue(ctx.isTextMode(), "the byte[] form restores text mode on");
            ctx.setTextMode(false);
            assertFalse(ctx.isTextMode());
        }
    }

    @Test
    void engineReportNamesGpg() {
        try (GnuPGContext ctx = new GnuPGContext()) {
            EngineInfo engine = ctx.getEngineInfo();
            assertEquals("/usr/bin/gpg", engine.getFileName());
            assertEquals(Protocol.OPENPGP, engine.getProtocol());
            String firstLine = home.gpgOutput("--version").split("\n")[0];
            assertTrue(firstLine.endsWith(" " + engine.getVersion()), firstLine + " vs " + engine.getVersion());
            assertNotNull(engine.getRequiredVersion());
            GnuPGException e = assertThrows(GnuPGException.class,
                    () -> ctx.setEngineInfo(Protocol.UNKNOWN, null, home.path()));
            assertTrue(e.getCode() != 0, e.getMessage());
        }
    }

    @Test
    void homeDirectoryChoosesTheKeyring() {
        try (TestHome empty = TestHome.create(); GnuPGContext ctx = Keyrings.on(empty)) {
            assertEquals(0, ctx.listKeys().length);
            ctx.setHomeDirectory(home.path());
            assertEquals(26, ctx.listKeys().length);
        }
    }

    @Test
    void aClosedContextRefusesEverything() {
        GnuPGContext ctx = Keyrings.on(home);
        GnuPGKey zulu = ctx.getKey(ZULU);
        ctx.close();
        ctx.close();
        assertTrue(ctx.isClosed());
        List<Runnable> calls = List.of(
                () -> ctx.setArmor(true), ctx::isArmor, () -> ctx.setTextMode(true), ctx::isTextMode,
                () -> ctx.setHomeDirectory(home.path()), ctx::getEngineInfo, () -> ctx.addSigner(zulu),
                ctx::clearSigners, ctx::listKeys, () -> ctx.getKey(ZULU),
                () -> ctx.encrypt("x", zulu), () -> ctx.encrypt(new byte[1], zulu), () -> ctx.encryptAndSign("x", zulu),
                () -> ctx.decrypt("x"), () -> ctx.decryptAndVerify(new byte[1]), () -> ctx.sign("x"),
                () -> ctx.verify("x"), () -> ctx.importKeys("x"), () -> ctx.exportKeys(ZULU),
                () -> ctx.deleteKey(zulu), () -> ctx.changePassphrase(zulu, "a", "b"),
                () -> ctx.generateKey(KeyParameters.ed25519("X", null).withoutPassphrase()),
                () -> {
                    try {
                        ctx.decrypt(new ByteArrayInputStream(new byte[1]), new ByteArrayOutputStream());
                    } catch (java.io.IOException e) {
                        throw new AssertionError(e);
                    }
                });
        for (int i = 0; i < calls.size(); i++) {
            assertThrows(IllegalStateException.class, calls.get(i)::run, "call " + i);
        }
        assertEquals(ZULU, zulu.getFingerprint(), "keys do not depend on their context");
        zulu.close();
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
            GnuPGKey zulu = ctx.getKey(ZULU);
            GnuPGData plain = GnuPGData.of("while in use\n");
            ctx.addSigner(ctx.getKey(ALPHA));
            // The provider runs in the middle of the operation: closing there must not free
            // what the operation still uses.
            ctx.setPassphraseProvider((hint, info) -> {
                zulu.close();
                plain.close();
                return Keyrings.PASSPHRASE;
            });
            ctx.encryptAndSign(plain, message, zulu);
            assertTrue(zulu.isClosed() && plain.isClosed());
            assertThrows(IllegalStateException.class, zulu::getName);
            ctx.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
            assertEquals("while in use\n", ctx.decryptAndVerify(message.toUtf8String()));
        }
    }

    @Test
    void threadsShareAContextOneCallAtATimeOrUseTheirOwn() throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(4);
        try (GnuPGContext shared = Keyrings.on(home)) {
            shared.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
            // The agent rewrites a freshly imported secret key on its first unlock, and unlocks
            // racing with that rewrite fail: unlock it once before the threads start.
            try (GnuPGKey zulu = shared.getKey(ZULU)) {
                assertEquals("first unlock", shared.decrypt(shared.encrypt("first unlock", zulu)));
            }
            List<Future<Boolean>> results = new ArrayList<>();
            for (int t = 0; t < 8; t++) {
                String text = "thread " + t + "\n";
                byte[] bulk = new byte[(300 << 10) + t];
                new java.util.Random(t).nextBytes(bulk);
                boolean own = t % 2 == 0;
                results.add(pool.submit(() -> {
                    for (int i = 0; i < 3; i++) {
                        if (own) {
                            try (GnuPGContext ctx = Keyrings.on(home); GnuPGKey zulu = ctx.getKey(ZULU)) {
                                ctx.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
                                if (!text.equals(ctx.decrypt(ctx.encrypt(text, zulu)))
                                        || !streamsRoundTrip(ctx, zulu, bulk)) {
                                    return false;
                                }
                            }
                        } else {
                            try (GnuPGKey zulu = shared.getKey(ZULU)) {
                                byte[] bytes = text.getBytes(StandardCharsets.UTF_8);
                                if (!java.util.Arrays.equals(bytes, shared.decrypt(shared.encrypt(bytes, zulu)))
                                        || !streamsRoundTrip(shared, zulu, bulk)) {
                                    return false;
                                }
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
    private static boolean streamsRoundTrip(GnuPGContext ctx, GnuPGKey key, byte[] payload) throws java.io.IOException {
        ByteArrayOutputStream message = new ByteArrayOutputStream();
        ctx.encrypt(new ByteArrayInputStream(payload), message, key);
        ByteArrayOutputStream plain = new ByteArrayOutputStream();
        ctx.decrypt(new ByteArrayInputStream(message.toByteArray()), plain);
        return java.util.Arrays.equals(payload, plain.toByteArray());
    }

}
