package com.quillmar.gnupg;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** Import, export, deletion and generation of keys through the natives, on a throwaway keyring. */
class KeyManagementTest {
    private static final String JOE = "ADAB7FCC1F4DE2616ECFA402AF82244F9CD9FD55";

    private final GnuPGData data = GnuPGData.PEER;
    private TestHome home;
    private GnuPGContext ctx;

    @BeforeEach
    void open() {
        home = TestHome.create();
        ctx = new GnuPGContext();
        ctx.gpgmeCtxSetEngineInfo(ctx.handle, 0, null, home.path());
    }

    @AfterEach
    void close() {
        ctx.close();
        home.close();
    }

    private void importBytes(byte[] bytes) {
        long buffer = data.gpgmeDataNewFromMem(bytes);
        try {
            ctx.gpgmeOpImport(ctx.handle, buffer);
        } finally {
            data.gpgmeDataRelease(buffer);
        }
    }

    private String export(String pattern, long reserved) {
        long buffer = data.gpgmeDataNew();
        try {
            ctx.gpgmeOpExport(ctx.handle, pattern, reserved, buffer);
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            data.gpgmeDataWrite(buffer, out);
            return out.toString(StandardCharsets.US_ASCII);
        } finally {
            data.gpgmeDataRelease(buffer);
        }
    }

    private String secretKeys() {
        return home.gpgOutput("--with-colons", "--list-secret-keys");
    }

    @Test
    void importRaisesOnlyWhenNothingWasImported() {
        byte[] joe = TestHome.fixtureBytes("gpgme/pubkey-1.asc");
        importBytes(joe);
        importBytes(joe);  // unchanged: reported on standard error, not raised
        assertTrue(export(JOE, 0).startsWith("-----BEGIN PGP PUBLIC KEY BLOCK-----"));

        GnuPGException e = assertThrows(GnuPGException.class,
                () -> importBytes("no key here".getBytes(StandardCharsets.US_ASCII)));
        assertEquals(117440565L, e.getErrorValue(), "the bare code 53, counted as GPGME's");
        assertEquals("Unusable public key", e.getMessage());
    }

    @Test
    void exportIsThePublicKeyWhateverReservedHolds() {
        home.importFixture("gpgme/seckey-1.asc");
        String reference = export(JOE, 0);
        assertTrue(reference.startsWith("-----BEGIN PGP PUBLIC KEY BLOCK-----"), reference);
        for (long reserved : new long[] {1, 16, Long.MIN_VALUE}) {
            assertEquals(reference, export(JOE, reserved), "reserved " + reserved);
        }
    }

    @Test
    void nullArgumentsEndInClearExceptions() {
        NullPointerException pattern = assertThrows(NullPointerException.class, () -> export(null, 0));
        assertEquals("pattern must not be null", pattern.getMessage());
        NullPointerException params = assertThrows(NullPointerException.class,
                () -> ctx.gpgmeOpGenKey(ctx.handle, null));
        assertEquals("params must not be null", params.getMessage());
        GnuPGException key = assertThrows(GnuPGException.class, () -> ctx.gpgmeOpDelete(ctx.handle, 0, true));
        assertEquals(117440567L, key.getErrorValue(), "the bare code 55, counted as GPGME's");
        assertEquals("Invalid value", key.getMessage());
    }

    @Test
    void generationReportsItsResult() {
        assertNull(ctx.gpgmeOpGenkeyResult(ctx.handle));
        ctx.gpgmeOpGenKey(ctx.handle, "<GnupgKeyParms format=\"internal\">\n"
                + "Key-Type: EdDSA\nKey-Curve: ed25519\n"
                + "Subkey-Type: ECDH\nSubkey-Curve: cv25519\n"
                + "Name-Real: Java Sample\nExpire-Date: 0\n%no-protection\n"
                + "</GnupgKeyParms>\n");
        GnuPGGenkeyResult result = ctx.gpgmeOpGenkeyResult(ctx.handle);
        assertNotNull(result);
        assertTrue(result._primary);
        assertTrue(result._sub);
        assertNotNull(result._fpr);
        assertTrue(secretKeys().contains("fpr:::::::::" + result._fpr + ":"), secretKeys());

        GnuPGException e = assertThrows(GnuPGException.class,
                () -> ctx.gpgmeOpGenKey(ctx.handle, "<GnupgKeyParms format=\"internal\">\n"
                        + "Key-Type: Nonsense\nName-Real: Java Sample\n%no-protection\n</GnupgKeyParms>\n"));
        assertNotEquals(0, e.getCode(), e.getMessage());
        assertTrue(e.getMessage().startsWith(e.getDescription()) && !e.getDescription().isEmpty(), e.getMessage());
        assertFalse(secretKeys().isEmpty());
    }

    @Test
    void deletionRemovesThePublicKeyAndTheSecretPartOnlyWhenAllowed() {
        home.importFixture("gpgme/seckey-1.asc");
        GnuPGKey keys = GnuPGKey.PEER;
        long joe = keys.gpgmeGetKey(ctx.handle, JOE);
        try {
            GnuPGException refused = assertThrows(GnuPGException.class,
                    () -> ctx.gpgmeOpDelete(ctx.handle, joe, false));
            assertEquals(117440582L, refused.getErrorValue());
            assertEquals("Conflicting use", refused.getMessage());
            assertTrue(secretKeys().contains(JOE));
            ctx.gpgmeOpDelete(ctx.handle, joe, true);
            assertFalse(secretKeys().contains(JOE));
            assertFalse(home.gpgOutput("--with-colons", "--list-keys").contains(JOE));
        } finally {
            keys.gpgmeKeyUnref(joe);
        }
    }
}
