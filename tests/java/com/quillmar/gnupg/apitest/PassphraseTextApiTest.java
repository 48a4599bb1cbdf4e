package com.quillmar.gnupg.apitest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.GnuPGKey;
import com.quillmar.gnupg.KeyHandles;
import com.quillmar.gnupg.KeyParameters;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.SignOptions;
import com.quillmar.gnupg.TestHome;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * Passphrases and names on their way to the engine: text beyond the Basic Multilingual Plane,
 * passphrases the engine would misread, passphrases as characters, and passphrase changes on
 * several threads. The agents cache nothing, so every signature asks for the passphrase.
 */
class PassphraseTextApiTest {
    private static final String SMILE = "\uD83D\uDE00";
    private static TestHome home;
    private static GnuPGContext ctx;

    @BeforeAll
    static void open() {
        home = TestHome.create(true);
        ctx = Keyrings.on(home);
    }

    @AfterAll
    static void close() {
        ctx.close();
        home.close();
    }

    /** What signing gives on the context with the provider: "ok" or the exception. */
    private static String signWith(GnuPGContext on, GnuPGKey key, PassphraseProvider provider) {
        on.setPassphraseProvider(provider);
        try {
            on.sign("text\n", SignOptions.clear().by(key));
            return "ok";
        } catch (GnuPGException e) {
            return "code " + e.getCode();
        } catch (IllegalArgumentException e) {
            return "refused";
        } finally {
            on.setPassphraseProvider(null);
        }
    }

