package com.quillmar.gnupg.apitest;

import static com.quillmar.gnupg.apitest.Keyrings.JOE;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.quillmar.gnupg.DecryptOptions;
import com.quillmar.gnupg.EncryptOptions;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.KeyListing;
import com.quillmar.gnupg.KeyManager;
import com.quillmar.gnupg.KeyUsage;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.SignOptions;
import com.quillmar.gnupg.Subkey;
import com.quillmar.gnupg.TestHome;
import com.quillmar.gnupg.VerifyOptions;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.EnumSet;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.jupiter.api.Test;

/**
 * Several signers in one certification, and a subkey added to a protected key with its
 * passphrase, as GPGME's Python tests do them; compared with gpg's colon listing and the agent's
 * account of each secret key's protection.
 */
class SignersAndSubkeyPassphraseApiTest {
    /** The key IDs of the certifications (class 10) on the key's user ID, as gpg checks them. */
    private static List<String> certifiers(TestHome home, String fingerprint) {
        List<String> out = new ArrayList<>();
        for (String line : home.gpgOutput("--with-colons", "--check-signatures", fingerprint).split("\n")) {
            String[] f = line.split(":", -1);
            if (f[0].equals("sig") && f[10].startsWith("10") && f[1].equals("!")) {
                out.add(f[4]);
            }
        }
        return out;
    }

    /** The agent's protection mark of a key grip: "P" protected, "C" in clear. */
    private static String protection(TestHome home, String keygrip) {
        try {
            Process p = new ProcessBuilder("gpg-connect-agent", "--homedir", home.path(), "KEYINFO " + keygrip, "/bye")
                    .redirectError(ProcessBuilder.Redirect.DISCARD).start();
            String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            p.waitFor();
            return out.split("\n")[0].split(" ")[7];
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        } catch (InterruptedException e) {
            throw new IllegalStateException(e);
        }
    }

    @Test
    void twoSignersCertifyInOneOperationAndLeaveNoSignerBehind() {
        try (TestHome home = TestHome.create(true).importFixture("gpgme/pubkey-1.asc");
                GnuPGContext ctx = Keyrings.on(home)) {
            KeyManager keys = ctx.keys();
            EnumSet<KeyUsage> certify = EnumSet.of(KeyUsage.SIGN, KeyUsage.CERTIFY);
            String first = keys.createKey("First <first@example.org>", "ed25519", null, certify, "one".toCharArray());
            String second = keys.createKey("Second <second@example.org>", "ed25519", null, certify, "one".toCharArray());
            // The engine names no key in loopback mode: both keys share the passphrase.
            AtomicInteger asked = new AtomicInteger();
            ctx.setPassphraseProvider((hint, info) -> {
                asked.incrementAndGet();
                return "one";
            });
            assertThrows(IllegalArgumentException.class, () -> keys.certifyWith(JOE, List.of(), false, null));
            keys.certifyWith(JOE, List.of(first, second), false, null);
            assertEquals(List.of(first.substring(24), second.substring(24)).stream().sorted().toList(),
                    certifiers(home, JOE).stream().sorted().toList(), "one certification by each");
            assertEquals(2, asked.get(), "each signer's passphrase asked once (the agent caches none)");
            // No signer of the certification stays on the context: a signature by the engine's
            // default key is that key's alone.
            List<String> signers = new ArrayList<>();
            ctx.verify(ctx.sign("text\n", SignOptions.clear()).getText(), VerifyOptions.any()).getSignatures()
                    .forEach(s -> signers.add(s.getPrimaryKeyFingerprint()));
            assertEquals(1, signers.size(), signers.toString());
        }
    }

    @Test
    void aSubkeyOfAProtectedKeyTakesItsPassphraseAtTheFirstAttempt() {
        try (TestHome home = TestHome.create(true); GnuPGContext ctx = Keyrings.on(home)) {
            KeyManager keys = ctx.keys();
            char[] words = "secret words".toCharArray();
            String fpr = keys.createKey("Guarded <guarded@example.org>", "ed25519", null,
                    EnumSet.of(KeyUsage.SIGN, KeyUsage.CERTIFY), words);
            String bare = keys.createKey("Bare <bare@example.org>", "ed25519", null,
                    EnumSet.of(KeyUsage.SIGN, KeyUsage.CERTIFY), null);
            AtomicInteger provider = new AtomicInteger();
            ctx.setPassphraseProvider((hint, info) -> {
                provider.incrementAndGet();
                return null;
            });
            String key = fpr;
            String bareKey = bare;
            // Refused: a wrong passphrase, and none for a key that has one. Nothing is added.
            assertThrows(GnuPGException.class,
                    () -> keys.createSubkey(key, "cv25519", null, EnumSet.of(KeyUsage.ENCRYPT), "wrong".toCharArray()));
            assertThrows(GnuPGException.class,
                    () -> keys.createSubkey(key, "cv25519", null, EnumSet.of(KeyUsage.ENCRYPT), null));
            assertEquals(1, ctx.getKey(fpr).getSubkeys().size());

            String made = keys.createSubkey(key, "cv25519", null, EnumSet.of(KeyUsage.ENCRYPT), words);
            String madeBare = keys.createSubkey(bareKey, "cv25519", null, EnumSet.of(KeyUsage.ENCRYPT), null);
            assertEquals(0, provider.get(), "the context's provider is not asked");

            List<Subkey> subkeys = ctx.listKeys(KeyListing.matching(fpr).secretOnly()).get(0).getSubkeys();
            assertEquals(made, subkeys.get(1).getFingerprint());
            assertEquals("P", protection(home, subkeys.get(1).getKeygrip()), "the subkey is protected");
            List<Subkey> bareSubkeys = ctx.listKeys(KeyListing.matching(bare).secretOnly()).get(0).getSubkeys();
            assertEquals(madeBare, bareSubkeys.get(1).getFingerprint());
            assertEquals("C", protection(home, bareSubkeys.get(1).getKeygrip()), "no passphrase for the bare key's");

            // The subkey decrypts with the key's passphrase, and only with it.
            String message = ctx.encrypt("for the subkey", EncryptOptions.to(key)).getText();
            ctx.setPassphraseProvider(PassphraseProvider.of("wrong"));
            assertEquals(GnuPGException.BAD_PASSPHRASE,
                    assertThrows(GnuPGException.class, () -> ctx.decrypt(message, DecryptOptions.defaults())).getCode());
            ctx.setPassphraseProvider(PassphraseProvider.of("secret words"));
            assertEquals("for the subkey", ctx.decrypt(message, DecryptOptions.defaults()).getText());
        }
    }
}
