package com.quillmar.gnupg;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;

class KeyTest extends CertifiedKeyringTest {
    private static String keyId(String fpr) {
        return fpr.substring(fpr.length() - 16);
    }

    @Test
    void accessorsReadTheFirstUserIdAndThePrimaryKey() {
        long key = keys.gpgmeGetKey(ctx.handle, ring.target);
        assertNotEquals(0, key);
        try {
            assertEquals("Target Person", keys.gpgmeGetName(key));
            assertEquals("target@example.org", keys.gpgmeGetEmail(key));
            assertEquals("test", keys.gpgmeGetComment(key));
            assertEquals(CertifiedKeyring.TARGET_UID, keys.gpgmeGetUserID(key));
            assertEquals(ring.target, keys.gpgmeGetFingerprint(key));
            assertEquals(keyId(ring.target), keys.gpgmeGetKeyID(key));
            assertNotEquals(ring.target, ring.targetSubkey);

            String first = keys.gpgmeGetUserID(key);
            String second = keys.gpgmeGetUserID(key);
            assertNotSame(first, second);
            assertEquals(first, second);
        } finally {
            assertEquals(0, keys.gpgmeKeyUnref(key));
        }
    }

    @Test
    void lookupFailuresRaise() {
        GnuPGException unknown = assertThrows(GnuPGException.class,
                () -> keys.gpgmeGetKey(ctx.handle, "0123456789ABCDEF0123456789ABCDEF01234567"));
        assertEquals(117456895L, unknown.getErrorValue());
        assertEquals("End of file", unknown.getMessage());
        for (String bad : new String[] {"", "ABCDEF"}) {
            GnuPGException e = assertThrows(GnuPGException.class, () -> keys.gpgmeGetKey(ctx.handle, bad));
            assertEquals(117440567L, e.getErrorValue(), "fingerprint '" + bad + "'");
            assertEquals("Invalid value", e.getMessage(), "fingerprint '" + bad + "'");
        }
        NullPointerException npe = assertThrows(NullPointerException.class, () -> keys.gpgmeGetKey(ctx.handle, null));
        assertEquals("fingerprint must not be null", npe.getMessage());
    }

    /** One key signature as the bridge reads it. */
    private record Sig(String keyId, boolean revoked, boolean exportable, boolean invalid, String uid, String name,
            String email, String comment) {}

    private List<Sig> walk(long key) {
        List<Sig> out = new ArrayList<>();
        for (long sig = keys.gpgmeGetSignature(key); sig != 0; sig = sigs.gpgmeGetNextSignature(sig)) {
            out.add(new Sig(sigs.gpgmeGetKeyID(sig), sigs.gpgmeGetRevoked(sig), sigs.gpgmeGetExportable(sig),
                    sigs.gpgmeGetInvalid(sig), sigs.gpgmeGetUserID(sig), sigs.gpgmeGetName(sig),
                    sigs.gpgmeGetEmail(sig), sigs.gpgmeGetComment(sig)));
            assertEquals(false, sigs.gpgmeGetExpired(sig));  // no certification here expires
        }
        return out;
    }

    // gpg's own listing of the primary user ID's key signatures, in its order: key ID, whether it
    // is a revocation, and the signature class ("l" at the end for a local one).
    private List<String> gpgSignatureLines() {
        List<String> out = new ArrayList<>();
        boolean inFirstUid = false;
        boolean seenUid = false;
        for (String line : ring.home.gpgOutput("--with-colons", "--list-sigs", ring.target).split("\n")) {
            String[] f = line.split(":", -1);
            if (f[0].equals("uid")) {
                inFirstUid = !seenUid;
                seenUid = true;
            } else if (f[0].equals("sub")) {
                inFirstUid = false;
            } else if (inFirstUid && (f[0].equals("sig") || f[0].equals("rev"))) {
                out.add(f[4] + " " + f[0] + " " + f[10]);
            }
        }
        return out;
    }

    @Test
    void walkingTheSignaturesVisitsEachInOrderAndEndsInZero() {
        long key = keys.gpgmeGetKey(ctx.handle, ring.target);
        try {
            List<Sig> walked = walk(key);
            List<String> expected = gpgSignatureLines();
            assertEquals(expected.size(), walked.size(), walked + " vs " + expected);
            for (int i = 0; i < walked.size(); i++) {
                String[] e = expected.get(i).split(" ");
                Sig s = walked.get(i);
                assertEquals(e[0], s.keyId(), "entry " + i);
                assertEquals(e[1].equals("rev"), s.revoked(), "entry " + i);
                assertEquals(!e[2].endsWith("l"), s.exportable(), "entry " + i);
                assertEquals(false, s.invalid(), "entry " + i);
            }

            List<Sig> byOne = walked.stream().filter(s -> s.keyId().equals(keyId(ring.signerOne))).toList();
            assertEquals(2, byOne.size());
            assertEquals(1, byOne.stream().filter(Sig::revoked).count());
            for (Sig s : byOne) {
                assertEquals(new Sig(keyId(ring.signerOne), s.revoked(), true, false, "Signer One <one@example.org>",
                        "Signer One", "one@example.org", ""), s);
            }
            List<Sig> byTwo = walked.stream().filter(s -> s.keyId().equals(keyId(ring.signerTwo))).toList();
            assertEquals(List.of(new Sig(keyId(ring.signerTwo), false, false, false, "Signer Two <two@example.org>",
                    "Signer Two", "two@example.org", "")), byTwo);
            // The third signer's key is gone: GPGME knows its key ID but no texts.
            List<Sig> byThree = walked.stream().filter(s -> s.keyId().equals(keyId(ring.signerThree))).toList();
            assertEquals(List.of(new Sig(keyId(ring.signerThree), false, true, false, "", "", "", "")), byThree);
            assertEquals(true, walked.stream().anyMatch(s -> s.keyId().equals(keyId(ring.target))));

            long first = keys.gpgmeGetSignature(key);
            String a = sigs.gpgmeGetUserID(first);
            String b = sigs.gpgmeGetUserID(first);
            assertNotSame(a, b);
            assertEquals(a, b);
        } finally {
            keys.gpgmeKeyUnref(key);
        }
    }
}