    /** Runs gpg in the home with the passphrase given through a file, in UTF-8; its output. */
    private static String gpgWithPassphrase(String passphrase, String... arguments) {
        try {
            Path file = Files.createTempFile(Path.of(home.path()), "pass", ".txt");
            Files.writeString(file, passphrase + "\n", StandardCharsets.UTF_8);
            List<String> args = new ArrayList<>(List.of("--pinentry-mode", "loopback", "--passphrase-file", file.toString()));
            args.addAll(List.of(arguments));
            try {
                return home.gpgOutput(args.toArray(new String[0]));
            } finally {
                Files.delete(file);
            }
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    @Test
    void textBeyondTheBasicPlaneCrossesAsUtf8BothWays() throws IOException {
        String passphrase = "p" + SMILE + "ss";
        // A key made by gpg: its user ID reads back whole, a pattern with the emoji finds it, and
        // its passphrase is accepted through the library.
        gpgWithPassphrase(passphrase, "--quick-gen-key", "Smile " + SMILE + " <smile@example.org>", "ed25519",
                "sign", "never");
        GnuPGKey[] found = KeyHandles.list(ctx, SMILE);
        assertEquals(1, found.length, "keys matching the emoji");
        try (GnuPGKey key = found[0]) {
            assertEquals("Smile " + SMILE + " <smile@example.org>", key.getUserId());
            assertEquals("Smile " + SMILE, key.getName());
            assertEquals("ok", signWith(ctx, key, PassphraseProvider.of(passphrase)));
        }

        // A key made through the library: gpg lists its user ID and signs with its passphrase.
        String fpr = ctx.keys().createKey(KeyParameters.ed25519("Made " + SMILE, "made@example.org").passphrase(passphrase))
                .getFingerprint();
        assertTrue(home.gpgOutput("--with-colons", "--list-keys", fpr).contains(":Made " + SMILE + " <made@example.org>:"));
        Path text = Files.writeString(Path.of(home.path(), "text.txt"), "text\n");
        String signed = gpgWithPassphrase(passphrase, "-u", fpr, "-o", "-", "--clearsign", text.toString());
        assertTrue(signed.contains("BEGIN PGP SIGNATURE"), "gpg could not sign with the passphrase: " + signed);
    }

    @Test
    void passphrasesTheEngineWouldMisreadAreRefusedBeforeAnythingChanges() {
        String fpr = ctx.keys().createKey(KeyParameters.ed25519("Breaks", "breaks@example.org").passphrase("one"))
                .getFingerprint();
        try (GnuPGKey key = KeyHandles.get(ctx, fpr)) {
            for (String bad : List.of("new\nline", "x\n", "\n", "a\rb", "a\0b")) {
                String fp = key.getFingerprint();
                assertThrows(IllegalArgumentException.class,
                        () -> ctx.keys().changePassphrase(fp, "one".toCharArray(), bad.toCharArray()));
                assertThrows(IllegalArgumentException.class,
                        () -> ctx.keys().changePassphrase(fp, bad.toCharArray(), "two".toCharArray()));
                assertThrows(IllegalArgumentException.class,
                        () -> KeyParameters.ed25519("E", "e@example.org").passphrase(bad.toCharArray()));
                // A provider's answer is refused before the engine sees any of it.
                assertEquals("refused", signWith(ctx, key, PassphraseProvider.of(bad)));
                assertEquals("refused", signWith(ctx, key, PassphraseProvider.of(bad.toCharArray())));
            }
            assertEquals("ok", signWith(ctx, key, PassphraseProvider.of("one")), "the passphrase is still the old one");
            assertEquals("code " + GnuPGException.BAD_PASSPHRASE, signWith(ctx, key, PassphraseProvider.of("new")));
        }
        assertThrows(IllegalArgumentException.class, () -> ctx.keys().createKey("Key-Type: EDDSA\0\n".toCharArray()));
    }

    @Test
    void passphrasesAsCharactersGenerateChangeAndAnswer() {
        char[] first = "first chars".toCharArray();
        KeyParameters parameters = KeyParameters.ed25519("Chars", "chars@example.org").passphrase(first);
        java.util.Arrays.fill(first, '\0');  // the parameters keep their own copy
        String fpr = ctx.keys().createKey(parameters).getFingerprint();
        try (GnuPGKey key = KeyHandles.get(ctx, fpr)) {
            char[] provided = "first chars".toCharArray();
            PassphraseProvider provider = PassphraseProvider.of(provided);
            java.util.Arrays.fill(provided, '\0');
            assertEquals("ok", signWith(ctx, key, provider));
            assertEquals("ok", signWith(ctx, key, provider), "the provider's copy survives a request");

            char[] oldChars = "first chars".toCharArray();
            char[] newChars = ("second " + SMILE).toCharArray();
            ctx.keys().changePassphrase(key.getFingerprint(), oldChars, newChars);
            assertArrayEquals("first chars".toCharArray(), oldChars, "the caller's arrays are left alone");
            assertArrayEquals(("second " + SMILE).toCharArray(), newChars);
            assertEquals("ok", signWith(ctx, key, PassphraseProvider.of("second " + SMILE)));
            assertEquals("code " + GnuPGException.BAD_PASSPHRASE, signWith(ctx, key, provider));
        }
        assertThrows(UnsupportedOperationException.class,
                () -> PassphraseProvider.of("x".toCharArray()).getPassphrase(null, null));
    }

    @Test
    void concurrentPassphraseChangesAreEachApplied() throws Exception {
        final int changes = 3;
        ExecutorService pool = Executors.newFixedThreadPool(2);
        try {
            List<Future<List<String>>> runs = new ArrayList<>();
            for (int t = 0; t < 2; t++) {
                final int thread = t;
                runs.add(pool.submit(() -> {
                    List<String> lost = new ArrayList<>();
                    try (TestHome own = TestHome.create(true); GnuPGContext c = Keyrings.on(own)) {
                        String fpr = c.keys().createKey(KeyParameters.ed25519("Thread " + thread, "t" + thread + "@example.org")
                                .passphrase("p0")).getFingerprint();
                        try (GnuPGKey key = KeyHandles.get(c, fpr)) {
                            for (int i = 1; i <= changes; i++) {
                                c.keys().changePassphrase(key.getFingerprint(), ("p" + (i - 1)).toCharArray(),
                                        ("p" + i).toCharArray());
                                if (!signWith(c, key, PassphraseProvider.of("p" + i)).equals("ok")) {
                                    lost.add("thread " + thread + " change " + i);
                                }
                            }
                        }
                    }
                    return lost;
                }));
            }
            List<String> lost = new ArrayList<>();
            for (Future<List<String>> run : runs) {
                lost.addAll(run.get());
            }
            assertEquals(List.of(), lost, "changes that returned normally and were not applied");
        } finally {
            pool.shutdownNow();
        }
    }
}
