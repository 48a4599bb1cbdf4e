package com.quillmar.gnupg;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.Path;
import java.util.Objects;

/**
 * A data object that one form gives an operation for the length of the call: over the caller's
 * array, stream, file or buffer, or an array that gathers the output. It is opened for the role
 * the operation gives it, finished once the operation succeeded (the gathered output taken, a
 * stream's output flushed, a file's output moved into place) and released in every case.
 */
abstract class OperationData implements AutoCloseable {
    /** The caller's value for one data object of an operation, opened for the role that the operation gives it. */
    @FunctionalInterface
    interface Source {
        OperationData open(Operation.Role role, OperationRunner.Flow flow) throws IOException;
    }

    /** An action on the data object that may fail on the caller's stream or file. */
    @FunctionalInterface
    private interface Step {
        void run() throws IOException;
    }

    /** The GPGME data handle that the operation takes; 0 for none. */
    final long handle;

    OperationData(long handle) {
        this.handle = handle;
    }

    /** Called once the operation succeeded. */
    void finish() throws IOException {
    }

    /** The output this data object gathered, once finished; null for one that gathers nothing. */
    byte[] gathered() {
        return null;
    }

    @Override
    public abstract void close() throws IOException;

    /** Nothing: the operation has no such data object. */
    static final Source NONE = (role, flow) -> none(role, "nothing");

    /** An array that gathers the operation's output, or nothing for an operation that writes none. */
    static final Source GATHERED = (role, flow) -> {
        if (role != Operation.Role.WRITES) {
            return none(role, "an array that gathers output");
        }
        ArrayData out = ArrayData.writing();
        return new OperationData(out.handle) {
            private byte[] output;

            @Override
            void finish() {
                output = out.toByteArray();
            }

            @Override
            byte[] gathered() {
                return output;
            }

            @Override
            public void close() {
                out.close();
            }
        };
    };

    /** The caller's array, read as the engine asks. */
    static Source of(byte[] bytes) {
        Objects.requireNonNull(bytes, "input");
        return serving(Operation.Role.READS, "an array", flow -> {
            ArrayData in = ArrayData.reading(bytes);
            return of(in.handle, OperationData::nothing, in::close);
        });
    }

    /** The caller's input stream, read as the engine asks and left open. */
    static Source of(InputStream input) {
        Objects.requireNonNull(input, "input");
        return serving(Operation.Role.READS, "an input stream", flow -> reading(StreamData.reading(input, flow)));
    }

    /** The caller's output stream, written as the engine writes within the flow's limit, and left open. */
    static Source of(OutputStream output) {
        Objects.requireNonNull(output, "output");
        return serving(Operation.Role.WRITES, "an output stream", flow -> {
            StreamData out = StreamData.writing(output, flow);
            return of(out.handle, out::flush, out::close);
        });
    }

    /** A file that GPGME reads itself, or that receives the output as {@link FileOutput} writes it. */
    static Source of(Path file) {
        Objects.requireNonNull(file, "file");
        Source input = serving(Operation.Role.READS, "a file", flow -> reading(StreamData.reading(file, flow)));
        return (role, flow) -> role == Operation.Role.WRITES ? FileOutput.open(file, flow) : input.open(role, flow);
    }

    /** Opens a data object for the flow of the call. */
    @FunctionalInterface
    private interface Opener {
        OperationData open(OperationRunner.Flow flow) throws IOException;
    }

    /** A source that serves one role only. */
    private static Source serving(Operation.Role served, String what, Opener opener) {
        return (role, flow) -> {
            require(role, served, what);
            return opener.open(flow);
        };
    }

    private static OperationData reading(StreamData in) {
        return of(in.handle, OperationData::nothing, in::close);
    }

    /** The caller's buffer, held for the call; as an output it must be empty. */
    static Source of(GnuPGData buffer) {
        Objects.requireNonNull(buffer, "buffer");
        return (role, flow) -> {
            if (role == Operation.Role.NONE) {
                return none(role, "a buffer");
            }
            long held = role == Operation.Role.WRITES ? buffer.acquireAsOutput() : buffer.acquire();
            return of(held, OperationData::nothing, buffer::release);
        };
    }

    private static OperationData of(long handle, Step finish, Step release) {
        return new OperationData(handle) {
            @Override
            void finish() throws IOException {
                finish.run();
            }

            @Override
            public void close() throws IOException {
                release.run();
            }
        };
    }

    private static void nothing() {
    }

    private static OperationData none(Operation.Role role, String what) {
        require(role, Operation.Role.NONE, what);
        return of(0, OperationData::nothing, OperationData::nothing);
    }

    /** A form of this package that hands an operation the wrong kind of data is a fault of the package. */
    private static void require(Operation.Role role, Operation.Role served, String what) {
        if (role != served) {
            throw new IllegalStateException(what + " cannot be the data object that an operation " + role);
        }
    }
}
