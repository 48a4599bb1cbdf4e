package com.quillmar.gnupg;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;

class ContextTest {
    @Test
    void newContextHasArmorAndTextModeOn() {
        try (GnuPGContext ctx = new GnuPGContext()) {
            assertNotEquals(0, ctx.handle);
            assertEquals(1, ctx.gpgmeGetArmor(ctx.handle));
            assertEquals(1, ctx.gpgmeGetTextmode(ctx.handle));
            ctx.gpgmeSetArmor(ctx.handle, 1L << 32);
            assertEquals(0, ctx.gpgmeGetArmor(ctx.handle));
        }
    }

    @Test
    void engineReportNamesTheOpenPgpEngine() {
        try (GnuPGContext ctx = new GnuPGContext()) {
            ctx.gpgmeGetEngineInfo();
            assertEquals("/usr/bin/gpg", ctx._filename);
            assertNotNull(ctx._version);
            assertNotNull(ctx._reqversion);
            assertEquals(0, ctx._protocol);
        }
    }

    @Test
    void engineErrorsBecomeGnuPGExceptions() {
        try (GnuPGContext ctx = new GnuPGContext(); TestHome home = TestHome.create()) {
            ctx.gpgmeCtxSetEngineInfo(ctx.handle, 0, null, home.path());
            GnuPGException e = assertThrows(GnuPGException.class,
                    () -> ctx.gpgmeCtxSetEngineInfo(ctx.handle, 4711, "/usr/bin/gpg", null));
            assertNotEquals(0, e.getCode(), e.getMessage());
            assertTrue(e.getMessage().startsWith(e.getDescription()) && !e.getDescription().isEmpty(), e.getMessage());
        }
    }
}
