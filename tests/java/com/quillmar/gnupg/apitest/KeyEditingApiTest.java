package com.quillmar.gnupg.apitest;

import static com.quillmar.gnupg.apitest.Keyrings.ALPHA;
import static com.quillmar.gnupg.apitest.Keyrings.JOE;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.KeyInfo;
import com.quillmar.gnupg.KeyListing;
import com.quillmar.gnupg.KeyManager;
import com.quillmar.gnupg.KeyUsage;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.RevocationReason;
import com.quillmar.gnupg.Subkey;
import com.quillmar.gnupg.TestHome;
import com.quillmar.gnupg.UserId;
import com.quillmar.gnupg.Validity;
import java.time.Duration;
import java.time.Instant;
import java.util.ArrayList;
import java.util.EnumSet;
import java.util.List;
import java.util.Set;
import org.junit.jupiter.api.Test;

/**
 * Key management, each effect compared with what gpg's colon listing shows afterwards, on
 * throwaway homes.
 */
class KeyEditingApiTest {
    private static final Set<KeyUsage> SIGN_CERTIFY = EnumSet.of(KeyUsage.SIGN, KeyUsage.CERTIFY);

    /** The records of gpg's colon listing of one key (with signatures), split into fields. */
    private static List<String[]> records(TestHome home, String fingerprint) {
        List<String[]> out = new ArrayList<>();
        for (String line : home.gpgOutput("--with-colons", "--fixed-list-mode", "--check-signatures", fingerprint)
                .split("\n")) {
            out.add(line.split(":", -1));
        }
        return out;
    }

    private static List<String[]> of(List<String[]> records, String type) {
        List<String[]> out = new ArrayList<>();
        for (String[] r : records) {
            if (r[0].equals(type)) {
                out.add(r);
            }
        }
        return out;
    }

    /** An expiry field of gpg's listing against an expected instant, to the minute. */
    private static void assertExpiry(Instant expected, String field, String what) {
        if (expected == null) {
            assertEquals("", field, what + " should not expire");
        } else {
            assertFalse(field.isEmpty(), what + " should expire");
            assertTrue(Math.abs(Long.parseLong(field) - expected.getEpochSecond()) < 60, what + ": " + field);
        }
    }

    @Test
    void createdKeysHaveTheAlgorithmUsageExpiryAndPassphraseAsked() {
        Instant inAMonth = Instant.now().plus(Duration.ofDays(30));
        // algorithm, usage, expiry; gpg's algorithm number, curve or length, capabilities of the
        // primary key, and the capabilities of the subkeys the algorithm brings.
        Object[][] cases = {
            {"ed25519", SIGN_CERTIFY, null, "22", "ed25519", "sc", ""},
            // A primary key always certifies.
            {"nistp256", EnumSet.of(KeyUsage.AUTHENTICATE), inAMonth, "19", "nistp256", "ca", ""},
            {"rsa3072", EnumSet.of(KeyUsage.SIGN), inAMonth, "1", "3072", "sc", ""},
            {"future-default", EnumSet.noneOf(KeyUsage.class), null, "22", "ed25519", "sc", "e"},
        };
        try (TestHome home = TestHome.create(true); GnuPGContext ctx = Keyrings.on(home)) {
            KeyManager keys = ctx.keys();
            for (int i = 0; i < cases.length; i++) {
                Object[] c = cases[i];
                @SuppressWarnings("unchecked")
                Set<KeyUsage> usage = (Set<KeyUsage>) c[1];
                String fpr = keys.createKey("Case " + i + " <case" + i + "@example.org>", (String) c[0],
                        (Instant) c[2], usage, null);
                List<String[]> listing = records(home, fpr);
                String[] pub = of(listing, "pub").get(0);
                assertEquals(c[3], pub[3], "algorithm of case " + i);
                assertEquals(c[4], ((String) c[4]).matches("\\d+") ? pub[2] : pub[16], "size or curve of case " + i);
                assertEquals(c[5], pub[11].replaceAll("[A-Z]", ""), "capabilities of case " + i);
                assertExpiry((Instant) c[2], pub[6], "case " + i);
                StringBuilder subs = new StringBuilder();
                for (String[] sub : of(listing, "sub")) {
                    subs.append(sub[11]);
                }
                assertEquals(c[6], subs.toString(), "subkeys of case " + i);
                assertEquals(List.of("Case " + i + " <case" + i + "@example.org>"),
                        List.of(of(listing, "uid").get(0)[9]));
            }

            // With a passphrase: signing needs it.
            String fpr = keys.createKey("Protected <protected@example.org>", "ed25519", null, SIGN_CERTIFY,
                    "secret words".toCharArray());
            String key = fpr;
            assertEquals("code " + GnuPGException.CANCELED, Keyrings.signWith(ctx, key, null));
            assertEquals("code " + GnuPGException.BAD_PASSPHRASE, Keyrings.signWith(ctx, key, PassphraseProvider.of("no")));
            assertEquals("ok", Keyrings.signWith(ctx, key, PassphraseProvider.of("secret words")));
        }
    }

