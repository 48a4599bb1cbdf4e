package com.quillmar.gnupg.apitest;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.quillmar.gnupg.GnuPGException;
import org.junit.jupiter.api.Test;

/** The error value, code and source that GnuPGException reads from its message. */
class ExceptionApiTest {
    @Test
    void valueCodeAndSourceComeFromTheMessage() {
        Object[][] cases = {
            // message, value, code, source, description
            {"117440520: Bad signature", 117440520L, 8, 7, "Bad signature"},
            {"67108875: Bad passphrase", 67108875L, 11, 4, "Bad passphrase"},
            {"99: Operation cancelled", 99L, 99, 0, "Operation cancelled"},
            {"4294967295: all bits", 4294967295L, 65535, 127, "all bits"},
            {"4294967296: too large", 0L, 0, 0, "4294967296: too large"},
            {"12a: not a number", 0L, 0, 0, "12a: not a number"},
            {": no number", 0L, 0, 0, ": no number"},
            {"no value at all", 0L, 0, 0, "no value at all"},
        };
        for (Object[] c : cases) {
            GnuPGException e = new GnuPGException((String) c[0]);
            assertEquals(c[1], e.getErrorValue(), (String) c[0]);
            assertEquals(c[2], e.getCode(), (String) c[0]);
            assertEquals(c[3], e.getSource(), (String) c[0]);
            assertEquals(c[4], e.getDescription(), (String) c[0]);
            assertEquals(c[0], e.getMessage());
        }
        assertEquals(0, new GnuPGException(null).getCode());
    }
}
