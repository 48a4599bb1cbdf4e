package com.quillmar.gnupg;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Set;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * Signatures that gpg calls good although their key was not valid when they were made, made
 * with faked clocks: by a key revoked (on 2023-01-01) before it signed (2023-01-03); by a key
 * that expired (2023-01-02) before it signed (2023-01-11) and one that signed before it expired
 * (2023-01-01 06:00); a good signature by a signing subkey, and one by a key since deleted.
 */
class SignerPolicyTest {
    private static final byte[] DATA = "release 1.0\n".getBytes(StandardCharsets.UTF_8);
    private static TestHome home;
    private static GnuPGContext ctx;
    private static String signer;
    private static String signingSubkey;
    private static String revoked;
    private static String expiring;
    private static String deleted;

    @BeforeAll
    static void makeSignatures() throws IOException {
        home = TestHome.create();
        ctx = new GnuPGContext(java.nio.file.Path.of(home.path()));
        Files.write(file("data"), DATA);

        signer = key("Signer <signer@example.org>", "20230101T000000");
        gpg("--quick-add-key", signer, "ed25519", "sign", "0");
        signingSubkey = KeyLookup.byFingerprint(ctx.handle, signer).getSubkeys().get(1).getFingerprint();
        sign("subkey.sig", null, signingSubkey + "!");

        revoked = key("Revoked <revoked@example.org>", "20230101T000000");
        sign("revoked.sig", "20230103T000000", revoked);
        // The certificate gpg stored with the key is dated at its making: 2023-01-01.
        home.revokeWithStoredCertificate(revoked);

        expiring = key("Expiring <expiring@example.org>", "20230101T000000");
        sign("before-expiry.sig", "20230101T060000", expiring);
        sign("after-expiry.sig", "20230111T000000", expiring);
        gpg("--faked-system-time", "20230101T010000", "--quick-set-expire", expiring, "20230102T000000");

        deleted = key("Deleted <deleted@example.org>", null);
        gpg("-u", signer, "-u", deleted, "--detach-sign", "-o", file("two.sig").toString(), file("data").toString());
        gpg("--yes", "--delete-secret-and-public-key", deleted);
    }

    @AfterAll
    static void close() {
        ctx.close();
        home.close();
    }

    private static Path file(String name) {
        return Paths.get(home.path(), name);
    }

    private static void gpg(String... args) {
        assertEquals(0, home.gpg(args), String.join(" ", args));
    }

    private static String key(String userId, String madeAt) {
        if (madeAt == null) {
            gpg("--quick-gen-key", userId, "ed25519", "sign", "0");
        } else {
            gpg("--faked-system-time", madeAt, "--quick-gen-key", userId, "ed25519", "sign", "0");
        }
        return home.fingerprintOf(KeyIdentity.addressOf(userId));
    }

    private static void sign(String name, String at, String key) {
        String out = file(name).toString();
        String data = file("data").toString();
        if (at == null) {
            gpg("-u", key, "--detach-sign", "-o", out, data);
        } else {
            gpg("--faked-system-time", at, "-u", key, "--detach-sign", "-o", out, data);
        }
    }

    private static Verification verification(String name) throws IOException {
        return ctx.verifyDetached(Files.readAllBytes(file(name)), DATA, VerifyOptions.any());
    }

    private static GnuPGException refused(SignerPolicy policy, Verification v) {
        return assertThrows(GnuPGException.class, () -> policy.check(ctx.handle, v));
    }

    @Test
    void aGoodSignatureByASigningSubkeyCountsForItsPrimaryKey() throws IOException {
        Verification v = verification("subkey.sig");
        for (SignerPolicy policy : new SignerPolicy[] {SignerPolicy.signedBy(signer),
                SignerPolicy.signedBy(signingSubkey.toLowerCase()), SignerPolicy.signedBy(revoked, signer)}) {
            assertEquals(signingSubkey, policy.check(ctx.handle, v).getFingerprint(), policy.toString());
        }
        assertEquals(signingSubkey, v.requireSignedBy(signer).getFingerprint());

        GnuPGException other = refused(SignerPolicy.signedBy(expiring), v);
        assertEquals(GnuPGException.BAD_SIGNATURE, other.getCode());
        // A good signature's status ("Success") says nothing: it is left out.
        assertEquals("Bad signature: not signed by " + expiring + " while the key was valid; found good signature by "
                + signingSubkey + " (Signer <signer@example.org>)", other.getMessage());
    }

    @Test
    void aRevokedKeysSignatureIsRefusedWhateverThePolicyAllows() throws IOException {
        Verification v = verification("revoked.sig");
        // gpg's REVKEYSIG: good in gpg's eyes.
        assertTrue(v.hasGoodSignature());
        assertTrue(v.getSignatures().get(0).getSummary().contains(SignatureSummary.KEY_REVOKED));
        for (GnuPGException e : new GnuPGException[] {refused(SignerPolicy.signedBy(revoked), v),
                refused(SignerPolicy.signedBy(revoked).acceptKeyExpiredSinceSigning(), v),
                assertThrows(GnuPGException.class, () -> v.requireSignedBy(revoked))}) {
            assertEquals(GnuPGException.CERT_REVOKED, e.getCode());
            assertEquals("Certificate revoked: " + e.getEngineReason(), e.getMessage());
            assertTrue(e.getEngineReason().contains("signature by " + revoked + " (Revoked <revoked@example.org>) "
                    + "refused: the key is revoked"), e.getEngineReason());
        }
    }

