package com.quillmar.gnupg;

/**
 * Routes gpg's progress reports during one operation to a {@link ProgressListener}: installed on
 * the context before the operation and removed after it, on the thread that runs it.
 */
final class EngineProgress {
    static {
        NativeLibrary.load();
    }

    private EngineProgress() {
    }

    /**
     * Hands the context's progress reports to the listener until {@link #remove}; an exception
     * the listener throws ends the running operation, whose call then throws it.
     *
     * @return the hook, for {@link #remove}
     */
    static native long install(long context, ProgressListener listener);

    /** Takes the hook off the context and frees it. */
    static native void remove(long context, long hook);
}
