package com.quillmar.gnupg;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.lang.ref.Cleaner;
import java.util.Objects;

/**
 * Runs the calls of one {@link GnuPGContext}: one at a time under the context's lock, on its open
 * handle. An operation also marks the context busy, so that a passphrase provider cannot start a
 * second one on it or close it, and runs with the text mode and armor of its {@link Form},
 * restored afterwards. A new operation is one {@link #call} (or one of the forms built on it)
 * with the native that does the work.
 */
final class OperationRunner {
    /** How an operation treats text mode and armor; see the documentation of the context. */
    enum Form {
        /** Armor on for the call: the output is text. */
        TEXT,
        /** Text mode off for the call: payloads pass byte for byte. */
        BINARY,
        /** The settings as they stand. */
        DATA
    }

    /** A call on the context handle that returns a value. */
    @FunctionalInterface
    interface Call<T> {
        T run(long ctx);
    }

    /** A call on the context handle. */
    @FunctionalInterface
    interface Step {
        void run(long ctx);
    }

    /** An operation from an input buffer into an output buffer. */
    @FunctionalInterface
    interface Transform {
        void run(long ctx, long in, long out);
    }

    /** An operation from an input buffer into an output buffer for a set of keys. */
    @FunctionalInterface
    interface KeyTransform {
        void run(long ctx, long[] keys, long in, long out);
    }

    /** An operation into an output buffer. */
    @FunctionalInterface
    interface Output {
        void run(long ctx, long out);
    }

    /** An operation on one key. */
    @FunctionalInterface
    interface KeyStep {
        void run(long ctx, long key);
    }

    /** Makes the input buffer of an operation. */
    @FunctionalInterface
    interface Source<E extends Exception> {
        GnuPGData open() throws E;
    }

    /** Reads the result out of an operation's output buffer. */
    @FunctionalInterface
    interface Sink<R, E extends Exception> {
        R read(GnuPGData out) throws E;
    }

    private final GnuPGContext context;
    private final Object lock = new Object();
    /** True while an operation runs; guards against the provider re-entering its context. */
    private boolean busy;

    OperationRunner(GnuPGContext context) {
        this.context = context;
    }

    /** Reads settings: under the lock on the open handle; no operation is started. */
    <T> T setting(Call<T> call) {
        synchronized (lock) {
            return call.run(openHandle());
        }
    }

    /** Changes settings: under the lock on the open handle; no operation is started. */
    void change(Step step) {
        setting(ctx -> {
            step.run(ctx);
            return null;
        });
    }

    /** Runs an operation and returns its value. */
    <T> T call(Form form, Call<T> op) {
        synchronized (lock) {
            long ctx = openHandle();
            if (busy) {
                throw new IllegalStateException(
                        "the GnuPGContext is running an operation: a passphrase provider must not use its own context");
            }
            busy = true;
            try {
                long armor = context.gpgmeGetArmor(ctx);
                long textMode = context.gpgmeGetTextmode(ctx);
                if (form == Form.TEXT) {
                    context.gpgmeSetArmor(ctx, 1);
                } else if (form == Form.BINARY) {
                    context.gpgmeSetTextmode(ctx, 0);
                }
                try {
                    return op.run(ctx);
                } finally {
                    context.gpgmeSetArmor(ctx, armor);
                    context.gpgmeSetTextmode(ctx, textMode);
                }
            } finally {
                busy = false;
            }
        }
    }

    /** Runs an operation that returns nothing. */
    void run(Form form, Step op) {
        call(form, ctx -> {
            op.run(ctx);
            return null;
        });
    }

    /** Runs an operation with a key taken for its length. */
    void run(Form form, GnuPGKey key, KeyStep op) {
        key.using(k -> {
            run(form, ctx -> op.run(ctx, k));
            return null;
        });
    }

    /** The String form: UTF-8 in, armored text out. */
    String text(String input, Transform op) {
        Objects.requireNonNull(input, "input");
        return transform(Form.TEXT, () -> GnuPGData.of(input), op, GnuPGData::toUtf8String);
    }