    @Test
    void aSignatureMadeAfterItsKeyExpiredIsRefusedWhateverThePolicyAllows() throws IOException {
        Verification v = verification("after-expiry.sig");
        assertTrue(v.getSignatures().get(0).getSummary().contains(SignatureSummary.KEY_EXPIRED));
        for (SignerPolicy policy : new SignerPolicy[] {SignerPolicy.signedBy(expiring),
                SignerPolicy.signedBy(expiring).acceptKeyExpiredSinceSigning()}) {
            GnuPGException e = refused(policy, v);
            assertEquals(GnuPGException.KEY_EXPIRED, e.getCode());
            assertTrue(e.getEngineReason().contains("signature by " + expiring + " (Expiring <expiring@example.org>) "
                    + "made 2023-01-11T00:00:00Z refused: made after the key expired on 2023-01-02T00:00:00Z"),
                    e.getEngineReason());
        }
        // Without a key look-up gpg's EXPKEYSIG is refused as well.
        GnuPGException plain = assertThrows(GnuPGException.class, () -> v.requireSignedBy(expiring));
        assertEquals(GnuPGException.KEY_EXPIRED, plain.getCode());
        assertTrue(plain.getEngineReason().contains("refused: the key has expired"), plain.getEngineReason());
    }

    @Test
    void aKeyExpiredSinceSigningIsAcceptedOnlyWhenThePolicySaysSo() throws IOException {
        Verification v = verification("before-expiry.sig");
        GnuPGException strict = refused(SignerPolicy.signedBy(expiring), v);
        assertEquals(GnuPGException.KEY_EXPIRED, strict.getCode());
        assertTrue(strict.getEngineReason().contains("made 2023-01-01T06:00:00Z refused: the key expired on "
                + "2023-01-02T00:00:00Z, after signing; SignerPolicy.acceptKeyExpiredSinceSigning() accepts that"),
                strict.getEngineReason());
        SignerPolicy lenient = SignerPolicy.signedBy(expiring).acceptKeyExpiredSinceSigning();
        assertEquals(expiring, lenient.check(ctx.handle, v).getFingerprint());

        // Without a key look-up the expiry is unknown: refused.
        GnuPGException plain = assertThrows(GnuPGException.class, () -> v.requireSignedBy(expiring));
        assertEquals(GnuPGException.KEY_EXPIRED, plain.getCode());
        // A signer key gone from the keyring when the policy looks it up: no public key.
        GnuPGException gone = assertThrows(GnuPGException.class, () -> lenient.check(v, fingerprint -> null));
        assertEquals(GnuPGException.NO_PUBKEY, gone.getCode());
        assertTrue(gone.getEngineReason().contains(expiring + " (Expiring <expiring@example.org>) refused: no "
                + "public key"), gone.getEngineReason());
    }

    @Test
    void aSignerMissingFromTheKeyringIsRefusedAsNoPublicKey() throws IOException {
        Verification v = verification("two.sig");
        GnuPGException e = refused(SignerPolicy.signedBy(deleted), v);
        assertEquals(GnuPGException.NO_PUBKEY, e.getCode());
        assertTrue(e.getEngineReason().contains("signature by " + deleted + " refused: no public key"),
                e.getEngineReason());
        // The other signer's good signature is listed among what was found.
        assertTrue(e.getEngineReason().contains("good signature by " + signingSubkey), e.getEngineReason());
        assertEquals(signingSubkey, SignerPolicy.signedBy(deleted, signer).check(ctx.handle, v).getFingerprint());
    }

    @Test
    void signersAreFullFingerprintsAndThePolicyIsAValue() {
        assertThrows(IllegalArgumentException.class, SignerPolicy::signedBy);
        for (String bad : new String[] {signer.substring(24), "signer@example.org", ""}) {
            assertThrows(IllegalArgumentException.class, () -> SignerPolicy.signedBy(bad), bad);
        }
        assertThrows(NullPointerException.class, () -> SignerPolicy.signedBy(signer, null));
        SignerPolicy policy = SignerPolicy.signedBy(signer.toLowerCase());
        assertEquals(java.util.List.of(signer), policy.getSigners());
        assertFalse(policy.acceptsKeyExpiredSinceSigning());
        assertTrue(policy.acceptKeyExpiredSinceSigning().acceptsKeyExpiredSinceSigning());
        assertEquals(SignerPolicy.signedBy(signer), policy);
        assertEquals(SignerPolicy.signedBy(signer).hashCode(), policy.hashCode());
        assertFalse(Set.of(policy).contains(policy.acceptKeyExpiredSinceSigning()));
    }
}
