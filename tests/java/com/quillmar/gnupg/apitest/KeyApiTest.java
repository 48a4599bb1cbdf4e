package com.quillmar.gnupg.apitest;

import static com.quillmar.gnupg.apitest.Keyrings.ALPHA;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.EncryptOptions;
import com.quillmar.gnupg.ErrorCode;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.GnuPGKey;
import com.quillmar.gnupg.GnuPGSignature;
import com.quillmar.gnupg.KeyHandles;
import com.quillmar.gnupg.KeyInfo;
import com.quillmar.gnupg.KeyListing;
import com.quillmar.gnupg.TestHome;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.stream.Collectors;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * Listing, lookup, the accessors and key signatures of key handles, checked against gpg's own
 * listing. The handles come from the context's key listing (see {@link KeyHandles}).
 */
class KeyApiTest {
    private static TestHome home;
    private static GnuPGContext ctx;

    @BeforeAll
    static void open() {
        home = Keyrings.demo(false);
        ctx = Keyrings.on(home);
    }

    @AfterAll
    static void close() {
        ctx.close();
        home.close();
    }

    private static List<String> fingerprintsOf(GnuPGKey[] keys) {
        return Arrays.stream(keys).map(GnuPGKey::getFingerprint).collect(Collectors.toList());
    }

    private static List<String> fingerprintsOf(List<KeyInfo> keys) {
        return keys.stream().map(KeyInfo::getFingerprint).collect(Collectors.toList());
    }

    @Test
    void listingsMatchGpgsOwnAndNeverHoldNull() {
        List<KeyInfo> all = ctx.listKeys(KeyListing.all());
        assertEquals(26, all.size());
        assertEquals(Keyrings.fingerprints(home), fingerprintsOf(all));
        assertEquals(Keyrings.fingerprints(home, "Test"), fingerprintsOf(ctx.listKeys(KeyListing.matching("Test"))));
        List<KeyInfo> none = ctx.listKeys(KeyListing.matching("nobody@nowhere.invalid"));
        assertNotNull(none);
        assertEquals(0, none.size());

        GnuPGKey[] handles = KeyHandles.list(ctx, "");
        assertEquals(Keyrings.fingerprints(home), fingerprintsOf(handles));
        assertEquals(Keyrings.fingerprints(home, "Test"), fingerprintsOf(KeyHandles.list(ctx, "Test")));
        assertEquals(0, KeyHandles.list(ctx, "nobody@nowhere.invalid").length);
        for (GnuPGKey key : handles) {
            key.close();
        }
    }

    @Test
    void accessorsReadTheFirstUserIdAndThePrimaryKey() {
        try (GnuPGKey listed = KeyHandles.list(ctx, "alpha@example.net")[0];
                GnuPGKey looked = KeyHandles.get(ctx, ALPHA)) {
            assertEquals(1, KeyHandles.list(ctx, "alpha@example.net").length);
            for (GnuPGKey key : new GnuPGKey[] {listed, looked}) {
                // The first of Alpha's three user IDs in the keyring's order.
                assertEquals("Alfa Test", key.getName());
                assertEquals("alfa@example.net", key.getEmail());
                assertEquals("demo key", key.getComment());
                assertEquals("Alfa Test (demo key) <alfa@example.net>", key.getUserId());
                assertEquals(ALPHA, key.getFingerprint());
                assertEquals(ALPHA.substring(24), key.getKeyId());
                assertTrue(key.toString().contains(ALPHA));
            }
        }
    }

    @Test
    void lookupFailuresCarryTheirCodes() {
        // A key the keyring lacks is "not found", named in the message (GPGME's own look-up says
        // "End of file"); text that is no exact identity is refused before any look-up.
        GnuPGException unknown = assertThrows(GnuPGException.class,
                () -> ctx.getKey("0000000000000000000000000000000000000000"));
        assertEquals(ErrorCode.NOT_FOUND, unknown.getErrorCode(), unknown.getMessage());
        assertTrue(unknown.getMessage().contains("0000000000000000000000000000000000000000"), unknown.getMessage());
        IllegalArgumentException malformed = assertThrows(IllegalArgumentException.class, () -> ctx.getKey("xyz"));
        assertTrue(malformed.getMessage().contains("xyz"), malformed.getMessage());
        // The handles' own look-up keeps GPGME's codes.
        GnuPGException missing = assertThrows(GnuPGException.class,
                () -> KeyHandles.get(ctx, "0000000000000000000000000000000000000000"));
        assertEquals(GnuPGException.EOF, missing.getCode(), missing.getMessage());
        assertEquals(GnuPGException.SOURCE_GPGME, missing.getSource());
        GnuPGException invalid = assertThrows(GnuPGException.class, () -> KeyHandles.get(ctx, "xyz"));
        assertEquals(GnuPGException.INV_VALUE, invalid.getCode(), invalid.getMessage());
    }

