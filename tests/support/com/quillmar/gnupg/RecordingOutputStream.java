package com.quillmar.gnupg;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.util.ArrayList;
import java.util.List;

/**
 * An output stream that keeps the bytes written to it and the offset and length of every
 * write(byte[], int, int) call; it can be told to throw at a given call.
 */
public class RecordingOutputStream extends OutputStream {
    /** Offset and length of one write call. */
    public record Call(int offset, int length) {}

    private final ByteArrayOutputStream bytes = new ByteArrayOutputStream();
    private final List<Call> calls = new ArrayList<>();
    private final int throwAtCall;

    /** A stream that never throws. */
    public RecordingOutputStream() {
        this(-1);
    }

    /** A stream whose write call number throwAtCall (from 0) throws IOException. */
    public RecordingOutputStream(int throwAtCall) {
        this.throwAtCall = throwAtCall;
    }

    @Override
    public void write(int b) {
        throw new UnsupportedOperationException("only write(byte[], int, int) is expected");
    }

    @Override
    public void write(byte[] b, int off, int len) throws IOException {
        if (calls.size() == throwAtCall) {
            throw new IOException("write " + throwAtCall + " refused");
        }
        calls.add(new Call(off, len));
        bytes.write(b, off, len);
    }

    /** The calls that completed, in order. */
    public List<Call> calls() {
        return calls;
    }

    /** Everything written so far. */
    public byte[] toByteArray() {
        return bytes.toByteArray();
    }
}
