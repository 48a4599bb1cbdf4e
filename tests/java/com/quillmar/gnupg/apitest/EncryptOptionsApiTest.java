package com.quillmar.gnupg.apitest;

import static com.quillmar.gnupg.apitest.Keyrings.JOE;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.EncryptOptions;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.GnuPGKey;
import com.quillmar.gnupg.KeyUsage;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.TestHome;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.EnumSet;
import org.junit.jupiter.api.Test;

/** Encryption with options: valid recipients only, hidden recipients, no compression, a passphrase. */
class EncryptOptionsApiTest {
    private static final String TEXT = "a text that compresses well. ".repeat(40);

    /** gpg's packet listing of a message; with the secret key at hand it shows the inner packets too. */
    private static String packets(TestHome home, String message) throws IOException {
        Path file = Files.writeString(Path.of(home.path(), "message.asc"), message);
        return home.gpgOutput("--pinentry-mode", "loopback", "--passphrase", "pw", "--list-packets", file.toString());
    }

    /** What gpg decrypts from the message with the given passphrase (for symmetric messages). */
    private static String gpgDecrypt(TestHome home, String message, String passphrase) throws IOException {
        Path file = Files.writeString(Path.of(home.path(), "decrypt.asc"), message);
        return home.gpgOutput("--pinentry-mode", "loopback", "--passphrase", passphrase, "--decrypt", file.toString());
    }

    @Test
    void validRecipientsAreRequiredOnlyWhenAsked() {
        try (TestHome home = TestHome.create().importFixture("gpgme/pubkey-1.asc"); GnuPGContext ctx = Keyrings.on(home)) {
            try (GnuPGKey joe = ctx.getKey(JOE)) {
                assertTrue(ctx.encrypt(TEXT, EncryptOptions.defaults(), joe).contains("BEGIN PGP MESSAGE"));
                GnuPGException e = assertThrows(GnuPGException.class,
                        () -> ctx.encrypt(TEXT, EncryptOptions.defaults().requireValidRecipients(), joe));
                assertEquals(GnuPGException.UNUSABLE_PUBKEY, e.getCode(), e.getMessage());
                assertTrue(e.getEngineReason() != null && e.getEngineReason().contains(JOE), e.getEngineReason());

                // Once one's own key certifies it, the key is valid and the same call passes.
                String mine = ctx.keyManager().createKey("Me <me@example.org>", "future-default", null,
                        EnumSet.noneOf(KeyUsage.class), null);
                try (GnuPGKey me = ctx.getKey(mine)) {
                    ctx.keyManager().certify(joe, me, false, null);
                    byte[] message = ctx.encrypt(TEXT.getBytes(StandardCharsets.UTF_8),
                            EncryptOptions.defaults().requireValidRecipients(), joe, me);
                    assertEquals(TEXT, new String(ctx.decrypt(message), StandardCharsets.UTF_8));
                }
            }
        }
    }

    @Test
    void hiddenRecipientsAndNoCompressionShowInThePackets() throws IOException {
        try (TestHome home = TestHome.create(); GnuPGContext ctx = Keyrings.on(home)) {
            String mine = ctx.keyManager().createKey("Me <me@example.org>", "future-default", null,
                    EnumSet.noneOf(KeyUsage.class), null);
            try (GnuPGKey me = ctx.getKey(mine)) {
                String plain = packets(home, ctx.encrypt(TEXT, EncryptOptions.defaults(), me));
                assertFalse(plain.contains("keyid 0000000000000000"), plain);
                assertTrue(plain.contains(":compressed packet:"), plain);

                String hidden = ctx.encrypt(TEXT, EncryptOptions.defaults().hideRecipients().noCompression(), me);
                String listed = packets(home, hidden);
                assertTrue(listed.contains("keyid 0000000000000000"), listed);
                assertFalse(listed.contains(":compressed packet:"), listed);
                assertEquals(TEXT, ctx.decrypt(hidden), "the owner still decrypts");
            }
        }
    }

    @Test
    void symmetricEncryptionAloneAndBesideARecipient() throws IOException {
        try (TestHome home = TestHome.create(true); GnuPGContext ctx = Keyrings.on(home)) {
            assertThrows(IllegalArgumentException.class, () -> ctx.encrypt(TEXT, EncryptOptions.defaults()));
            GnuPGException none = assertThrows(GnuPGException.class,
                    () -> ctx.encrypt(TEXT, EncryptOptions.defaults().symmetric()));
            assertEquals(GnuPGException.CANCELED, none.getCode(), "no provider, no passphrase");

            ctx.setPassphraseProvider(PassphraseProvider.of("pass phrase"));
            String alone = ctx.encrypt(TEXT, EncryptOptions.defaults().symmetric());
            assertTrue(packets(home, alone).contains(":symkey enc packet:"));
            assertFalse(packets(home, alone).contains(":pubkey enc packet:"));
            assertEquals(TEXT, gpgDecrypt(home, alone, "pass phrase"));
            assertEquals(TEXT, ctx.decrypt(alone));

            String mine = ctx.keyManager().createKey("Me <me@example.org>", "future-default", null,
                    EnumSet.noneOf(KeyUsage.class), null);
            try (GnuPGKey me = ctx.getKey(mine)) {
                String both = ctx.encrypt(TEXT, EncryptOptions.defaults().symmetric(), me);
                String listed = packets(home, both);
                assertTrue(listed.contains(":symkey enc packet:") && listed.contains(":pubkey enc packet:"), listed);
                byte[] signed = ctx.encryptAndSign(TEXT.getBytes(StandardCharsets.UTF_8),
                        EncryptOptions.defaults().symmetric().requireValidRecipients(), me);
                ctx.setPassphraseProvider(null);
                assertEquals(TEXT, ctx.decrypt(both), "the recipient's key opens it without a passphrase");
                assertEquals(TEXT, new String(ctx.decryptAndVerify(signed), StandardCharsets.UTF_8));
                try (TestHome other = TestHome.create()) {
                    assertEquals(TEXT, gpgDecrypt(other, both, "pass phrase"), "the passphrase opens it without the key");
                }
            }
        }
    }
}
