package com.quillmar.gnupg.apitest;

import static com.quillmar.gnupg.apitest.Keyrings.ALPHA;
import static com.quillmar.gnupg.apitest.Keyrings.ZULU;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.KeyManager;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.SignOptions;
import com.quillmar.gnupg.VerifyOptions;
import com.quillmar.gnupg.TestHome;
import com.quillmar.gnupg.TofuInfo;
import com.quillmar.gnupg.TofuPolicy;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import org.junit.jupiter.api.Test;

/**
 * Trust on first use in a {@code tofu+pgp} home: the statistics and policies read through the
 * API against gpg's {@code tfs} records, and policies set on either side seen on the other.
 */
class TofuApiTest {
    private static TestHome tofuHome() {
        TestHome home = Keyrings.demo(false);
        try {
            Files.writeString(Paths.get(home.path(), "gpg.conf"), "trust-model tofu+pgp\n");
        } catch (IOException e) {
            home.close();
            throw new UncheckedIOException(e);
        }
        return home;
    }

    /** gpg's user IDs of the key, each followed by its tfs record's fields. */
    private static List<String[]> tfs(TestHome home, String fingerprint) {
        List<String[]> out = new ArrayList<>();
        String uid = null;
        for (String line : home.gpgOutput("--with-colons", "--with-tofu-info", "--list-keys", fingerprint).split("\n")) {
            String[] f = line.split(":", -1);
            if (f[0].equals("uid")) {
                uid = f[9];
            } else if (f[0].equals("tfs")) {
                String[] withUid = new String[f.length + 1];
                withUid[0] = uid;
                System.arraycopy(f, 0, withUid, 1, f.length);
                out.add(withUid);
            }
        }
        return out;
    }

    private static long seconds(java.time.Instant when) {
        return when == null ? 0 : when.getEpochSecond();
    }

    /** The API's statistics against gpg's, user ID by user ID. */
    private static void assertSameAsGpg(TestHome home, GnuPGContext ctx, String fingerprint) {
        List<String[]> expected = tfs(home, fingerprint);
        List<TofuInfo> actual = ctx.keys().getTofuInfo(fingerprint);
        assertEquals(expected.size(), actual.size(), "user IDs with statistics");
        for (int i = 0; i < expected.size(); i++) {
            String[] f = expected.get(i);
            TofuInfo t = actual.get(i);
            String actualFields = String.join(":", t.getUserId(), Integer.toString(t.getHistory().ordinal()),
                    Long.toString(t.getSignCount()), Long.toString(t.getEncryptCount()),
                    t.getPolicy().name().toLowerCase(Locale.ROOT), Long.toString(seconds(t.getFirstSigned())),
                    Long.toString(seconds(t.getLastSigned())), Long.toString(seconds(t.getFirstEncrypted())),
                    Long.toString(seconds(t.getLastEncrypted())));
            assertEquals(String.join(":", f[0], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10]), actualFields,
                    "user ID " + i);
        }
    }

    @Test
    void statisticsGrowWithVerificationsAsGpgCountsThem() {
        try (TestHome home = tofuHome(); GnuPGContext ctx = Keyrings.on(home)) {
            assertSameAsGpg(home, ctx, ALPHA);
            ctx.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
            String signed = ctx.sign("first contact\n", SignOptions.clear().by(ALPHA)).getText();
            ctx.verify(signed, VerifyOptions.any());
            List<TofuInfo> info = ctx.keys().getTofuInfo(ALPHA);
            assertEquals(3, info.size(), "Alpha's three user IDs");
            for (TofuInfo t : info) {
                assertEquals(1, t.getSignCount(), t.toString());
                assertEquals(0, t.getEncryptCount(), t.toString());
                assertEquals(TofuPolicy.AUTO, t.getPolicy(), t.toString());
            }
            assertSameAsGpg(home, ctx, ALPHA);
            assertEquals(List.of(), ctx.keys().getTofuInfo(ZULU).stream().filter(t -> t.getSignCount() > 0).toList(),
                    "nothing of Zulu was verified");
        }
    }

    @Test
    void policiesSetHereAreGpgsAndGpgsAreReadHere() {
        TofuPolicy[] settable = {TofuPolicy.GOOD, TofuPolicy.BAD, TofuPolicy.UNKNOWN, TofuPolicy.ASK, TofuPolicy.AUTO};
        try (TestHome home = tofuHome(); GnuPGContext ctx = Keyrings.on(home)) {
            String zulu = ZULU;
            KeyManager keys = ctx.keys();
            for (TofuPolicy policy : settable) {
                keys.setTofuPolicy(zulu, policy);
                for (String[] f : tfs(home, ZULU)) {
                    assertEquals(policy.name().toLowerCase(Locale.ROOT), f[6], "gpg's policy after setting " + policy);
                }
                assertSameAsGpg(home, ctx, ZULU);
            }
            for (TofuPolicy policy : settable) {
                assertEquals(0, home.gpg("--tofu-policy", policy.name().toLowerCase(Locale.ROOT), ZULU));
                for (TofuInfo t : ctx.keys().getTofuInfo(ZULU)) {
                    assertEquals(policy, t.getPolicy(), "read after gpg --tofu-policy " + policy);
                }
            }
            assertThrows(IllegalArgumentException.class, () -> keys.setTofuPolicy(zulu, TofuPolicy.NONE));
        }
    }

    @Test
    void aHomeWithoutTofuHasNoStatistics() {
        try (TestHome home = Keyrings.demo(false); GnuPGContext ctx = Keyrings.on(home)) {
            assertTrue(tfs(home, ALPHA).isEmpty(), "gpg lists none either");
            assertEquals(List.of(), ctx.keys().getTofuInfo(ALPHA));
        }
    }
}
