package com.quillmar.gnupg;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.Path;

/**
 * A GPGME data object through which an operation's payload flows instead of being stored: one
 * that reads from an {@link InputStream} or writes into an {@link OutputStream} as the engine
 * asks, in chunks of one array reused for the whole operation, or one on a file's descriptor.
 * Made for one operation and closed at its end; a stream's exception ends the operation and
 * reaches the caller unchanged.
 */
final class StreamData implements AutoCloseable {
    static {
        NativeLibrary.load();
    }

    /**
     * Bytes per upcall into a stream. GPGME hands its callbacks a few KiB at a time; gathering
     * them into larger chunks saves upcalls (scripts/streaming.sh measures the choice; the
     * property exists for that measurement).
     */
    static final int CHUNK = Math.max(1, Integer.getInteger("gpgmebridge.streamChunk", 64 << 10));

    private final long state;
    /** The GPGME data handle that operations take. */
    final long handle;

    private StreamData(long state) {
        this.state = state;
        this.handle = data(state);
    }

    /** Reads input from the stream, which is left open. */
    static StreamData reading(InputStream input) {
        return new StreamData(source(input, CHUNK));
    }

    /** Writes output into the stream, which is left open; more than limit bytes (0: no limit) ends the operation. */
    static StreamData writing(OutputStream output, long limit) {
        return new StreamData(sink(output, CHUNK, limit));
    }

    /** Reads input from a file. */
    static StreamData reading(Path file) throws IOException {
        return new StreamData(file(file.toString(), false));
    }

    /** Writes output into a file, made or emptied. */
    static StreamData writing(Path file) throws IOException {
        return new StreamData(file(file.toString(), true));
    }

    /** Hands what is gathered for the output stream to it; call after the operation succeeded. */
    void flush() throws IOException {
        flush(state);
    }

    @Override
    public void close() {
        release(state);
    }

    static native long source(InputStream input, int chunk);

    static native long sink(OutputStream output, int chunk, long limit);

    static native long file(String path, boolean writing) throws IOException;

    static native long data(long state);

    static native void flush(long state) throws IOException;

    static native void release(long state);
}