    /** For each key, the signer key IDs on its first user ID, in gpg's order. */
    private static Map<String, List<String>> gpgSignersOfFirstUserIds() {
        Map<String, List<String>> signers = new LinkedHashMap<>();
        List<String> current = null;
        boolean fprFollows = false;
        int uids = 0;
        for (String line : home.gpgOutput("--with-colons", "--list-sigs").split("\n")) {
            String[] f = line.split(":", -1);
            if (f[0].equals("pub")) {
                fprFollows = true;
                uids = 0;
            } else if (f[0].equals("fpr") && fprFollows) {
                current = new ArrayList<>();
                signers.put(f[9], current);
                fprFollows = false;
            } else if (f[0].equals("uid") || f[0].equals("sub")) {
                uids++;
            } else if ((f[0].equals("sig") || f[0].equals("rev")) && uids == 1) {
                current.add(f[4]);
            }
        }
        return signers;
    }

    @Test
    void signaturesOfTheFirstUserIdMatchGpgsListing() {
        Map<String, List<String>> expected = gpgSignersOfFirstUserIds();
        assertEquals(26, expected.size());
        int certified = 0;
        for (Map.Entry<String, List<String>> entry : expected.entrySet()) {
            try (GnuPGKey key = KeyHandles.get(ctx, entry.getKey())) {
                List<GnuPGSignature> signatures = key.getSignatures();
                assertEquals(entry.getValue(),
                        signatures.stream().map(GnuPGSignature::getKeyId).collect(Collectors.toList()), key.toString());
                GnuPGSignature self = signatures.stream().filter(s -> s.getKeyId().equals(key.getKeyId()))
                        .findFirst().orElseThrow();
                assertEquals(key.getUserId(), self.getUserId());
                assertEquals(key.getEmail(), self.getEmail());
                assertTrue(self.isExportable() && !self.isRevoked() && !self.isInvalid(), self.toString());
                assertThrows(UnsupportedOperationException.class, () -> signatures.add(self));
                certified += signatures.size() > 1 ? 1 : 0;
            }
        }
        assertTrue(certified > 0, "some demo keys are certified by others");
    }

    private static List<GnuPGSignature> signaturesOfAForgottenKey() {
        return KeyHandles.get(ctx, ALPHA).getSignatures();
    }

    @Test
    void aSignatureKeepsItsKeyAliveUntilTheKeyIsClosed() throws InterruptedException {
        List<GnuPGSignature> signatures = signaturesOfAForgottenKey();
        List<String> before = signatures.stream().map(s -> s.getKeyId() + s.getUserId()).collect(Collectors.toList());
        for (int i = 0; i < 5; i++) {
            System.gc();
            Thread.sleep(20);
        }
        assertEquals(before, signatures.stream().map(s -> s.getKeyId() + s.getUserId()).collect(Collectors.toList()));

        GnuPGKey key = signatures.get(0).getKey();
        key.close();
        assertTrue(key.isClosed());
        assertThrows(IllegalStateException.class, () -> signatures.get(0).getKeyId());
        assertThrows(IllegalStateException.class, () -> signatures.get(0).isRevoked());
        assertThrows(IllegalStateException.class, key::getSignatures);
    }

    @Test
    void aClosedKeyRefusesEveryAccessorAndAKeyOutlivesItsContext() {
        GnuPGKey key;
        try (GnuPGContext other = Keyrings.on(home)) {
            key = KeyHandles.get(other, ALPHA);
        }
        assertEquals("Alfa Test", key.getName(), "the context is closed, the key is not");
        key.close();
        key.close();
        assertEquals("GnuPGKey[closed]", key.toString());
        List<Runnable> accessors = List.of(key::getName, key::getEmail, key::getComment, key::getUserId,
                key::getKeyId, key::getFingerprint, key::getSignatures);
        for (Runnable accessor : accessors) {
            assertThrows(IllegalStateException.class, accessor::run);
        }
    }

    @Test
    void optionsMadeFromAHandleKeepItsFingerprintAfterItIsClosed() {
        GnuPGKey key = KeyHandles.get(ctx, ALPHA);
        EncryptOptions toAlpha = EncryptOptions.to(key).alwaysTrust();
        key.close();
        assertEquals(EncryptOptions.to(ALPHA).alwaysTrust(), toAlpha);
        assertTrue(toAlpha.toString().contains(ALPHA), toAlpha::toString);
        assertTrue(ctx.encrypt("to a closed handle's key", toAlpha).getText().startsWith("-----BEGIN PGP MESSAGE"));
        assertThrows(IllegalStateException.class, () -> EncryptOptions.to(key));
    }
}
