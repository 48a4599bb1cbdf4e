package com.quillmar.gnupg.apitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.GnuPGGenkeyResult;
import com.quillmar.gnupg.GnuPGKey;
import com.quillmar.gnupg.KeyHandles;
import com.quillmar.gnupg.KeyParameters;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.TestHome;
import java.nio.file.Path;
import java.time.Instant;
import java.time.LocalDate;
import java.time.ZoneOffset;
import java.util.List;
import java.util.function.Supplier;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** Key generation and passphrase change, on an agent that caches nothing. */
class GenerationApiTest {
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

    /** What signing gives with the given passphrase provider: "ok" or the error code. */
    private static String signWith(GnuPGKey key, PassphraseProvider provider) {
        return Keyrings.signWith(ctx, key.getFingerprint(), provider);
    }

    private static final String BAD_PASSPHRASE = "code " + GnuPGException.BAD_PASSPHRASE;
    private static final String CANCELED = "code " + GnuPGException.CANCELED;

    /** The expiry of the primary key in gpg's colon listing, in seconds since 1970. */
    private static long expiryOf(String fingerprint) {
        for (String line : home.gpgOutput("--with-colons", "--list-keys", fingerprint).split("\n")) {
            String[] f = line.split(":", -1);
            if (f[0].equals("pub")) {
                return f[6].isEmpty() ? 0 : Long.parseLong(f[6]);
            }
        }
        throw new AssertionError("no key " + fingerprint);
    }

    @Test
    void builderKeysCarryTheirUserIdExpiryAndPassphrase() {
        GnuPGGenkeyResult result = ctx.keys().createKey(KeyParameters.ed25519("Gen Test", "gen@example.org")
                .comment("ed").expiresAfterDays(10).passphrase("first pass"));
        assertTrue(result.hasPrimaryKey() && result.hasSubkey(), result.toString());
        assertTrue(result.getFingerprint().matches("[0-9A-F]{40}"), result.getFingerprint());
        long days = (expiryOf(result.getFingerprint()) - Instant.now().getEpochSecond()) / 86400;
        assertTrue(days == 9 || days == 10, "expires in " + days + " days");
        try (GnuPGKey key = KeyHandles.get(ctx, result.getFingerprint())) {
            assertEquals("Gen Test (ed) <gen@example.org>", key.getUserId());
            assertEquals("ok", signWith(key, PassphraseProvider.of("first pass")));
            assertEquals(BAD_PASSPHRASE, signWith(key, PassphraseProvider.of("wrong")));
        }

        LocalDate day = LocalDate.now(ZoneOffset.UTC).plusYears(2);
        GnuPGGenkeyResult rsa = ctx.keys().createKey(
                KeyParameters.rsa(2048, null, "rsa@example.org").expiresOn(day).withoutPassphrase());
        assertTrue(rsa.hasPrimaryKey() && rsa.hasSubkey());
        assertEquals(day, Instant.ofEpochSecond(expiryOf(rsa.getFingerprint())).atZone(ZoneOffset.UTC).toLocalDate());
        try (GnuPGKey key = KeyHandles.get(ctx, rsa.getFingerprint())) {
            assertEquals("rsa@example.org", key.getEmail());
            assertEquals("ok", signWith(key, null), "a key without passphrase signs without a provider");
        }
    }

    @Test
    void parameterTextGeneratesWhatItSays() {
        GnuPGGenkeyResult result = ctx.keys().createKey(("<GnupgKeyParms format=\"internal\">\n"
                + "Key-Type: EDDSA\nKey-Curve: ed25519\nName-Real: Primary Only\n%no-protection\n</GnupgKeyParms>\n")
                .toCharArray());
        assertTrue(result.hasPrimaryKey());
        assertFalse(result.hasSubkey());
        assertEquals(List.of(result.getFingerprint()), Keyrings.fingerprints(home, "Primary Only"));
        GnuPGException e = assertThrows(GnuPGException.class, () -> ctx.keys().createKey("Key-Type: nonsense\n".toCharArray()));
        assertTrue(e.getCode() != 0, e.getMessage());
    }

