package com.quillmar.gnupg.apitest;

import static com.quillmar.gnupg.apitest.Keyrings.ALPHA;
import static com.quillmar.gnupg.apitest.Keyrings.ZULU;
import static org.junit.jupiter.api.Assertions.assertEquals;

import com.quillmar.gnupg.DecryptOptions;
import com.quillmar.gnupg.Decryption;
import com.quillmar.gnupg.EncryptOptions;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.Recipient;
import com.quillmar.gnupg.VerifyOptions;
import com.quillmar.gnupg.TestHome;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Collectors;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** What decryption and verification say of a message: its file name and its recipients. */
class MessageResultsApiTest {
    private static TestHome home;
    private static GnuPGContext ctx;
    /** A key of the keyring whose secret part it does not hold. */
    private static String stranger;

    @BeforeAll
    static void open() {
        home = Keyrings.demo(false);
        ctx = Keyrings.on(home);
        ctx.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
        for (String fpr : Keyrings.fingerprints(home)) {
            if (stranger == null && !fpr.equals(ALPHA) && !fpr.equals(ZULU) && !Keyrings.hasSecretKey(home, fpr)) {
                stranger = fpr;
            }
        }
    }

    @AfterAll
    static void close() {
        ctx.close();
        home.close();
    }

    @Test
    void embeddedFileNamesComeBackAsTheyWereGiven() throws IOException {
        Path plain = Files.writeString(Path.of(home.path(), "plain"), "named\n");
        Path out = Path.of(home.path(), "named.gpg");
        for (String name : List.of("my report 100% für dich.txt", "tab\there.txt", "plain.txt", "%41 literal")) {
            Files.deleteIfExists(out);
            assertEquals(0, home.gpg("--trust-model", "always", "--set-filename", name, "-r", ZULU, "-u", ALPHA,
                    "-o", out.toString(), "-s", "-e", plain.toString()), name);
            byte[] message = Files.readAllBytes(out);
            Decryption d = ctx.decrypt(message, DecryptOptions.defaults().verify());
            assertEquals(name, d.getFileName());
            assertEquals(name, d.getVerification().getFileName());

            Files.deleteIfExists(out);
            assertEquals(0, home.gpg("--set-filename", name, "-u", ALPHA, "-o", out.toString(), "-s",
                    plain.toString()), name);
            assertEquals(name, ctx.verify(Files.readAllBytes(out), VerifyOptions.any()).getFileName());
        }
    }

    @Test
    void eachHiddenRecipientHasTheOutcomeTheEngineGaveIt() {
        byte[] text = "for one of us\n".getBytes(StandardCharsets.UTF_8);
        String zulu = ZULU;
        String other = stranger;
        String[][] orders = {{zulu, other}, {other, zulu}};
        for (String[] order : orders) {
            for (boolean hidden : new boolean[] {true, false}) {
                // The demo keys are certified by nobody: trusted as given.
                EncryptOptions to = EncryptOptions.to(order).alwaysTrust();
                EncryptOptions options = hidden ? to.hideRecipients() : to;
                Decryption d = ctx.decrypt(ctx.encrypt(text, options).getData(), DecryptOptions.defaults());
                List<String> expected = new ArrayList<>();
                for (String key : order) {
                    expected.add(key.equals(zulu) ? "0" : Integer.toString(GnuPGException.NO_SECKEY));
                }
                List<String> got = d.getRecipients().stream().map(r -> Integer.toString(r.getStatusCode()))
                        .collect(Collectors.toList());
                String where = (hidden ? "hidden " : "named ") + (order[0].equals(zulu) ? "zulu first" : "zulu second")
                        + ": " + d.getRecipients();
                assertEquals(expected, got, where);
                if (hidden) {
                    for (Recipient r : d.getRecipients()) {
                        assertEquals("0000000000000000", r.getKeyId(), where);
                    }
                }
            }
        }
    }
}
