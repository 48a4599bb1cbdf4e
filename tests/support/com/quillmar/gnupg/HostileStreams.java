package com.quillmar.gnupg;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;

/** Streams that break their contract in the ways the hostile-input tests need. */
public final class HostileStreams {
    private HostileStreams() {
    }

    /**
     * An input stream whose read returns {@code count} for the first {@code times} calls and -1
     * after that; {@code count} may lie outside -1..len. Counts the calls.
     */
    public static class Counting extends InputStream {
        private final int count;
        private final int times;
        public int calls;

        public Counting(int count, int times) {
            this.count = count;
            this.times = times;
        }

        @Override
        public int read() {
            return -1;
        }

        @Override
        public int read(byte[] b, int off, int len) {
            return calls++ < times ? count : -1;
        }
    }

    /** An input stream that throws on every read. */
    public static class ThrowingInput extends InputStream {
        @Override
        public int read() throws IOException {
            throw new IOException("hostile read");
        }

        @Override
        public int read(byte[] b, int off, int len) throws IOException {
            throw new IOException("hostile read");
        }
    }

    /** An output stream that throws on every write. */
    public static class ThrowingOutput extends OutputStream {
        @Override
        public void write(int b) throws IOException {
            throw new IOException("hostile write");
        }

        @Override
        public void write(byte[] b, int off, int len) throws IOException {
            throw new IOException("hostile write");
        }
    }
}
