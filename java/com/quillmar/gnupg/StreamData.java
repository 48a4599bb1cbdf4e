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

    /** The native state; 0 once closed. */
    private long state;
    /** The GPGME data handle that operations take. */
    final long handle;

    private StreamData(long state) {
        this.state = state;
        this.handle = data(state);
    }

    /** Reads input from the stream, which is left open, counting for the flow's meter. */
    static StreamData reading(InputStream input, OperationRunner.Flow flow) {
        return new StreamData(source(input, CHUNK, flow.meter));
    }

    /**
     * Writes output into the stream, which is left open; more than the flow's limit ends the
     * operation.
     */
    static StreamData writing(OutputStream output, OperationRunner.Flow flow) {
        return new StreamData(sink(output, CHUNK, flow.limit, flow.meter));
    }

    /** Reads input from a file, counting for the flow's meter. */
    static StreamData reading(Path file, OperationRunner.Flow flow) throws IOException {
        return new StreamData(file(file.toString(), false, 0, flow.meter, CHUNK));
    }

    /** Writes output into a file, made or emptied, within the flow's limit. */
    static StreamData writing(Path file, OperationRunner.Flow flow) throws IOException {
        return new StreamData(file(file.toString(), true, flow.limit, flow.meter, CHUNK));
    }

    /**
     * Hands what is gathered for the output stream or file to it, and the last count to the
     * meter; call after the operation succeeded.
     */
    void flush() throws IOException {
        flush(state);
    }

    /** Releases the data object; closing again does nothing. */
    @Override
    public void close() {
        long released = state;
        state = 0;
        if (released != 0) {
            release(released);
        }
    }

    /** A data object that reads the stream a chunk at a time; meter (may be null) hears each chunk. */
    static native long source(InputStream input, int chunk, ProgressMeter meter);

    /** A data object that writes the stream a chunk at a time, within limit bytes (0: none). */
    static native long sink(OutputStream output, int chunk, long limit, ProgressMeter meter);

    /**
     * A data object that reads or writes the file through its descriptor in callbacks of its own,
     * chunk bytes at a time (writes are gathered to that size), telling the meter (may be null)
     * every chunk bytes; more than limit bytes (0: none) of output end the operation.
     */
    static native long file(String path, boolean writing, long limit, ProgressMeter meter, int chunk)
            throws IOException;

    static native long data(long state);

    static native void flush(long state) throws IOException;

    static native void release(long state);
}
