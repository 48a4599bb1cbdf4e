package com.quillmar.gnupg;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.UncheckedIOException;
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

    /** An operation on one key. */
    @FunctionalInterface
    interface KeyStep {
        void run(long ctx, long key);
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
    /** The engine version that the last engine change checked. */
    private String engineVersion;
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
     * Chooses the engine program and home directory; for OpenPGP the engine is checked first and
     * its version kept for {@link #engineVersion()}.
     */
    void changeEngine(Protocol protocol, String fileName, String homeDirectory) {
        Objects.requireNonNull(protocol, "protocol");
        changeEngine(ctx -> {
            String version = protocol == Protocol.OPENPGP ? EngineProbe.check(fileName, homeDirectory) : null;
            context.gpgmeCtxSetEngineInfo(ctx, protocol.code(), fileName, homeDirectory);
            engineVersion = version;
        });
    }

    /** The engine version that the last successful engine change checked; null before one. */
    String engineVersion() {
        return setting(ctx -> engineVersion);
    }

    /** Limits how long each later operation may run: null or zero for no limit, less than a millisecond is one. */
    void setTimeLimit(java.time.Duration limit) {
        long millis = limit == null ? 0 : limit.toMillis();
        if (millis < 0) {
            throw new IllegalArgumentException("a time limit cannot be negative");
        }
        long limitMillis = limit != null && !limit.isZero() && millis == 0 ? 1 : millis;
        change(ctx -> OperationControl.setTimeLimit(ctx, limitMillis));
    }

    /** Asks the running operation to end, without the lock; false when none runs. */
    boolean cancel() {
        long ctx = context.handle;
        return ctx != 0 && OperationControl.cancel(ctx);
    }

    /** A key operation, which has no data objects: the settings as they stand. */
    <T> T call(Call<T> op) {
        return call(Form.DATA, op);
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

    // ---------------------------------------------------------------------------------------
    // The forms of an operation, each made from its one definition: the caller's values become
    // its data objects, and the memory forms gather its output into the result. The String form
    // takes UTF-8 with armor on; the byte[], stream and Path forms switch text mode off; the
    // GnuPGData form keeps the settings as they stand (see the documentation of the context).

    <R> R text(String first, Operation<R> op) {
        return inMemory(Form.TEXT, op, OperationData.of(utf8(first)), OperationData.GATHERED);
    }

    <R> R text(String first, String second, Operation<R> op) {
        return inMemory(Form.TEXT, op, OperationData.of(utf8(first)), OperationData.of(utf8(second)));
    }

    <R> R text(Operation<R> op) {
        return inMemory(Form.TEXT, op, OperationData.GATHERED, OperationData.NONE);
    }

    /** The String form of an operation whose result is its output, as text (not UTF-8: U+FFFD). */
    String textOutput(String first, Operation<byte[]> op) {
        return new String(text(first, op), StandardCharsets.UTF_8);
    }

    String textOutput(Operation<byte[]> op) {
        return new String(text(op), StandardCharsets.UTF_8);
    }

    <R> R bytes(byte[] first, Operation<R> op) {
        return inMemory(Form.BINARY, op, OperationData.of(first), OperationData.GATHERED);
    }

    <R> R bytes(byte[] first, byte[] second, Operation<R> op) {
        return inMemory(Form.BINARY, op, OperationData.of(first), OperationData.of(second));
    }

    <R> R bytes(Operation<R> op) {
        return inMemory(Form.BINARY, op, OperationData.GATHERED, OperationData.NONE);
    }

    /** The stream form: the payload flows between the streams and the engine as it runs. */
    <R> R streams(InputStream first, OutputStream second, Operation<R> op) throws IOException {
        return run(Form.BINARY, op, OperationData.of(first), OperationData.of(second));
    }

    <R> R streams(InputStream first, InputStream second, Operation<R> op) throws IOException {
        return run(Form.BINARY, op, OperationData.of(first), OperationData.of(second));
    }

    <R> R stream(InputStream first, Operation<R> op) throws IOException {
        return run(Form.BINARY, op, OperationData.of(first), OperationData.NONE);
    }

    <R> R stream(OutputStream first, Operation<R> op) throws IOException {
        return run(Form.BINARY, op, OperationData.of(first), OperationData.NONE);
    }

    /** The Path form: GPGME reads and writes the files itself; an output as {@link FileOutput} writes it. */
    <R> R files(Path first, Path second, Operation<R> op) throws IOException {
        if (op.second == Operation.Role.WRITES) {
            FileOutput.requireDistinct(first, second);
        }
        return run(Form.BINARY, op, OperationData.of(first), OperationData.of(second));
    }

    <R> R file(Path first, Operation<R> op) throws IOException {
        return run(Form.BINARY, op, OperationData.of(first), OperationData.NONE);
    }

    /** The GnuPGData form: the caller's buffers, the settings as they stand. */
    <R> R buffers(GnuPGData first, GnuPGData second, Operation<R> op) {
        return inMemory(Form.DATA, op, OperationData.of(first), OperationData.of(second));
    }

    <R> R buffer(GnuPGData first, Operation<R> op) {
        return inMemory(Form.DATA, op, OperationData.of(first), OperationData.NONE);
    }

    /**
     * Runs the operation on its data objects, opened from the caller's values in order, and
     * finishes them once it succeeded; the result holds an output they gathered.
     */
    private <R> R run(Form form, Operation<R> op, OperationData.Source first, OperationData.Source second)
            throws IOException {
        Flow flow = flow();
        try (OperationData a = first.open(op.first, flow); OperationData b = second.open(op.second, flow)) {
            R result = call(form, ctx -> op.run(ctx, a.handle, b.handle));
            a.finish();
            b.finish();
            byte[] output = a.gathered() != null ? a.gathered() : b.gathered();
            return output == null ? result : op.withOutput(result, output);
        }
    }

    /** {@link #run} on arrays and buffers, which neither flush nor move files and raise no IOException. */
    private <R> R inMemory(Form form, Operation<R> op, OperationData.Source first, OperationData.Source second) {
        try {
            return run(form, op, first, second);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    private static byte[] utf8(String text) {
        return Objects.requireNonNull(text, "input").getBytes(StandardCharsets.UTF_8);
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

    private long openHandle() {
        long ctx = context.handle;
        if (ctx == 0) {
            throw new IllegalStateException("the GnuPGContext is closed");
        }
        return ctx;
    }
}