    @Test
    void badCreationParametersSayWhichParameter() {
        try (TestHome home = TestHome.create(); GnuPGContext ctx = Keyrings.on(home)) {
            KeyManager keys = ctx.keys();
            GnuPGException algo = assertThrows(GnuPGException.class,
                    () -> keys.createKey("Bad <bad@example.org>", "no-such-algo", null, SIGN_CERTIFY, null));
            assertTrue(algo.getEngineReason() != null && algo.getEngineReason().contains("algorithm \"no-such-algo\""),
                    algo.getMessage() + " / " + algo.getEngineReason());
            IllegalArgumentException past = assertThrows(IllegalArgumentException.class,
                    () -> keys.createKey("Old <old@example.org>", "ed25519", Instant.now().minusSeconds(3600),
                            SIGN_CERTIFY, null));
            assertTrue(past.getMessage().contains("expiry"), past.getMessage());
            assertThrows(IllegalArgumentException.class, () -> keys.createKey(" ", "ed25519", null, SIGN_CERTIFY, null));
            assertThrows(IllegalArgumentException.class,
                    () -> keys.createKey("Two\nLines", "ed25519", null, SIGN_CERTIFY, null));
            assertThrows(IllegalArgumentException.class,
                    () -> keys.createKey("P <p@example.org>", "ed25519", null, SIGN_CERTIFY, "a\nb".toCharArray()));
            assertEquals(0, ctx.listKeys(KeyListing.all()).size(), "nothing was made");

            keys.createKey("Twice <twice@example.org>", "ed25519", null, SIGN_CERTIFY, null);
            assertThrows(GnuPGException.class,
                    () -> keys.createKey("Twice <twice@example.org>", "ed25519", null, SIGN_CERTIFY, null));
            assertEquals(1, ctx.listKeys(KeyListing.all()).size());
        }
    }

    @Test
    void subkeysAndExpiryOfPrimaryAndChosenSubkeys() {
        try (TestHome home = TestHome.create(); GnuPGContext ctx = Keyrings.on(home)) {
            KeyManager keys = ctx.keys();
            String fpr = keys.createKey("Subs <subs@example.org>", "ed25519", null, SIGN_CERTIFY, null);
            Instant inAWeek = Instant.now().plus(Duration.ofDays(7));
            String key = fpr;
            String made = keys.createSubkey(key, "cv25519", inAWeek, EnumSet.of(KeyUsage.ENCRYPT));
            keys.createSubkey(key, "ed25519", null, EnumSet.of(KeyUsage.AUTHENTICATE));
            List<String[]> subs = of(records(home, fpr), "sub");
            assertEquals(2, subs.size());
            assertEquals("e", subs.get(0)[11]);
            assertEquals("cv25519", subs.get(0)[16]);
            assertExpiry(inAWeek, subs.get(0)[6], "encryption subkey");
            assertEquals("a", subs.get(1)[11]);
            assertExpiry(null, subs.get(1)[6], "authentication subkey");

            List<Subkey> model = ctx.listKeys(KeyListing.matching(fpr).secretOnly().withSignatures()).get(0).getSubkeys();
            String encryption = model.get(1).getFingerprint();
            assertEquals(encryption, made, "the new subkey's fingerprint");
            String authentication = model.get(2).getFingerprint();
            assertTrue(model.get(1).canEncrypt() && model.get(2).canAuthenticate());

            Instant inAYear = Instant.now().plus(Duration.ofDays(365));
            keys.setExpiry(key, inAYear);
            keys.setSubkeyExpiry(key, null, encryption);
            keys.setSubkeyExpiry(key, inAWeek, authentication);
            List<String[]> after = records(home, fpr);
            assertExpiry(inAYear, of(after, "pub").get(0)[6], "primary key");
            assertExpiry(null, of(after, "sub").get(0)[6], "encryption subkey, cleared");
            assertExpiry(inAWeek, of(after, "sub").get(1)[6], "authentication subkey, set");
            assertEquals(inAYear.getEpochSecond(),
                    ctx.getKey(fpr).getPrimaryKey().getExpires().getEpochSecond(), 60.0);

            keys.setExpiry(key, null);
            assertExpiry(null, of(records(home, fpr), "pub").get(0)[6], "primary key, cleared");
            assertThrows(IllegalArgumentException.class, () -> keys.setExpiry(key, Instant.now().minusSeconds(60)));
            GnuPGException unknown = assertThrows(GnuPGException.class,
                    () -> keys.setSubkeyExpiry(key, inAWeek, "0123456789ABCDEF0123456789ABCDEF01234567"));
            assertTrue(unknown.getCode() != 0, unknown.getMessage());
            assertThrows(GnuPGException.class, () -> keys.createSubkey(key, "no-such-algo", null, Set.of()));
        }
    }

