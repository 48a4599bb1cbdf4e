package com.quillmar.gnupg;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.KeyLookup.Purpose;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** Look-ups by exact identity in a keyring of look-alike addresses and unusable keys. */
class KeyLookupTest {
    private static TestHome home;
    private static GnuPGContext ctx;
    private static String alice;
    private static String malice;
    private static String evil;
    private static String bare;
    private static String twin1;
    private static String twin2;
    private static String oldExpired;
    private static String oldRenewed;
    private static String gone;
    private static String signOnly;
    private static String publicOnly;

    @BeforeAll
    static void makeKeyring() {
        home = TestHome.create();
        ctx = new GnuPGContext(java.nio.file.Path.of(home.path()));
        alice = key("Alice <alice@example.org>", true);
        malice = key("Malice <malice@example.org>", true);
        evil = key("alice@example.org.evil", true);
        bare = key("bare@example.org", true);
        twin1 = key("Twin One <twin@example.org>", true);
        twin2 = key("Twin Two <TWIN@example.org>", true);
        gpg("--faked-system-time", "20200101T000000", "--quick-gen-key", "Old <old@example.org>", "future-default", "default",
                "2020-06-01");
        oldExpired = home.fingerprintOf("old@example.org");
        oldRenewed = key("Old Renewed <old@example.org>", true);
        gone = key("Gone <gone@example.org>", true);
        home.revokeWithStoredCertificate(gone);
        signOnly = key("Sign Only <signonly@example.org>", false);
        publicOnly = key("Public Only <public@example.org>", true);
        gpg("--yes", "--delete-secret-keys", publicOnly);
    }

    @AfterAll
    static void close() {
        ctx.close();
        home.close();
    }

    private static void gpg(String... args) {
        assertEquals(0, home.gpg(args), String.join(" ", args));
    }

    /** Makes a key with the user ID, with or without an encryption subkey, and returns its fingerprint. */
    private static String key(String userId, boolean encryption) {
        gpg("--quick-gen-key", userId, encryption ? "future-default" : "ed25519", encryption ? "default" : "sign", "0");
        KeyInfo[] made = KeyListNative.list(ctx.handle, new String[] {"=" + userId}, false, false);
        assertEquals(1, made.length, userId);
        return made[0].getFingerprint();
    }

    private static KeyInfo one(Purpose purpose, Object identity) {
        List<KeyInfo> found = KeyLookup.resolve(ctx.handle, purpose, List.of(identity));
        assertEquals(1, found.size());
        return found.get(0);
    }

    private static GnuPGException refused(Purpose purpose, Object identity) {
        return assertThrows(GnuPGException.class, () -> KeyLookup.resolve(ctx.handle, purpose, List.of(identity)));
    }

    @Test
    void anAddressMatchesOnlyThatAddressNeverALongerOneThatContainsIt() {
        // gpg's plain search for alice@example.org finds Malice and the .evil key as well.
        assertEquals(3, KeyListNative.list(ctx.handle, new String[] {"alice@example.org"}, false, false).length);
        for (String request : List.of("alice@example.org", "<alice@example.org>", "ALICE@Example.ORG", " alice@example.org ")) {
            assertEquals(alice, one(Purpose.ENCRYPT, request).getFingerprint(), request);
        }
        assertEquals(malice, one(Purpose.ENCRYPT, "malice@example.org").getFingerprint());
        assertEquals(evil, one(Purpose.ENCRYPT, "alice@example.org.evil").getFingerprint());
        assertEquals(bare, one(Purpose.SIGN, "bare@example.org").getFingerprint());
        // A part of an address that every one of them contains names none of them.
        GnuPGException none = refused(Purpose.ANY, "lice@example.org");
        assertEquals(GnuPGException.NOT_FOUND, none.getCode());
        assertEquals("no key in the keyring has a user ID with the address <lice@example.org>", none.getEngineReason());
        assertEquals("Not found: " + none.getEngineReason(), none.getMessage());
    }

    @Test
    void aFingerprintInAnyFormAKeyInfoAndAHandleNameTheirKey() {
        KeyInfo info = one(Purpose.ANY, alice);
        String subkey = info.getSubkeys().get(1).getFingerprint();
        String grouped = String.join(" ", alice.toLowerCase().split("(?<=\\G.{4})"));
        for (Object request : List.of(alice.toLowerCase(), grouped, "0x" + alice, subkey, info)) {
            assertEquals(alice, one(Purpose.ENCRYPT, request).getFingerprint(), request.toString());
        }
        try (GnuPGKey handle = ctx.callOperation(c -> GnuPGKey.lookUp(c, alice))) {
            assertEquals(alice, one(Purpose.SIGN, handle).getFingerprint());
        }
        // A key named twice is one key; the order of the identities is kept.
        List<KeyInfo> keys = KeyLookup.resolve(ctx.handle, Purpose.ENCRYPT,
                List.of(malice, alice, "alice@example.org", info));
        assertEquals(List.of(malice, alice), keys.stream().map(KeyInfo::getFingerprint).toList());

        String v5 = "0123456789ABCDEF".repeat(4);
        for (String unknown : List.of("0123456789ABCDEF0123456789ABCDEF01234567", v5)) {
            GnuPGException e = refused(Purpose.ANY, unknown);
            assertEquals(GnuPGException.NOT_FOUND, e.getCode());
            assertEquals("no key in the keyring has the fingerprint " + unknown, e.getEngineReason());
        }
    }

