package com.quillmar.gnupg;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;

class KeylistTest extends CertifiedKeyringTest {
    /** The fingerprints of the listed keys, dropping each key's reference. */
    private List<String> fingerprintsAndRelease(GnuPGKey[] listed) {
        List<String> out = new ArrayList<>();
        for (GnuPGKey key : listed) {
            assertNotNull(key);
            assertNotEquals(0, key.handle);
            out.add(key.gpgmeGetFingerprint(key.handle));
            assertEquals(0, key.gpgmeKeyUnref(key.handle));
        }
        return out;
    }

    @Test
    void patternsYieldTheirKeysInGpgmeOrder() {
        List<String> everyKey = ring.primaryFingerprints("");
        assertEquals(4, everyKey.size());  // signer three was deleted
        String[][] cases = {
            {"example.org", "3"},  // the signers and the target
            {"Signer", "2"},
            {"plain@example.com", "1"},
            {ring.target, "1"},
            {"", "4"},  // an empty pattern lists every key
        };
        for (String[] c : cases) {
            GnuPGKey[] listed = ctx.gpgmeKeylist(ctx.handle, c[0]);
            assertNotNull(listed, c[0]);
            List<String> expected = ring.primaryFingerprints(c[0]);
            assertEquals(Integer.parseInt(c[1]), expected.size(), c[0]);
            assertEquals(expected, fingerprintsAndRelease(listed), c[0]);
        }
    }

    @Test
    void nothingMatchingYieldsNull() {
        assertNull(ctx.gpgmeKeylist(ctx.handle, "nobody@nowhere.invalid"));
    }

    @Test
    void listedKeysCarryTheirKeySignatures() {
        GnuPGKey[] listed = ctx.gpgmeKeylist(ctx.handle, ring.target);
        long fromList = listed[0].handle;
        long looked = keys.gpgmeGetKey(ctx.handle, ring.target);
        try {
            assertEquals(CertifiedKeyring.TARGET_UID, keys.gpgmeGetUserID(fromList));
            List<String> a = new ArrayList<>();
            for (long s = keys.gpgmeGetSignature(fromList); s != 0; s = sigs.gpgmeGetNextSignature(s)) {
                a.add(sigs.gpgmeGetKeyID(s) + sigs.gpgmeGetRevoked(s));
            }
            List<String> b = new ArrayList<>();
            for (long s = keys.gpgmeGetSignature(looked); s != 0; s = sigs.gpgmeGetNextSignature(s)) {
                b.add(sigs.gpgmeGetKeyID(s) + sigs.gpgmeGetRevoked(s));
            }
            assertEquals(5, a.size(), a.toString());  // self, One, One's revocation, Two, Three
            assertEquals(b, a);
        } finally {
            keys.gpgmeKeyUnref(fromList);
            keys.gpgmeKeyUnref(looked);
        }
    }

    @Test
    void badArgumentsRaise() {
        NullPointerException npe = assertThrows(NullPointerException.class, () -> ctx.gpgmeKeylist(ctx.handle, null));
        assertEquals("query must not be null", npe.getMessage());
        GnuPGException e = assertThrows(GnuPGException.class, () -> ctx.gpgmeKeylist(0, "example.org"));
        assertEquals(117440567L, e.getErrorValue());
        assertEquals("Invalid value", e.getMessage());
    }
}
