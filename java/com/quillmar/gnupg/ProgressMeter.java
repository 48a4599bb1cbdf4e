package com.quillmar.gnupg;

/**
 * The byte counts of one operation: its data objects report what moved, a chunk at a time, and
 * the listener hears the totals so far. Used on the operation's thread only.
 */
final class ProgressMeter {
    private final ProgressListener listener;
    private long read;
    private long written;

    ProgressMeter(ProgressListener listener) {
        this.listener = listener;
    }

    /** Called by the data objects with the bytes that moved since their last report. */
    void moved(long readBytes, long writtenBytes) {
        read += readBytes;
        written += writtenBytes;
        listener.transferred(read, written);
    }
}