    @Test
    void requestsThatAreNotExactAreRefusedBeforeAnyLookUp() {
        String keyId = alice.substring(24);
        String[][] cases = {
            {"", "an empty identity names no key"},
            {"   ", "an empty identity names no key"},
            {keyId, "\"" + keyId + "\" is a key ID, not an exact identity"},
            {"0x" + keyId, "is a key ID"},
            {alice.substring(32), "is a key ID"},
            {alice.substring(1), "is not an exact identity"},
            {"Alice", "is not an exact identity"},
            {"Alice <alice@example.org>", "is not an exact identity"},
            {"example.org", "is not an exact identity"},
            {"@example.org", "is not an exact identity"},
            {"alice@", "is not an exact identity"},
        };
        for (String[] c : cases) {
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                    () -> KeyLookup.resolve(ctx.handle, Purpose.ANY, List.of(c[0])), c[0]);
            assertTrue(e.getMessage().contains(c[1]), e.getMessage());
        }
        NullPointerException nul = assertThrows(NullPointerException.class,
                () -> KeyLookup.resolve(ctx.handle, Purpose.ENCRYPT, Arrays.asList(alice, null)));
        assertTrue(nul.getMessage().startsWith("a null identity names no key"), nul.getMessage());
        assertThrows(IllegalArgumentException.class, () -> KeyLookup.resolve(ctx.handle, Purpose.ENCRYPT, List.of()));
        assertThrows(IllegalArgumentException.class, () -> KeyLookup.resolve(ctx.handle, Purpose.ENCRYPT, List.of(42)));
    }

    @Test
    void anAddressOfSeveralUsableKeysIsAmbiguousAndNamesEveryCandidate() {
        for (Purpose purpose : Purpose.values()) {
            GnuPGException e = refused(purpose, "twin@example.org");
            assertEquals(ErrorCode.AMBIGUOUS.getCode(), e.getCode());
            assertEquals(ErrorCode.AMBIGUOUS, e.getErrorCode());
            String reason = e.getEngineReason();
            assertEquals("Ambiguous name: " + reason, e.getMessage());
            assertTrue(reason.startsWith("<twin@example.org> names 2 keys usable for "), reason);
            assertTrue(reason.contains(twin1 + " (Twin One <twin@example.org>)")
                    && reason.contains(twin2 + " (Twin Two <TWIN@example.org>)"), reason);
        }
    }

    @Test
    void unusableKeysAreSkippedForAUsableOneOrRefusedWithTheirReason() {
        // The owner replaced an expired key: encryption and signing find the new one.
        assertEquals(oldRenewed, one(Purpose.ENCRYPT, "old@example.org").getFingerprint());
        assertEquals(oldRenewed, one(Purpose.SIGN, "old@example.org").getFingerprint());
        GnuPGException both = refused(Purpose.ANY, "old@example.org");
        assertEquals(ErrorCode.AMBIGUOUS.getCode(), both.getCode());
        assertTrue(both.getEngineReason().contains(oldExpired) && both.getEngineReason().contains(oldRenewed),
                both.getEngineReason());
        GnuPGException expired = refused(Purpose.ENCRYPT, oldExpired);
        assertEquals(GnuPGException.UNUSABLE_PUBKEY, expired.getCode());
        String reason = expired.getEngineReason();
        assertTrue(reason.startsWith(oldExpired + " names no key usable for encryption: " + oldExpired
                + " (Old <old@example.org>): key expired on 2020-06-01T"), reason);

        Object[][] cases = {
            {Purpose.ENCRYPT, "gone@example.org", GnuPGException.UNUSABLE_PUBKEY, gone, "key revoked"},
            {Purpose.SIGN, gone, GnuPGException.UNUSABLE_SECKEY, gone, "key revoked"},
            {Purpose.ENCRYPT, "signonly@example.org", GnuPGException.UNUSABLE_PUBKEY, signOnly,
                "no usable encryption subkey"},
            {Purpose.SIGN, "public@example.org", GnuPGException.NO_SECKEY, publicOnly, "no secret key in the keyring"},
        };
        for (Object[] c : cases) {
            GnuPGException e = refused((Purpose) c[0], c[1]);
            assertEquals(c[2], e.getCode(), e.getEngineReason());
            assertTrue(e.getEngineReason().contains(c[3] + " (") && e.getEngineReason().contains((String) c[4]),
                    e.getEngineReason());
        }
        assertEquals(gone, one(Purpose.ANY, "gone@example.org").getFingerprint());
        assertEquals(signOnly, one(Purpose.SIGN, "signonly@example.org").getFingerprint());
        assertEquals(publicOnly, one(Purpose.ENCRYPT, "public@example.org").getFingerprint());
    }

    @Test
    void theCallGetsOneLiveHandlePerKey() throws Exception {
        List<String> seen = KeyLookup.withKeys(ctx.handle, Purpose.ENCRYPT, List.of(alice, "alice@example.org", bare),
                keys -> {
                    List<String> fprs = new ArrayList<>();
                    for (long key : keys) {
                        fprs.add(GnuPGKey.PEER.gpgmeGetFingerprint(key));
                    }
                    return fprs;
                });
        assertEquals(List.of(alice, bare), seen);
        // A failing call's exception reaches the caller unchanged.
        IllegalStateException thrown = new IllegalStateException("from the call");
        assertEquals(thrown, assertThrows(IllegalStateException.class,
                () -> KeyLookup.withKeys(ctx.handle, Purpose.SIGN, List.of(alice), keys -> {
                    throw thrown;
                })));
    }
}
