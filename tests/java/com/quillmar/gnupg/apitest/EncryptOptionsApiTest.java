package com.quillmar.gnupg.apitest;

import static com.quillmar.gnupg.apitest.Keyrings.JOE;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.DecryptOptions;
import com.quillmar.gnupg.EncryptOptions;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.KeyUsage;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.TestHome;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.EnumSet;
import org.junit.jupiter.api.Test;

/** Encryption with options: valid recipients unless trusted explicitly, hidden recipients, no compression, a passphrase. */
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
    void validRecipientsAreRequiredUnlessTrustIsGivenExplicitly() {
        try (TestHome home = TestHome.create().importFixture("gpgme/pubkey-1.asc"); GnuPGContext ctx = Keyrings.on(home)) {
            assertTrue(ctx.encrypt(TEXT, EncryptOptions.to(JOE).alwaysTrust()).getText().contains("BEGIN PGP MESSAGE"));
            GnuPGException e = assertThrows(GnuPGException.class, () -> ctx.encrypt(TEXT, EncryptOptions.to(JOE)));
            assertEquals(GnuPGException.UNUSABLE_PUBKEY, e.getCode(), e.getMessage());
            assertTrue(e.getEngineReason() != null && e.getEngineReason().contains(JOE), e.getEngineReason());

            // Once one's own key certifies it, the key is valid and the same call passes.
            String mine = ctx.keys().createKey("Me <me@example.org>", "future-default", null,
                    EnumSet.noneOf(KeyUsage.class), null);
            ctx.keys().certify(JOE, mine, false, null);
            byte[] message = ctx.encrypt(TEXT.getBytes(StandardCharsets.UTF_8), EncryptOptions.to(JOE, mine)).getData();
            assertEquals(TEXT, ctx.decrypt(message, DecryptOptions.defaults()).getText());
        }
    }

    @Test
    void hiddenRecipientsAndNoCompressionShowInThePackets() throws IOException {
        try (TestHome home = TestHome.create(); GnuPGContext ctx = Keyrings.on(home)) {
            String me = ctx.keys().createKey("Me <me@example.org>", "future-default", null,
                    EnumSet.noneOf(KeyUsage.class), null);
            String plain = packets(home, ctx.encrypt(TEXT, EncryptOptions.to(me)).getText());
            assertFalse(plain.contains("keyid 0000000000000000"), plain);
            assertTrue(plain.contains(":compressed packet:"), plain);

            String hidden = ctx.encrypt(TEXT, EncryptOptions.to(me).hideRecipients().noCompression()).getText();
            String listed = packets(home, hidden);
            assertTrue(listed.contains("keyid 0000000000000000"), listed);
            assertFalse(listed.contains(":compressed packet:"), listed);
            assertEquals(TEXT, ctx.decrypt(hidden, DecryptOptions.defaults()).getText(), "the owner still decrypts");
        }
    }

    @Test
    void symmetricEncryptionAloneAndBesideARecipient() throws IOException {
        try (TestHome home = TestHome.create(true); GnuPGContext ctx = Keyrings.on(home)) {
            assertThrows(IllegalArgumentException.class, () -> ctx.encrypt(TEXT, EncryptOptions.to(new String[0])));
            GnuPGException none = assertThrows(GnuPGException.class, () -> ctx.encrypt(TEXT, EncryptOptions.symmetric()));
            assertEquals(GnuPGException.CANCELED, none.getCode(), "no provider, no passphrase");

            ctx.setPassphraseProvider(PassphraseProvider.of("pass phrase"));
            String alone = ctx.encrypt(TEXT, EncryptOptions.symmetric()).getText();
            assertTrue(packets(home, alone).contains(":symkey enc packet:"));
            assertFalse(packets(home, alone).contains(":pubkey enc packet:"));
            assertEquals(TEXT, gpgDecrypt(home, alone, "pass phrase"));
            assertEquals(TEXT, ctx.decrypt(alone, DecryptOptions.defaults()).getText());

            String me = ctx.keys().createKey("Me <me@example.org>", "future-default", null,
                    EnumSet.noneOf(KeyUsage.class), null);
            String both = ctx.encrypt(TEXT, EncryptOptions.to(me).withPassphrase()).getText();
            String listed = packets(home, both);
            assertTrue(listed.contains(":symkey enc packet:") && listed.contains(":pubkey enc packet:"), listed);
            byte[] signed = ctx.encrypt(TEXT.getBytes(StandardCharsets.UTF_8),
                    EncryptOptions.to(me).withPassphrase().signBy(me)).getData();
            ctx.setPassphraseProvider(null);
            assertEquals(TEXT, ctx.decrypt(both, DecryptOptions.defaults()).getText(),
                    "the recipient's key opens it without a passphrase");
            assertEquals(TEXT, new String(ctx.decrypt(signed, DecryptOptions.defaults().verify()).getData(),
                    StandardCharsets.UTF_8));
            try (TestHome other = TestHome.create()) {
                assertEquals(TEXT, gpgDecrypt(other, both, "pass phrase"), "the passphrase opens it without the key");
            }
        }
    }
}
