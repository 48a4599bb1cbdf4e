package com.quillmar.gnupg.apitest;

import static com.quillmar.gnupg.apitest.Keyrings.ALPHA;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.DecryptOptions;
import com.quillmar.gnupg.EncryptOptions;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.GnuPGKey;
import com.quillmar.gnupg.KeyHandles;
import com.quillmar.gnupg.KeyListing;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.SignOptions;
import com.quillmar.gnupg.TestHome;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** Passphrase providers on an agent that caches nothing, so every operation asks. */
class PassphraseApiTest {
    private static TestHome home;
    private static GnuPGContext ctx;
    private static String message;
    private static String alphaUserId;

    @BeforeAll
    static void open() {
        home = Keyrings.demo(true);
        ctx = Keyrings.on(home);
        try (GnuPGKey alpha = KeyHandles.get(ctx, ALPHA)) {
            message = ctx.encrypt("for alpha\n", EncryptOptions.to(alpha).alwaysTrust()).getText();
            alphaUserId = alpha.getUserId();
        }
    }

    @AfterAll
    static void close() {
        ctx.close();
        home.close();
    }

    @Test
    void providerIsAskedOnceWithTheKeysHint() {
        List<String> hints = new ArrayList<>();
        ctx.setPassphraseProvider((hint, info) -> {
            hints.add(hint);
            return Keyrings.PASSPHRASE;
        });
        assertEquals("for alpha\n", ctx.decrypt(message, DecryptOptions.defaults()).getText());
        assertEquals("for alpha\n", ctx.decrypt(message, DecryptOptions.defaults()).getText());
        assertEquals(2, hints.size(), "a no-cache agent asks on every decryption");
        assertTrue(hints.get(0).endsWith(" " + alphaUserId), hints.get(0));
    }

    @Test
    void anAgentWithItsCalibratedS2kCountUnlocksThroughTheProvider() {
        // Every other home protects keys with a small count; this one pays the real cost once.
        try (TestHome calibrated = TestHome.createWithCalibratedS2k(true)
                        .importFixture("gpgme/pubdemo.asc").importFixture("gpgme/secdemo.asc");
                GnuPGContext other = Keyrings.on(calibrated)) {
            List<String> hints = new ArrayList<>();
            other.setPassphraseProvider((hint, info) -> {
                hints.add(hint);
                return Keyrings.PASSPHRASE;
            });
            assertEquals("for alpha\n", other.decrypt(message, DecryptOptions.defaults()).getText());
            assertEquals(1, hints.size());
        }
    }

    @Test
    void refusedAndCancelledRequestsRaiseTheirCodes() {
        Object[][] cases = {
            {"no provider", null, GnuPGException.CANCELED},
            {"provider returns null", (PassphraseProvider) (hint, info) -> null, GnuPGException.CANCELED},
            {"wrong passphrase", PassphraseProvider.of("wrong"), GnuPGException.BAD_PASSPHRASE},
        };
        for (Object[] c : cases) {
            ctx.setPassphraseProvider((PassphraseProvider) c[1]);
            GnuPGException e = assertThrows(GnuPGException.class, () -> ctx.decrypt(message, DecryptOptions.defaults()).getText(), (String) c[0]);
            assertEquals(c[2], e.getCode(), c[0] + ": " + e.getMessage());
        }
        ctx.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
        assertEquals("for alpha\n", ctx.decrypt(message, DecryptOptions.defaults()).getText(), "the context works on after failures");
    }

    @Test
    void anExceptionOfTheProviderReachesTheCaller() {
        IllegalStateException thrown = new IllegalStateException("user closed the dialog");
        ctx.setPassphraseProvider((hint, info) -> {
            throw thrown;
        });
        assertSame(thrown, assertThrows(IllegalStateException.class, () -> ctx.sign("text\n", SignOptions.clear())));

        // The provider must not use the context that asks it, not even to close it.
        ctx.setPassphraseProvider((hint, info) -> ctx.listKeys(KeyListing.all()).size() > 0 ? Keyrings.PASSPHRASE : null);
        IllegalStateException reentered = assertThrows(IllegalStateException.class, () -> ctx.decrypt(message, DecryptOptions.defaults()).getText());
        assertTrue(reentered.getMessage().contains("its passphrase provider must not use its own context"),
                reentered.getMessage());
        ctx.setPassphraseProvider((hint, info) -> {
            ctx.close();
            return Keyrings.PASSPHRASE;
        });
        assertThrows(IllegalStateException.class, () -> ctx.decrypt(message, DecryptOptions.defaults()).getText());
        ctx.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
        assertEquals("for alpha\n", ctx.decrypt(message, DecryptOptions.defaults()).getText());
    }
}
