package com.quillmar.gnupg;

/** Ends running operations from other threads and limits how long they may run. */
final class OperationControl {
    static {
        NativeLibrary.load();
    }

    private OperationControl() {
    }

    /**
     * Ends the operation running on the context, if one is; it then raises
     * {@link GnuPGException#CANCELED}.
     *
     * @return true when an operation was running
     */
    static native boolean cancel(long context);

    /** Limits every later operation on the context to the given milliseconds; 0 for no limit. */
    static native void setTimeLimit(long context, long millis);
}
