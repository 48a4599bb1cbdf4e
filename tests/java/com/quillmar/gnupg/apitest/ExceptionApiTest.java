package com.quillmar.gnupg.apitest;

import static com.quillmar.gnupg.apitest.Keyrings.ALPHA;
import static com.quillmar.gnupg.apitest.Keyrings.JOE;
import static com.quillmar.gnupg.apitest.Keyrings.ZULU;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.DecryptOptions;
import com.quillmar.gnupg.EncryptOptions;
import com.quillmar.gnupg.ErrorCode;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.SignOptions;
import com.quillmar.gnupg.TestHome;
import com.quillmar.gnupg.VerifyOptions;
import java.lang.reflect.Field;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

/**
 * What a GnuPGException reads from the message and reason the natives give it, and what real
 * failures of the public API say.
 */
class ExceptionApiTest {
    /** An exception as a native raises it: the message, then the reason written into its field. */
    private static GnuPGException raised(String message, String reason) throws ReflectiveOperationException {
        GnuPGException e = new GnuPGException(message);
        Field field = GnuPGException.class.getDeclaredField("engineReason");
        field.setAccessible(true);
        field.set(e, reason);
        return e;
    }

    @Test
    void oneNumberingAndAMessageThatSaysWhy() throws ReflectiveOperationException {
        String refused = "recipient 1BC8D57E (Bob <bob@example.org>): key expired";
        Object[][] cases = {
            // raised, reason; message, reason seen, code, source, value, constant
            {"117440570: No data", null, "No data", null, 58, 7, 117440570L, ErrorCode.NO_DATA},
            {"58: No data", null, "No data", null, 58, 7, 117440570L, ErrorCode.NO_DATA},
            {"117440520: Bad signature", "not signed by X", "Bad signature: not signed by X", "not signed by X",
                8, 7, 117440520L, ErrorCode.BAD_SIGNATURE},
            {"8: Bad signature", "not signed by X", "Bad signature: not signed by X", "not signed by X",
                8, 7, 117440520L, ErrorCode.BAD_SIGNATURE},
            {"53: Unusable public key", refused, "Unusable public key: " + refused, refused,
                53, 7, 117440565L, ErrorCode.UNUSABLE_PUBKEY},
            {"67108875: Bad passphrase", null, "Bad passphrase", null, 11, 4, 67108875L, ErrorCode.BAD_PASSPHRASE},
            {"107: Ambiguous name", null, "Ambiguous name", null, 107, 7, 117440619L, ErrorCode.AMBIGUOUS},
            {"117440539: Not found", null, "Not found", null, 27, 7, 117440539L, ErrorCode.NOT_FOUND},
            {"32859: No space left on device", null, "No space left on device", null,
                32859, 7, 117473371L, ErrorCode.ENOSPC},
            // gpg's names for the descriptors GPGME hands it
            {"117440513: General error", "gpg: -&17: signing failed: No space left on device",
                "General error: gpg: signing failed: No space left on device",
                "gpg: signing failed: No space left on device", 1, 7, 117440513L, ErrorCode.GENERAL},
            // status lines and diagnostics that only repeat the description, and ones that add to it
            {"117440565: Unusable public key", refused + "; FAILURE encrypt: Unusable public key; "
                + "gpg: -&17: encryption failed: unusable public key", "Unusable public key: " + refused, refused,
                53, 7, 117440565L, ErrorCode.UNUSABLE_PUBKEY},
            {"117440565: Unusable public key", "FAILURE encrypt: Unusable public key", "Unusable public key", null,
                53, 7, 117440565L, ErrorCode.UNUSABLE_PUBKEY},
            {"67108875: Bad passphrase", "ERROR pkdecrypt_failed: Bad passphrase; FAILURE decrypt: Bad passphrase",
                "Bad passphrase: ERROR pkdecrypt_failed: Bad passphrase", "ERROR pkdecrypt_failed: Bad passphrase",
                11, 4, 67108875L, ErrorCode.BAD_PASSPHRASE},
            {"117440513: General error", "FAILURE sign: General error; gpg: signing failed: General error | "
                + "gpg: writing to 'out' failed: No space left on device",
                "General error: gpg: writing to 'out' failed: No space left on device",
                "gpg: writing to 'out' failed: No space left on device", 1, 7, 117440513L, ErrorCode.GENERAL},
            {"117440513: General error", "FAILURE sign: Bad passphrase; gpg: key 1234: General error",
                "General error: FAILURE sign: Bad passphrase; gpg: key 1234: General error",
                "FAILURE sign: Bad passphrase; gpg: key 1234: General error", 1, 7, 117440513L, ErrorCode.GENERAL},
            {"117456895: End of file", "gpg: can't open '-&33': Broken pipe | gpg: -&34: read error",
                "End of file: gpg: can't open the data: Broken pipe | gpg: read error",
                "gpg: can't open the data: Broken pipe | gpg: read error", 16383, 7, 117456895L, ErrorCode.EOF},
            {"117456895: End of file", "-&5: ", "End of file", null, 16383, 7, 117456895L, ErrorCode.EOF},
            {"117440512: Success", "a-&b stays", "Success: a-&b stays", "a-&b stays", 0, 7, 117440512L,
                ErrorCode.OTHER},
            // codes without a constant keep their number
            {"117444833: Unknown error code", null, "Unknown error code", null, 4321, 7, 117444833L, ErrorCode.OTHER},
            {"4294967295: all bits", null, "all bits", null, 65535, 127, 2130771967L, ErrorCode.OTHER},
            // no error value
            {"4294967296: too large", null, "4294967296: too large", null, 0, 0, 0L, ErrorCode.OTHER},
            {"12a: not a number", "why", "12a: not a number: why", "why", 0, 0, 0L, ErrorCode.OTHER},
            {"no value at all", null, "no value at all", null, 0, 0, 0L, ErrorCode.OTHER},
            {null, "only a reason", "only a reason", "only a reason", 0, 0, 0L, ErrorCode.OTHER},
        };
        for (Object[] c : cases) {
            GnuPGException e = raised((String) c[0], (String) c[1]);
            String where = c[0] + " / " + c[1];
            assertEquals(c[2], e.getMessage(), where);
            assertEquals(c[3], e.getEngineReason(), where);
            assertEquals(c[4], e.getCode(), where);
            assertEquals(c[5], e.getSource(), where);
            assertEquals(c[6], e.getErrorValue(), where);
            assertEquals(c[7], e.getErrorCode(), where);
            assertEquals(e.getMessage(), e.toString().substring(GnuPGException.class.getName().length() + 2), where);
        }
        assertNull(new GnuPGException(null).getMessage());
    }

