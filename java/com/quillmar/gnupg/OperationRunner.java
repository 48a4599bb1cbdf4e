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
 * second one on it or close it. An operation with data objects runs with the armor and text mode
 * of its form and options (the String form armored and in text mode, every other form as its
 * options say, binary by default), and with its options' time limit, output limit and progress
 * listener in place of the context's. A new operation is one {@link Operation} run by one of the
 * forms, or one {@link #call} with the native that does the work.
 */
final class OperationRunner {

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
    /** Milliseconds an operation may run; 0 for no limit. */
    private long timeLimit;
    /** Hears the progress of the context's operations; null for none. */
    private ProgressListener progressListener;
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

    /** Takes the context's defaults for its calls: time limit, output limit and listener. */
    void setDefaults(CallLimits limits) {
        change(ctx -> {
            timeLimit = limits.timeLimitOr(0);
            outputLimit = limits.outputLimitOr(0);
            progressListener = limits.listenerOr(null);
            OperationControl.setTimeLimit(ctx, timeLimit);
        });
    }

    /** Sets the listener of the context's operations; null for none. */
    void setProgressListener(ProgressListener listener) {
        change(ctx -> progressListener = listener);
    }

    /** Asks the running operation to end, without the lock; false when none runs. */
    boolean cancel() {
        long ctx = context.handle;
        return ctx != 0 && OperationControl.cancel(ctx);
    }

    /** A key operation, which has no data objects, under the context's settings. */
    <T> T call(Call<T> op) {
        return call(null, false, null, op);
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

    /**
     * Runs a call on the handle. For an operation with data objects (null for a key operation),
     * armor and text mode are set as its form and options say, its time limit is in force for
     * the call, and its listener hears it.
     */
    private <T> T call(Operation<?> op, boolean text, ProgressListener listener, Call<T> call) {
        synchronized (lock) {
            long ctx = openHandle();
            if (busy) {
                throw new IllegalStateException("the GnuPGContext is running an operation: "
                        + (runningCallback == null ? "a stream of that operation" : "its " + runningCallback)
                        + " must not use its own context");
            }
            if (refusedSetting != null) {
                throw new IllegalStateException("the GnuPGContext has no engine setting in force: the last one was "
                        + "refused (" + refusedSetting + ")");
            }
            busy = true;
            try {
                long limit = op == null ? timeLimit : op.limits.timeLimitOr(timeLimit);
                if (op != null) {
                    context.gpgmeSetArmor(ctx, text || op.armor ? 1 : 0);
                    context.gpgmeSetTextmode(ctx, text || op.textMode ? 1 : 0);
                }
                ProgressListener hears = op == null ? progressListener : listener;
                long progress = 0;
                try {
                    if (limit != timeLimit) {
                        OperationControl.setTimeLimit(ctx, limit);
                    }
                    if (hears != null) {
                        progress = EngineProgress.install(ctx, asCallback(hears));
                    }
                    return call.run(ctx);
                } finally {
                    if (limit != timeLimit) {
                        OperationControl.setTimeLimit(ctx, timeLimit);
                    }
                    if (progress != 0) {
                        EngineProgress.remove(ctx, progress);
                    }
                }
            } finally {
                busy = false;
            }
        }
    }

    // ---------------------------------------------------------------------------------------
    // The forms of an operation, each made from its one definition: the caller's values become
    // its data objects, and the memory forms gather its output into the result. The String form
    // takes UTF-8 and armors; the others are binary unless the options say otherwise.

    <R> R text(String first, Operation<R> op) {
        return inMemory(true, op, OperationData.of(utf8(first)), OperationData.GATHERED);
    }

    <R> R text(String first, String second, Operation<R> op) {
        return inMemory(true, op, OperationData.of(utf8(first)), OperationData.of(utf8(second)));
    }

    <R> R text(Operation<R> op) {
        return inMemory(true, op, OperationData.GATHERED, OperationData.NONE);
    }

    <R> R bytes(byte[] first, Operation<R> op) {
        return inMemory(false, op, OperationData.of(first), OperationData.GATHERED);
    }

    <R> R bytes(byte[] first, byte[] second, Operation<R> op) {
        return inMemory(false, op, OperationData.of(first), OperationData.of(second));
    }

    <R> R bytes(Operation<R> op) {
        return inMemory(false, op, OperationData.GATHERED, OperationData.NONE);
    }

    /** The stream form: the payload flows between the streams and the engine as it runs. */
    <R> R streams(InputStream first, OutputStream second, Operation<R> op) throws IOException {
        return run(false, op, OperationData.of(first), OperationData.of(second));
    }

    <R> R streams(InputStream first, InputStream second, Operation<R> op) throws IOException {
        return run(false, op, OperationData.of(first), OperationData.of(second));
    }

    <R> R stream(InputStream first, Operation<R> op) throws IOException {
        return run(false, op, OperationData.of(first), OperationData.NONE);
    }

    <R> R stream(OutputStream first, Operation<R> op) throws IOException {
        return run(false, op, OperationData.of(first), OperationData.NONE);
    }

    /** The Path form: GPGME reads and writes the files itself; an output as {@link FileOutput} writes it. */
    <R> R files(Path first, Path second, Operation<R> op) throws IOException {
        if (op.second == Operation.Role.WRITES) {
            FileOutput.requireDistinct(first, second);
        }
        return run(false, op, OperationData.of(first), OperationData.of(second));
    }

    <R> R file(Path first, Operation<R> op) throws IOException {
        return run(false, op, OperationData.of(first), OperationData.NONE);
    }

    /** The GnuPGData form: the caller's buffers. */
    <R> R buffers(GnuPGData first, GnuPGData second, Operation<R> op) {
        return inMemory(false, op, OperationData.of(first), OperationData.of(second));
    }

    <R> R buffer(GnuPGData first, Operation<R> op) {
        return inMemory(false, op, OperationData.of(first), OperationData.NONE);
    }

    /**
     * Runs the operation on its data objects, opened from the caller's values in order, and
     * finishes them once it succeeded; the result holds an output they gathered.
     */
    private <R> R run(boolean text, Operation<R> op, OperationData.Source first, OperationData.Source second)
            throws IOException {
        ProgressListener listener;
        long limit;
        synchronized (lock) {
            listener = op.limits.listenerOr(progressListener);
            limit = op.limits.outputLimitOr(outputLimit);
        }
        Flow flow = new Flow(limit, listener == null ? null : new ProgressMeter(asCallback(listener)));
        try (OperationData a = first.open(op.first, flow); OperationData b = second.open(op.second, flow)) {
            R result = call(op, text, listener, ctx -> op.run(ctx, a.handle, b.handle));
            a.finish();
            b.finish();
            byte[] output = a.gathered() != null ? a.gathered() : b.gathered();
            return output == null ? result : op.withOutput(result, output);
        }
    }

    /** {@link #run} on arrays and buffers, which neither flush nor move files and raise no IOException. */
    private <R> R inMemory(boolean text, Operation<R> op, OperationData.Source first, OperationData.Source second) {
        try {
            return run(text, op, first, second);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    private static byte[] utf8(String text) {
        return Objects.requireNonNull(text, "input").getBytes(StandardCharsets.UTF_8);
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

    private long openHandle() {
        long ctx = context.handle;
        if (ctx == 0) {
            throw new IllegalStateException("the GnuPGContext is closed");
        }
        return ctx;
    }
}
