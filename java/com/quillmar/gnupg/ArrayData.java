package com.quillmar.gnupg;

import java.util.Objects;

/**
 * A GPGME data object over Java byte arrays, for the byte[] forms: a source reads the caller's
 * array as the engine asks, region by region, without copying it first (the array must not change
 * while the operation runs); a sink gathers the output natively and hands it out as one array of
 * the exact size. Made for one operation and closed at its end.
 */
final class ArrayData implements AutoCloseable {
    static {
        NativeLibrary.load();
    }

    /**
     * The capacity of a sink's first chunk; each further chunk doubles it, up to 16 MiB. Most
     * outputs of small messages fit the first.
     */
    static final int FIRST_CHUNK = 64 << 10;

    private final long state;
    /** The GPGME data handle that operations take. */
    final long handle;
    private boolean closed;

    private ArrayData(long state) {
        this.state = state;
        this.handle = data(state);
    }

    /** Reads input from the array, which stays the caller's. */
    static ArrayData reading(byte[] bytes) {
        return new ArrayData(source(Objects.requireNonNull(bytes, "bytes")));
    }

    /** Gathers output. */
    static ArrayData writing() {
        return writing(FIRST_CHUNK);
    }

    /** Gathers output, in a first chunk of the given capacity. */
    static ArrayData writing(int firstChunk) {
        return new ArrayData(sink(firstChunk));
    }

    /**
     * Everything written so far, in one array; the gathered memory is freed and the sink is empty
     * afterwards. A source gives an empty array.
     */
    byte[] toByteArray() {
        if (closed) {
            throw new IllegalStateException("the ArrayData is closed");
        }
        return take(state);
    }

    @Override
    public void close() {
        if (!closed) {
            closed = true;
            release(state);
        }
    }

    static native long source(byte[] bytes);

    static native long sink(int firstChunk);

    static native long data(long state);

    static native byte[] take(long state);

    static native void release(long state);
}
