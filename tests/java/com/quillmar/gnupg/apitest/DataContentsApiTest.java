package com.quillmar.gnupg.apitest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import com.quillmar.gnupg.GnuPGData;
import java.nio.charset.StandardCharsets;
import java.util.Random;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** A buffer's contents read back whole, at sizes around the 1 KiB chunks they travel in. */
class DataContentsApiTest {
    @ParameterizedTest
    @ValueSource(ints = {0, 1, 1023, 1024, 1025, 3 * 1024 + 7, (1 << 20) + 3})
    void toByteArrayGivesExactlyTheContentsEveryTime(int size) {
        byte[] bytes = new byte[size];
        new Random(size).nextBytes(bytes);
        try (GnuPGData data = GnuPGData.of(bytes)) {
            assertArrayEquals(bytes, data.toByteArray());
            assertArrayEquals(bytes, data.toByteArray(), "a second read gives the same bytes");
        }
    }

    @ParameterizedTest
    @ValueSource(ints = {0, 1025})
    void toUtf8StringDecodesTheWholeContents(int repeat) {
        String text = "Grüße 東京 ".repeat(repeat);
        try (GnuPGData data = GnuPGData.of(text)) {
            assertEquals(text, data.toUtf8String());
            assertEquals(text.getBytes(StandardCharsets.UTF_8).length, data.toByteArray().length);
        }
    }
}
