package com.quillmar.gnupg;

import java.io.IOException;
import java.io.InputStream;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * An input stream that answers its read(byte[], int, int) calls from a script, one step per
 * call, and records each call's offset and length. After the last step it reports the end of
 * the stream.
 */
public class ScriptedInputStream extends InputStream {
    /** One answer to a read call. */
    public sealed interface Step permits Bytes, Count, Fail {}

    /** Copies the bytes into the array and returns their number. */
    public record Bytes(byte[] data) implements Step {}

    /** Returns the count without touching the array (0, or a count the contract rules out). */
    public record Count(int value) implements Step {}

    /** Throws IOException. */
    public record Fail(String message) implements Step {}

    /** Offset and length of one read call. */
    public record Call(int offset, int length) {}

    private final List<Step> steps;
    private final List<Call> calls = new ArrayList<>();

    public ScriptedInputStream(Step... steps) {
        this.steps = Arrays.asList(steps);
    }

    public static Step bytes(byte[] data) {
        return new Bytes(data);
    }

    public static Step count(int value) {
        return new Count(value);
    }

    public static Step fail(String message) {
        return new Fail(message);
    }

    @Override
    public int read() {
        throw new UnsupportedOperationException("only read(byte[], int, int) is expected");
    }

    @Override
    public int read(byte[] b, int off, int len) throws IOException {
        int index = calls.size();
        calls.add(new Call(off, len));
        if (index >= steps.size()) {
            return -1;
        }
        Step step = steps.get(index);
        if (step instanceof Bytes s) {
            System.arraycopy(s.data(), 0, b, off, s.data().length);
            return s.data().length;
        }
        if (step instanceof Count c) {
            return c.value();
        }
        throw new IOException(((Fail) step).message());
    }

    /** The read calls made so far, in order. */
    public List<Call> calls() {
        return calls;
    }
}