    @Test
    void userIdsAreAddedMadePrimaryAndRevoked() {
        try (TestHome home = TestHome.create(); GnuPGContext ctx = Keyrings.on(home)) {
            KeyManager keys = ctx.keys();
            String first = "First <first@example.org>";
            String second = "Second <second@example.org>";
            String fpr = keys.createKey(first, "ed25519", null, SIGN_CERTIFY, null);
            String key = fpr;
            keys.addUserId(key, second);
            keys.setPrimaryUserId(key, second);
            List<String[]> uids = of(records(home, fpr), "uid");
            assertEquals(List.of(second, first), List.of(uids.get(0)[9], uids.get(1)[9]), "gpg lists the primary first");
            UserId primary = ctx.getKey(fpr).getPrimaryUserId();
            assertEquals(second, primary.getText());

            keys.revokeUserId(key, first);
            for (String[] uid : of(records(home, fpr), "uid")) {
                assertEquals(uid[9].equals(first) ? "r" : "u", uid[1], uid[9]);
            }
            for (UserId uid : ctx.getKey(fpr).getUserIds()) {
                assertEquals(uid.getText().equals(first), uid.isRevoked(), uid.getText());
            }
            assertThrows(IllegalArgumentException.class, () -> keys.setPrimaryUserId(key, "Nobody <nobody@example.org>"));
            assertThrows(IllegalArgumentException.class, () -> keys.revokeUserId(key, "Nobody <nobody@example.org>"));
            assertThrows(GnuPGException.class, () -> keys.addUserId(key, second));
        }
    }

    @Test
    void certificationMakesAKeyValidAndItsRevocationUndoesIt() {
        try (TestHome home = TestHome.create().importFixture("gpgme/pubkey-1.asc"); GnuPGContext ctx = Keyrings.on(home)) {
            KeyManager keys = ctx.keys();
            String mine = keys.createKey("Me <me@example.org>", "ed25519", null, SIGN_CERTIFY, null);
            String joeUid = of(records(home, JOE), "uid").get(0)[9];
            assertEquals(Validity.UNKNOWN, ctx.getKey(JOE).getValidity());
            String me = mine;
            String joe = JOE;
            keys.certify(joe, me, false, null, joeUid);
            List<String[]> listing = records(home, JOE);
            assertEquals("f", of(listing, "uid").get(0)[1], "certified by an ultimately trusted key");
            assertEquals(Validity.FULL, ctx.getKey(JOE).getValidity());
            certificationBy(listing, mine, "10x");  // exportable

            nextSecond();  // gpg weighs a revocation against a certification by their times
            keys.revokeCertification(joe, me, joeUid);
            List<String[]> revoked = records(home, JOE);
            assertTrue(of(revoked, "rev").stream().anyMatch(r -> r[4].equals(mine.substring(24))), "revocation listed");
            assertFalse("f".equals(of(revoked, "uid").get(0)[1]), "no longer valid");

            // A second key of one's own certifies locally with expiry.
            String other = keys.createKey("Other <other@example.org>", "ed25519", null, SIGN_CERTIFY, null);
            Instant inAMonth = Instant.now().plus(Duration.ofDays(30));
            keys.certify(joe, other, true, inAMonth);  // every user ID
            List<String[]> local = records(home, JOE);
            String[] localSig = certificationBy(local, other, "10l");
            assertExpiry(inAMonth, localSig[6], "certification");
            assertEquals("f", of(local, "uid").get(0)[1]);
            assertThrows(IllegalArgumentException.class,
                    () -> keys.certify(joe, me, false, null, "Nobody <nobody@example.org>"));
        }
    }

    /** Waits until the clock has moved on to the next second. */
    private static void nextSecond() {
        long now = Instant.now().getEpochSecond();
        while (Instant.now().getEpochSecond() == now) {
            try {
                Thread.sleep(50);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                throw new AssertionError(e);
            }
        }
    }

