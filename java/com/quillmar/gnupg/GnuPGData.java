package com.quillmar.gnupg;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.util.Objects;

/**
 * A GPGME data buffer: bytes held in memory that operations read their input from and write
 * their output into.
 *
 * <p>Most programs never need one: the String, byte[] and stream forms of the operations of
 * {@link GnuPGContext} make and release their buffers themselves. A buffer is for the cases
 * where the context's settings should apply exactly as they stand (the operations that take
 * buffers change neither text mode nor armor), or where the same input goes to several
 * operations.
 *
 * <p>Make a buffer with {@link #of(byte[])}, {@link #of(String)} or {@link #from(InputStream)}
 * for input, and with {@link #create()} for output; read the output with
 * {@link #toByteArray()}, {@link #toUtf8String()} or {@link #writeTo(OutputStream)}. An output
 * buffer must be empty: an operation writes from the start of its buffer and would leave the
 * tail of earlier contents behind, so a buffer that holds bytes is refused as output.
 *
 * <p>A buffer is {@link AutoCloseable}; closing frees it, and one that was forgotten is freed
 * after it becomes unreachable. A buffer is used by one operation at a time: using it in a
 * second operation while the first still runs raises {@link IllegalStateException}.
 *
 * <pre>{@code
 * try (GnuPGData in = GnuPGData.of("Hello"); GnuPGData out = GnuPGData.create()) {
 *     ctx.sign(in, out, SignOptions.clear().by("alice@example.org"));
 *     String signed = out.toUtf8String();
 * }
 * }</pre>
 */
public class GnuPGData extends NativeOwner {
    static {
        NativeLibrary.load();
    }

    /** The object without a buffer of its own through which the natives are called. */
    static final GnuPGData PEER = new GnuPGData(0, false);

    /** Whether the buffer may hold bytes: made from content, or written to by an operation. */
    private boolean hasContent;

    private GnuPGData(long handle, boolean hasContent) {
        super(handle, Sharing.EXCLUSIVE, "GnuPGData buffer", data -> PEER.gpgmeDataRelease(data));
        this.hasContent = hasContent;
        track();
    }

    /**
     * Makes an empty buffer, for the output of an operation.
     *
     * @return a new empty buffer
     * @throws GnuPGException if GPGME cannot make the buffer
     */
    public static GnuPGData create() {
        return new GnuPGData(PEER.gpgmeDataNew(), false);
    }

    /**
     * Makes a buffer holding a copy of the given bytes.
     *
     * @param bytes the contents
     * @return a new buffer
     * @throws GnuPGException if GPGME cannot make the buffer
     */
    public static GnuPGData of(byte[] bytes) {
        Objects.requireNonNull(bytes, "bytes");
        return new GnuPGData(PEER.gpgmeDataNewFromMem(bytes), true);
    }

    /**
     * Makes a buffer holding the UTF-8 encoding of the given text.
     *
     * @param text the contents
     * @return a new buffer
     * @throws GnuPGException if GPGME cannot make the buffer
     */
    public static GnuPGData of(String text) {
        Objects.requireNonNull(text, "text");
        return of(text.getBytes(StandardCharsets.UTF_8));
    }

    /**
     * Makes a buffer holding everything the stream delivers up to its end. The stream is read
     * but not closed.
     *
     * @param in the stream to read
     * @return a new buffer
     * @throws IOException if the stream fails; the buffer is then released
     * @throws GnuPGException if GPGME cannot make the buffer
     */
    public static GnuPGData from(InputStream in) throws IOException {
        Objects.requireNonNull(in, "in");
        GnuPGData data = new GnuPGData(PEER.gpgmeDataNew(), true);
        boolean done = false;
        try {
            data.gpgmeDataRead(data.handle, in);
            done = true;
            return data;
        } finally {
            if (!done) {
                data.close();
            }
        }
    }

    /**
     * Writes the whole contents of the buffer into the stream, from its first byte. The stream
     * is neither flushed nor closed.
     *
     * @param out the stream to write to
     * @throws IOException if the stream fails
     * @throws IllegalStateException if the buffer is closed or in use
     */
    public void writeTo(OutputStream out) throws IOException {
        Objects.requireNonNull(out, "out");
        using(h -> {
            gpgmeDataWrite(h, out);
            return null;
        });
    }

    /**
     * Returns a copy of the whole contents.
     *
     * @return the bytes the buffer holds
     * @throws IllegalStateException if the buffer is closed or in use
     */
    public byte[] toByteArray() {
        return using(this::contents);
    }

    /**
     * The whole contents in one array of the exact size: a first pass counts the bytes, a second
     * copies them into place. Collecting them in a growing ByteArrayOutputStream would hold up to
     * three times the contents at once (the full array, its doubled successor, then the trimmed
     * copy), which for large messages makes the heap, and the process, several times larger.
     */
    private byte[] contents(long h) {
        Counter counter = new Counter();
        gpgmeDataWrite(h, counter);
        if (counter.count > Integer.MAX_VALUE - 8) {
            throw new OutOfMemoryError("the GnuPGData buffer holds more than a Java array can");
        }
        Filler filler = new Filler((int) counter.count);
        gpgmeDataWrite(h, filler);
        if (filler.position != filler.bytes.length) {
            throw new IllegalStateException("the GnuPGData buffer changed while it was read");
        }
        return filler.bytes;
    }

    /** Counts what is written to it. */
    private static final class Counter extends OutputStream {
        long count;

        @Override
        public void write(int b) {
            count++;
        }

        @Override
        public void write(byte[] b, int off, int len) {
            count += len;
        }
    }

    /** Copies what is written to it into an array of a size known beforehand. */
    private static final class Filler extends OutputStream {
        final byte[] bytes;
        int position;

        Filler(int size) {
            bytes = new byte[size];
        }

        @Override
        public void write(int b) {
            write(new byte[] {(byte) b}, 0, 1);
        }

        @Override
        public void write(byte[] b, int off, int len) {
            if (len > bytes.length - position) {
                throw new IllegalStateException("the GnuPGData buffer changed while it was read");
            }
            System.arraycopy(b, off, bytes, position, len);
            position += len;
        }
    }

    /**
     * Returns the contents decoded as UTF-8; bytes that are not UTF-8 become U+FFFD.
     *
     * @return the text the buffer holds
     * @throws IllegalStateException if the buffer is closed or in use
     */
    public String toUtf8String() {
        return new String(toByteArray(), StandardCharsets.UTF_8);
    }

    @Override
    public String toString() {
        return isClosed() ? "GnuPGData[closed]" : "GnuPGData[open]";
    }

    /** Takes the buffer as the output of an operation: it must be empty. */
    synchronized long acquireAsOutput() {
        if (hasContent && !isClosed()) {
            throw new IllegalArgumentException("an output GnuPGData buffer must be empty: use GnuPGData.create()");
        }
        long h = acquire();
        hasContent = true;
        return h;
    }

    native long gpgmeDataNewFromMem(byte[] plain);

    native long gpgmeDataNew();

    native void gpgmeDataWrite(long data, Object out);

    native void gpgmeDataRead(long data, Object in);

    native void gpgmeDataRelease(long data);
}
