package com.quillmar.gnupg;

import java.nio.charset.StandardCharsets;
import java.time.Instant;
import java.util.Arrays;
import java.util.StringJoiner;

/**
 * What every value of the API shares: two values are equal when they are of the same class and
 * hold the same content (arrays compared element by element, bytes by bytes), and the text names
 * the class and its key fields, as in {@code Subkey[fingerprint=..., algorithm=EdDSA]}.
 */
abstract class Value {
    /** Every field the value holds, in a fixed order: what equality and the hash are of. */
    abstract Object[] content();

    /** The fields that the text shows, as name and value in turn; a null value is left out. */
    abstract Object[] keyFields();

    /** The instant of GPGME's seconds since the epoch; null for 0, which GPGME uses for unknown or never. */
    static Instant instant(long epochSeconds) {
        return epochSeconds == 0 ? null : Instant.ofEpochSecond(epochSeconds);
    }

    /** A copy of an output the value holds, so that callers cannot change it; null stays null. */
    static byte[] copy(byte[] output) {
        return output == null ? null : output.clone();
    }

    /** An output the value holds decoded as UTF-8; null stays null. */
    static String utf8(byte[] output) {
        return output == null ? null : new String(output, StandardCharsets.UTF_8);
    }

    @Override
    public final boolean equals(Object other) {
        return other != null && other.getClass() == getClass()
                && Arrays.deepEquals(content(), ((Value) other).content());
    }

    @Override
    public final int hashCode() {
        return Arrays.deepHashCode(content());
    }

    @Override
    public final String toString() {
        Object[] fields = keyFields();
        StringJoiner text = new StringJoiner(", ", getClass().getSimpleName() + "[", "]");
        for (int i = 0; i < fields.length; i += 2) {
            if (fields[i + 1] != null) {
                text.add(fields[i] + "=" + fields[i + 1]);
            }
        }
        return text.toString();
    }
}
