package com.quillmar.gnupg;

/**
 * The calls that one thread makes on a context while the scope is open run with the scope's
 * {@link CallOptions}; calls of other threads, and calls after {@link #close()}, run as before.
 * Opened by {@link GnuPGContext#scope(CallOptions)}, best in a try-with-resources statement.
 * Scopes nest, and close in the reverse order of their opening.
 */
public final class CallScope implements AutoCloseable {
    private final OperationRunner runner;
    private final CallScope outer;
    private final CallOptions options;
    private final Thread owner;
    private boolean closed;

    CallScope(OperationRunner runner, CallScope outer, CallOptions options) {
        this.runner = runner;
        this.outer = outer;
        this.options = outer == null ? options : options.over(outer.options);
        this.owner = Thread.currentThread();
    }

    /** The options in effect inside the scope, the enclosing scopes' included. */
    CallOptions options() {
        return options;
    }

    /**
     * Ends the scope: the thread's later calls run with the settings they had before it opened.
     * Closing twice does nothing.
     *
     * @throws IllegalStateException if called on another thread than the one that opened the
     *     scope, or while a scope opened inside it is still open
     */
    @Override
    public void close() {
        if (closed) {
            return;
        }
        if (Thread.currentThread() != owner) {
            throw new IllegalStateException("a CallScope closes on the thread that opened it");
        }
        runner.closeScope(this, outer);
        closed = true;
    }
}
