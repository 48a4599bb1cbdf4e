package com.quillmar.gnupg;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.LinkedHashMap;
import java.util.Map;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

/** An engine program that ends at once, set through the native that does not check it. */
class EngineEndTest {
    private static final String ZULU = "23FD347A419429BACCD5E72D6BC4778054ACD246";

    @Test
    void operationsWhoseOutputIsCertainFailWhenTheEngineEndsWithout() {
        try (TestHome home = TestHome.create().importFixture("gpgme/pubdemo.asc");
                GnuPGContext ctx = new GnuPGContext()) {
            ctx.setHomeDirectory(home.path());
            try (GnuPGKey zulu = ctx.getKey(ZULU)) {
                ctx.gpgmeCtxSetEngineInfo(ctx.handle, Protocol.OPENPGP.code(), "/bin/true", home.path());
                Map<String, Executable> operations = new LinkedHashMap<>();
                operations.put("encrypt", () -> ctx.encrypt("text", zulu));
                operations.put("encryptAndSign", () -> ctx.encryptAndSign(new byte[] {1}, zulu));
                operations.put("sign", () -> ctx.sign("text"));
                operations.put("decrypt", () -> ctx.decrypt("-----BEGIN PGP MESSAGE-----\n\n-----END PGP MESSAGE-----\n"));
                operations.put("importKeys", () -> ctx.importKeys(TestHome.fixtureBytes("gpgme/pubkey-1.asc")));
                for (Map.Entry<String, Executable> op : operations.entrySet()) {
                    GnuPGException e = assertThrows(GnuPGException.class, op.getValue(), op.getKey());
                    assertTrue(e.getEngineReason() != null && e.getEngineReason().contains("ended before it finished"),
                            op.getKey() + ": " + e.getMessage() + " / " + e.getEngineReason());
                    // Whether GPGME reports success, "No data" or "General error", the code says why.
                    assertEquals(GnuPGException.UNFINISHED, e.getCode(), op.getKey() + ": " + e.getMessage());
                }
            }
        }
    }
}