    @Test
    void everyConstantIsFoundByItsCode() {
        Set<Integer> codes = new HashSet<>();
        for (ErrorCode c : ErrorCode.values()) {
            if (c == ErrorCode.OTHER) {
                continue;
            }
            assertEquals(true, codes.add(c.getCode()), c + " has a code of its own");
            GnuPGException e = new GnuPGException(c.getCode() + ": " + c.getDescription());
            assertEquals(c, e.getErrorCode());
            assertEquals(c.getDescription(), e.getDescription());
        }
        assertEquals(ErrorCode.OTHER, ErrorCode.of(-1));
    }

    @Test
    void realFailuresSayWhyInTheirMessage() {
        try (TestHome home = TestHome.create(true).importFixture("gpgme/pubdemo.asc")
                        .importFixture("gpgme/secdemo.asc").importFixture("gpgme/pubkey-1.asc");
                GnuPGContext ctx = Keyrings.on(home);
                GnuPGContext wrong = Keyrings.on(home)) {
            ctx.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
            wrong.setPassphraseProvider(PassphraseProvider.of("not the passphrase"));
            String signed = ctx.sign("signed text\n", SignOptions.clear().by(ALPHA)).getText();
            // The demo keys are certified by nobody: Alpha trusted as given.
            String message = ctx.encrypt("secret text\n", EncryptOptions.to(ALPHA).alwaysTrust()).getText();
            Object[][] cases = {
                // what, the failure, its constant, what its message says beyond GPGME's text
                {"untrusted recipient", (Executable) () -> ctx.encrypt("x", EncryptOptions.to(JOE)),
                    ErrorCode.UNUSABLE_PUBKEY,
                    List.of("recipient " + JOE + " (Joe Random Hacker", "<joe@example.com>): Public key not trusted")},
                {"tampered text", (Executable) () -> ctx.verify(signed.replace("signed", "forged"), VerifyOptions.any()),
                    ErrorCode.BAD_SIGNATURE, List.of("signature by " + ALPHA.substring(24), "<alfa@example.net>")},
                {"another signer demanded", (Executable) () -> ctx.verify(signed, VerifyOptions.signedBy(ZULU)),
                    ErrorCode.BAD_SIGNATURE, List.of("not signed by " + ZULU, "found good signature by " + ALPHA)},
                {"wrong passphrase", (Executable) () -> wrong.decrypt(message, DecryptOptions.defaults()),
                    ErrorCode.BAD_PASSPHRASE, List.of("pkdecrypt_failed: Bad passphrase")},
            };
            for (Object[] c : cases) {
                GnuPGException e = assertThrows(GnuPGException.class, (Executable) c[1], (String) c[0]);
                String where = c[0] + ": " + e.getMessage();
                assertEquals(c[2], e.getErrorCode(), where);
                assertNotNull(e.getEngineReason(), where);
                assertEquals(e.getDescription() + ": " + e.getEngineReason(), e.getMessage(), where);
                assertEquals(((ErrorCode) c[2]).getDescription(), e.getDescription(), where);
                for (Object said : (List<?>) c[3]) {
                    assertTrue(e.getMessage().contains((String) said), where + " says " + said);
                }
                assertFalse(e.getMessage().contains("-&"), where);
            }
        }
    }

    @Test
    void aMissingKeyAndAMissingMessageAreNamed() {
        String missing = "0123456789ABCDEF0123456789ABCDEF01234567";
        try (TestHome home = TestHome.create(); GnuPGContext ctx = Keyrings.on(home)) {
            GnuPGException e = assertThrows(GnuPGException.class, () -> ctx.getKey(missing));
            assertEquals(ErrorCode.NOT_FOUND, e.getErrorCode(), e.getMessage());
            assertTrue(e.getMessage().startsWith("Not found: ") && e.getMessage().contains(missing), e.getMessage());
            for (Executable noData : List.<Executable>of(() -> ctx.decrypt("just text\n", DecryptOptions.defaults()),
                    () -> ctx.verify("just text\n", VerifyOptions.any()))) {
                GnuPGException none = assertThrows(GnuPGException.class, noData);
                assertEquals(ErrorCode.NO_DATA, none.getErrorCode(), none.getMessage());
                assertNotNull(none.getEngineReason(), none.getMessage());
            }
        }
    }
}
