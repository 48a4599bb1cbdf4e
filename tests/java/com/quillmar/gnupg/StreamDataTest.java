package com.quillmar.gnupg;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

class StreamDataTest {
    /** GPGME makes data objects once a context has initialised it; this one runs no operation. */
    @BeforeAll
    static void initialiseGpgme() {
        new GnuPGContext().close();
    }

    /**
     * A second close releases nothing: neither the state again nor the descriptor, which by then
     * another file has most likely been given.
     */
    @Test
    void closingAgainReleasesNothingMore(@TempDir Path dir) throws IOException {
        StreamData first = StreamData.writing(dir.resolve("first"), new OperationRunner.Flow(0, null));
        first.close();
        Path second = dir.resolve("second");
        try (FileChannel other = FileChannel.open(second, StandardOpenOption.CREATE, StandardOpenOption.WRITE)) {
            first.close();
            other.write(ByteBuffer.wrap("kept".getBytes(StandardCharsets.UTF_8)));
        }
        assertEquals("kept", Files.readString(second));
    }
}