    @Test
    void builderRefusesWhatTheParameterFormatCannotCarry() {
        List<Supplier<KeyParameters>> bad = List.of(
                () -> KeyParameters.ed25519(null, null),
                () -> KeyParameters.ed25519("Eve\nPassphrase: injected", "eve@example.org"),
                () -> KeyParameters.ed25519("Eve", "eve@example.org\r"),
                () -> KeyParameters.ed25519("Eve", "eve@example.org").comment("a\nb"),
                () -> KeyParameters.ed25519("Eve", "eve@example.org").passphrase(""),
                () -> KeyParameters.ed25519("Eve", "eve@example.org").passphrase(" padded "),
                () -> KeyParameters.ed25519("Eve", "eve@example.org").passphrase("two\nlines"),
                () -> KeyParameters.ed25519("Eve", "eve@example.org").expiresAfterDays(0),
                () -> KeyParameters.rsa(512, "Eve", null));
        for (int i = 0; i < bad.size(); i++) {
            assertThrows(IllegalArgumentException.class, bad.get(i)::get, "case " + i);
        }
        KeyParameters unchosen = KeyParameters.ed25519("Eve", "eve@example.org");
        assertThrows(IllegalStateException.class, () -> ctx.keys().createKey(unchosen));
        IllegalArgumentException past = assertThrows(IllegalArgumentException.class, () -> ctx.keys().createKey(
                unchosen.expiresOn(LocalDate.now(ZoneOffset.UTC).minusDays(1)).withoutPassphrase()));
        assertTrue(past.getMessage().contains("expiry"), past.getMessage());
        assertEquals(List.of(), Keyrings.fingerprints(home, "eve@example.org"), "nothing generated");
        assertEquals("KeyParameters[ed25519, Eve (test) <eve@example.org>, expires 0, passphrase set]",
                unchosen.comment("test").passphrase("s3cret words").toString(), "no passphrase in the description");
    }

    /** Changes the passphrase; the context's own provider must not be asked meanwhile. */
    private static void change(GnuPGKey key, String oldPassphrase, String newPassphrase) {
        ctx.setPassphraseProvider((hint, info) -> {
            throw new AssertionError("provider asked during a passphrase change");
        });
        try {
            ctx.keys().changePassphrase(key.getFingerprint(), oldPassphrase == null ? null : oldPassphrase.toCharArray(),
                    newPassphrase.toCharArray());
        } finally {
            ctx.setPassphraseProvider(null);
        }
    }

    @Test
    void passphraseChangesAnswerTheEngineInItsOrder() {
        String fpr = ctx.keys().createKey(KeyParameters.ed25519("Change Test", "change@example.org").passphrase("one"))
                .getFingerprint();
        try (GnuPGKey key = KeyHandles.get(ctx, fpr)) {
            change(key, "one", "two");
            assertEquals("ok", signWith(key, PassphraseProvider.of("two")));
            assertEquals(BAD_PASSPHRASE, signWith(key, PassphraseProvider.of("one")));

            // A wrong old passphrase is reported, and nothing changes.
            GnuPGException wrong = assertThrows(GnuPGException.class, () -> change(key, "not the passphrase", "three"));
            assertEquals(GnuPGException.BAD_PASSPHRASE, wrong.getCode(), wrong.getMessage());
            assertEquals("ok", signWith(key, PassphraseProvider.of("two")));
            assertEquals(BAD_PASSPHRASE, signWith(key, PassphraseProvider.of("three")));
            GnuPGException none = assertThrows(GnuPGException.class, () -> change(key, null, "three"));
            assertEquals(GnuPGException.BAD_PASSPHRASE, none.getCode(), "a protected key given as unprotected");

            change(key, "two", "");
            assertEquals("ok", signWith(key, null), "an empty new passphrase removes the protection");

            change(key, null, "four");
            assertEquals(CANCELED, signWith(key, null));
            assertEquals("ok", signWith(key, PassphraseProvider.of("four")));

            // An old passphrase given for a key that has none ends with the new one all the same.
            change(key, "four", "");
            change(key, "stale", "five");
            assertEquals("ok", signWith(key, PassphraseProvider.of("five")));
            assertEquals(BAD_PASSPHRASE, signWith(key, PassphraseProvider.of("stale")));
        }
    }

    @Test
    void generationOnAFullDiskSaysWhy() throws Exception {
        String text = "<GnupgKeyParms format=\"internal\">\nKey-Type: EDDSA\nKey-Curve: ed25519\n"
                + "Name-Real: Full Disk\n%no-protection\n</GnupgKeyParms>\n";
        try (SmallDisk disk = new SmallDisk()) {
            Path full = disk.path;
            try (GnuPGContext onFull = new GnuPGContext(full)) {
                onFull.importKeys(TestHome.fixtureBytes("gpgme/pubkey-1.asc"));
                disk.fill("filler");
                List<Supplier<GnuPGGenkeyResult>> forms = List.of(() -> onFull.keys().createKey(text.toCharArray()));
                for (Supplier<GnuPGGenkeyResult> form : forms) {
                    GnuPGException e = assertThrows(GnuPGException.class, form::get);
                    String said = e.getMessage() + " / " + e.getEngineReason();
                    assertTrue(e.getMessage().contains("No space left on device"), said);
                    assertTrue(e.getEngineReason().contains("is full"), said);
                }
            } finally {
                new ProcessBuilder("gpgconf", "--homedir", full.toString(), "--kill", "all").start().waitFor();
            }
        }
    }
}
