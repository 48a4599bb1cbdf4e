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
    @Test
    void operationsWhoseOutputIsCertainFailWhenTheEngineEndsWithout() {
        try (TestHome home = TestHome.create().importFixture("gpgme/pubdemo.asc");
                GnuPGContext ctx = new GnuPGContext(java.nio.file.Path.of(home.path()))) {
            // No keys to look up: a look-up would meet the ended engine before the operation does.
            ctx.gpgmeCtxSetEngineInfo(ctx.handle, Protocol.OPENPGP.code(), "/bin/true", home.path());
            Map<String, Executable> operations = new LinkedHashMap<>();
            operations.put("encrypt", () -> ctx.encrypt("text", EncryptOptions.symmetric()));
            operations.put("encryptAndSign", () -> ctx.encrypt(new byte[] {1},
                    EncryptOptions.symmetric().signing(SignOptions.normal())));
            operations.put("sign", () -> ctx.sign("text", SignOptions.clear()));
            operations.put("decrypt", () -> ctx.decrypt("-----BEGIN PGP MESSAGE-----\n\n-----END PGP MESSAGE-----\n",
                    DecryptOptions.defaults()));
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