    /** The signer's certification of the given class ("10x" exportable, "10l" local). */
    private static String[] certificationBy(List<String[]> listing, String signer, String sigClass) {
        for (String[] r : listing) {
            if (r[0].equals("sig") && r[4].equals(signer.substring(24)) && r[10].equals(sigClass)) {
                return r;
            }
        }
        throw new AssertionError("no certification " + sigClass + " by " + signer);
    }

    @Test
    void ownerTrustIsSetAndReadBack() {
        try (TestHome home = TestHome.create().importFixture("gpgme/pubkey-1.asc"); GnuPGContext ctx = Keyrings.on(home)) {
            KeyManager keys = ctx.keys();
            // What is set, what gpg lists, what the key model reads back (GPGME knows no "q").
            Object[][] cases = {
                {Validity.MARGINAL, "m", Validity.MARGINAL}, {Validity.FULL, "f", Validity.FULL},
                {Validity.NEVER, "n", Validity.NEVER}, {Validity.ULTIMATE, "u", Validity.ULTIMATE},
                {Validity.UNDEFINED, "q", Validity.UNKNOWN}, {Validity.FULL, "f", Validity.FULL},
                {Validity.UNKNOWN, "q", Validity.UNKNOWN},
            };
            String joe = JOE;
            for (Object[] c : cases) {
                keys.setOwnerTrust(joe, (Validity) c[0]);
                assertEquals(c[1], of(records(home, JOE), "pub").get(0)[8], "gpg's owner trust for " + c[0]);
                assertEquals(c[2], ctx.getKey(JOE).getOwnerTrust(), "read back for " + c[0]);
            }
        }
    }

    @Test
    void subkeysAndWholeKeysAreRevoked() {
        try (TestHome home = TestHome.create(true); GnuPGContext ctx = Keyrings.on(home)) {
            KeyManager keys = ctx.keys();
            String fpr = keys.createKey("Revoked <revoked@example.org>", "future-default", null,
                    EnumSet.noneOf(KeyUsage.class), "pass".toCharArray());
            ctx.setPassphraseProvider(PassphraseProvider.of("pass"));
            String key = fpr;
            keys.createSubkey(key, "ed25519", null, EnumSet.of(KeyUsage.SIGN));
            List<Subkey> subkeys = ctx.getKey(fpr).getSubkeys();
            assertThrows(IllegalArgumentException.class,
                    () -> keys.revokeSubkey(key, fpr, RevocationReason.RETIRED, null), "the primary key is no subkey");

            keys.revokeSubkey(key, subkeys.get(2).getFingerprint(), RevocationReason.SUPERSEDED, "replaced");
            List<String[]> listing = records(home, fpr);
            assertEquals("u", of(listing, "pub").get(0)[1], "the key itself stands");
            assertEquals(List.of("u", "r"), List.of(of(listing, "sub").get(0)[1], of(listing, "sub").get(1)[1]));
            assertTrue(ctx.getKey(fpr).getSubkeys().get(2).isRevoked());

            keys.revokeKey(key, RevocationReason.COMPROMISED, null);
            assertEquals("r", of(records(home, fpr), "pub").get(0)[1]);
            KeyInfo info = ctx.getKey(fpr);
            assertTrue(info.isRevoked());
        }
    }

    @Test
    void aWrongOldPassphraseOfGpgmesTestKeyIsReported() {
        try (TestHome home = Keyrings.demo(true); GnuPGContext ctx = Keyrings.on(home)) {
            String alpha = ALPHA;
            GnuPGException e = assertThrows(GnuPGException.class,
                    () -> ctx.keys().changePassphrase(alpha, "wrong".toCharArray(), "new one".toCharArray()));
            assertEquals(GnuPGException.BAD_PASSPHRASE, e.getCode(), e.getMessage());
            assertEquals("ok", Keyrings.signWith(ctx, alpha, PassphraseProvider.of(Keyrings.PASSPHRASE)), "unchanged");
            ctx.keys().changePassphrase(alpha, Keyrings.PASSPHRASE.toCharArray(), "new one".toCharArray());
            assertEquals("ok", Keyrings.signWith(ctx, alpha, PassphraseProvider.of("new one")));
            assertEquals("code " + GnuPGException.BAD_PASSPHRASE,
                    Keyrings.signWith(ctx, alpha, PassphraseProvider.of(Keyrings.PASSPHRASE)));
        }
    }
}
