package com.quillmar.gnupg;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.lang.ref.Cleaner;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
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

    /** An operation that reads an input buffer and returns a value. */
    @FunctionalInterface
    interface Input<T> {
        T run(long ctx, long in);
    }

    private final GnuPGContext context;
    private final Object lock = new Object();
    /** True while an operation runs; guards against the provider re-entering its context. */
    private boolean busy;
    /** Bytes that the output of a stream or file form may take; 0 for no limit. */
    private long outputLimit;
    /** Hears the progress of the context's operations; null for none. */
    private ProgressListener progressListener;
    /** The innermost open scope of each thread that has one. */
    private final ThreadLocal<CallScope> scopes = new ThreadLocal<>();
    /** The caller's code that the running operation is calling, named for a refusal; null for none. */
    private String runningCallback;
    /** GPGME's refusal of the last engine setting; null while the context has a setting in force. */
    private String refusedSetting;

    /**
     * What the data objects of one operation apply: the output limit in bytes (0 for none) and the
     * meter that counts their bytes for the listener (null without one).
     */
    static final class Flow {
        final long limit;
        final ProgressMeter meter;

        Flow(long limit, ProgressMeter meter) {
            this.limit = limit;
            this.meter = meter;
        }
    }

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

    /**
     * Changes the engine or home directory. A refused change leaves the context without a
     * setting in force: its operations are refused until a change succeeds, since they would
     * otherwise run on GnuPG's default home.
     */
    void changeEngine(Step step) {
        change(ctx -> {
            try {
                step.run(ctx);
            } catch (RuntimeException | Error e) {
                refusedSetting = e.getMessage() == null ? e.getClass().getName() : e.getMessage();
                throw e;
            }
            refusedSetting = null;
        });
    }

    /**
     * Runs the caller's callback (the passphrase provider, the progress listener) for the running
     * operation, so that a call it makes on its own context is refused naming it.
     */
    <T> T callback(String name, java.util.function.Supplier<T> body) {
        synchronized (lock) {
            String outer = runningCallback;
            runningCallback = name;
            try {
                return body.get();
            } finally {
                runningCallback = outer;
            }
        }
    }

    /** Runs an operation and returns its value. */
    <T> T call(Form form, Call<T> op) {
        synchronized (lock) {
            long ctx = openHandle();
            if (busy) {
                throw new IllegalStateException("the GnuPGContext is running an operation: "
                        + (runningCallback == null ? "a stream of that operation" : "its " + runningCallback)
                        + " must not use its own context");
            }
            if (refusedSetting != null) {
                throw new IllegalStateException("the GnuPGContext has no engine setting in force: the last one was "
                        + "refused (" + refusedSetting + "); set a home directory or engine that is accepted first");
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
                ProgressListener listener = progressListener();
                long progress = listener == null ? 0 : EngineProgress.install(ctx, asCallback(listener));
                try {
                    return op.run(ctx);
                } finally {
                    if (progress != 0) {
                        EngineProgress.remove(ctx, progress);
                    }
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

    /** The String form: UTF-8 in, armored text out (bytes that are not UTF-8 read as U+FFFD). */
    String text(String input, Transform op) {
        Objects.requireNonNull(input, "input");
        return new String(transform(Form.TEXT, input.getBytes(StandardCharsets.UTF_8), op), StandardCharsets.UTF_8);
    }

    /** The byte[] form: byte for byte, armor as set. */
    byte[] bytes(byte[] input, Transform op) {
        Objects.requireNonNull(input, "input");
        return transform(Form.BINARY, input, op);
    }

    /**
     * The stream form: byte for byte, armor as set; the payload flows between the streams and the
     * engine during the operation, and the output passes the output limit only by raising.
     */
    void streams(InputStream input, OutputStream output, Transform op) throws IOException {
        Objects.requireNonNull(input, "input");
        Objects.requireNonNull(output, "output");
        Flow flow = flow();
        try (StreamData in = StreamData.reading(input, flow); StreamData out = StreamData.writing(output, flow)) {
            run(Form.BINARY, ctx -> op.run(ctx, in.handle, out.handle));
            out.flush();
        }
    }

    /**
     * The file form: as the stream form, GPGME reading and writing the files' descriptors itself.
     * See {@link FileOutput} for the output.
     */
    void files(Path input, Path output, Transform op) throws IOException {
        files(input, output, (in, out) -> call(Form.BINARY, ctx -> {
            op.run(ctx, in, out);
            return null;
        }));
    }

    /** An operation on the handles of an input and an output data object; it runs itself through this runner. */
    @FunctionalInterface
    interface Bound<T> {
        T run(long in, long out);
    }

    /** The general file form: the input file read by GPGME, the output as {@link FileOutput} writes it. */
    <T> T files(Path input, Path output, Bound<T> op) throws IOException {
        FileOutput.requireDistinct(input, output);
        Flow flow = flow();
        try (StreamData in = StreamData.reading(input, flow)) {
            return FileOutput.write(output, flow, out -> op.run(in.handle, out));
        }
    }

    /** An operation that GPGME feeds from the file as it runs, the settings as they stand. */
    <T> T input(Path input, Input<T> op) throws IOException {
        Objects.requireNonNull(input, "input");
        try (StreamData in = StreamData.reading(input, flow())) {
            return call(Form.DATA, ctx -> op.run(ctx, in.handle));
        }
    }

    /** An operation that writes into a file as it runs; see {@link FileOutput}. */
    void output(Form form, Output op, Path output) throws IOException {
        FileOutput.write(output, flow(), out -> {
            run(form, ctx -> op.run(ctx, out));
            return null;
        });
    }

    /** An operation that reads the stream as it runs, the settings as they stand. */
    <T> T input(InputStream input, Input<T> op) {
        Objects.requireNonNull(input, "input");
        try (StreamData in = StreamData.reading(input, flow())) {
            return call(Form.DATA, ctx -> op.run(ctx, in.handle));
        }
    }

    /** An operation that writes into the stream as it runs, within the output limit. */
    void output(Form form, Output op, OutputStream output) throws IOException {
        Objects.requireNonNull(output, "output");
        try (StreamData out = StreamData.writing(output, flow())) {
            run(form, ctx -> op.run(ctx, out.handle));
            out.flush();
        }
    }

    /** Sets the output limit of the stream and file forms; 0 for none. */
    void setOutputLimit(long bytes) {
        if (bytes < 0) {
            throw new IllegalArgumentException("an output limit cannot be negative");
        }
        change(ctx -> outputLimit = bytes);
    }

    /** Sets the listener of the context's operations; null for none. */
    void setProgressListener(ProgressListener listener) {
        change(ctx -> progressListener = listener);
    }

    /** The context's own listener, read under the lock. */
    ProgressListener contextListener() {
        synchronized (lock) {
            return progressListener;
        }
    }

    /** The output limit of the calling thread's next operation: its scope's, else the context's. */
    long outputLimit() {
        CallScope scope = scopes.get();
        synchronized (lock) {
            return scope == null ? outputLimit : scope.options().outputLimitOr(outputLimit);
        }
    }

    /** The listener of the calling thread's next operation: its scope's, else the context's. */
    ProgressListener progressListener() {
        CallScope scope = scopes.get();
        synchronized (lock) {
            return scope == null ? progressListener : scope.options().listenerOr(progressListener);
        }
    }

    /** The limit and a fresh meter for the data objects of the calling thread's next operation. */
    Flow flow() {
        ProgressListener listener = progressListener();
        return new Flow(outputLimit(), listener == null ? null : new ProgressMeter(asCallback(listener)));
    }

    /** The listener, called as a callback of the running operation. */
    private ProgressListener asCallback(ProgressListener listener) {
        String name = "progress listener";
        return new ProgressListener() {
            @Override
            public void transferred(long bytesRead, long bytesWritten) {
                callback(name, () -> {
                    listener.transferred(bytesRead, bytesWritten);
                    return null;
                });
            }

            @Override
            public void progress(String what, char type, long current, long total) {
                callback(name, () -> {
                    listener.progress(what, type, current, total);
                    return null;
                });
            }
        };
    }

    /** Opens a scope of options for the calling thread's calls. */
    CallScope openScope(CallOptions options) {
        Objects.requireNonNull(options, "options");
        setting(ctx -> null); // refuses a closed context
        CallScope scope = new CallScope(this, scopes.get(), options);
        scopes.set(scope);
        return scope;
    }

    /** Ends the calling thread's innermost scope, which must be the given one. */
    void closeScope(CallScope scope, CallScope outer) {
        if (scopes.get() != scope) {
            throw new IllegalStateException("a CallScope cannot close while a scope opened inside it is open");
        }
        if (outer == null) {
            scopes.remove();
        } else {
            scopes.set(outer);
        }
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

    /** An operation that only writes; its output in one array. */
    byte[] output(Form form, Output op) {
        try (ArrayData out = ArrayData.writing()) {
            run(form, ctx -> op.run(ctx, out.handle));
            return out.toByteArray();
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
        return (ctx, in, out) -> holding(keys, handles -> {
            op.run(ctx, handles, in, out);
            return null;
        });
    }

    /** Runs the call with the keys' handles, each key held for the length of the call. */
    static <T> T holding(GnuPGKey[] keys, java.util.function.Function<long[], T> call) {
        long[] handles = new long[keys.length];
        int held = 0;
        try {
            for (; held < keys.length; held++) {
                handles[held] = keys[held].acquire();
            }
            return call.apply(handles);
        } finally {
            for (int i = 0; i < held; i++) {
                keys[i].release();
            }
        }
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

    /**
     * Runs op on the input array, read as the engine asks, into one output array of the exact size;
     * the gathered output is freed as it is copied into it.
     */
    private byte[] transform(Form form, byte[] input, Transform op) {
        try (ArrayData in = ArrayData.reading(input); ArrayData out = ArrayData.writing()) {
            run(form, ctx -> op.run(ctx, in.handle, out.handle));
            return out.toByteArray();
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