    /** The byte[] form: byte for byte, armor as set. */
    byte[] bytes(byte[] input, Transform op) {
        Objects.requireNonNull(input, "input");
        return transform(Form.BINARY, () -> GnuPGData.of(input), op, GnuPGData::toByteArray);
    }

    /** The stream form: as the byte[] form, the whole payload held in memory. */
    void streams(InputStream input, OutputStream output, Transform op) throws IOException {
        Objects.requireNonNull(input, "input");
        Objects.requireNonNull(output, "output");
        transform(Form.BINARY, () -> GnuPGData.from(input), op, writer(output));
    }

    /** The buffer form: the caller's buffers, the settings as they stand. */
    void buffers(GnuPGData input, GnuPGData output, Transform op) {
        Objects.requireNonNull(input, "input");
        Objects.requireNonNull(output, "output");
        input.using(in -> {
            output(output, (ctx, out) -> op.run(ctx, in, out));
            return null;
        });
    }

    /** An operation that only writes, into a new buffer that the sink reads afterwards. */
    <R, E extends Exception> R output(Form form, Output op, Sink<R, E> sink) throws E {
        try (GnuPGData out = GnuPGData.create()) {
            run(form, ctx -> op.run(ctx, out.handle));
            return sink.read(out);
        }
    }

    /** An operation that only writes, into the caller's empty buffer, the settings as they stand. */
    void output(GnuPGData output, Output op) {
        long out = output.acquireAsOutput();
        try {
            run(Form.DATA, ctx -> op.run(ctx, out));
        } finally {
            output.release();
        }
    }

    /** A sink that writes the whole output into a stream. */
    static Sink<Void, IOException> writer(OutputStream stream) {
        return out -> {
            out.writeTo(stream);
            return null;
        };
    }

    /**
     * Binds recipients to an encrypting operation; the keys are held for the length of the call.
     * The recipients are checked here, before anything runs.
     */
    static Transform withKeys(GnuPGKey[] recipients, KeyTransform op) {
        Objects.requireNonNull(recipients, "recipients");
        if (recipients.length == 0) {
            throw new IllegalArgumentException("encryption needs at least one recipient");
        }
        for (GnuPGKey key : recipients) {
            Objects.requireNonNull(key, "recipient");
        }
        GnuPGKey[] keys = recipients.clone();
        return (ctx, in, out) -> {
            long[] handles = new long[keys.length];
            int held = 0;
            try {
                for (; held < keys.length; held++) {
                    handles[held] = keys[held].acquire();
                }
                op.run(ctx, handles, in, out);
            } finally {
                for (int i = 0; i < held; i++) {
                    keys[i].release();
                }
            }
        };
    }

    /**
     * Closes the context unless it runs an operation of its own (its passphrase provider would be
     * closing it): the handle is cleared and released. Closing twice does nothing.
     */
    void close(Cleaner.Cleanable release) {
        synchronized (lock) {
            if (context.handle == 0) {
                return;
            }
            if (busy) {
                throw new IllegalStateException("a GnuPGContext cannot be closed during its own operation");
            }
            context.handle = 0;
            release.clean();
        }
    }

    /** Whether the context was closed, read under the lock. */
    boolean isClosed() {
        synchronized (lock) {
            return context.handle == 0;
        }
    }

    /** Runs op from a new input buffer into a new output buffer; the input is freed before the sink reads. */
    private <R, E extends Exception> R transform(Form form, Source<E> source, Transform op, Sink<R, E> sink)
            throws E {
        // The copy of the input goes before the output is read: both at once cost memory.
        try (GnuPGData out = GnuPGData.create()) {
            try (GnuPGData in = source.open()) {
                run(form, ctx -> op.run(ctx, in.handle, out.handle));
            }
            return sink.read(out);
        }
    }

    private long openHandle() {
        long ctx = context.handle;
        if (ctx == 0) {
            throw new IllegalStateException("the GnuPGContext is closed");
        }
        return ctx;
    }
}
