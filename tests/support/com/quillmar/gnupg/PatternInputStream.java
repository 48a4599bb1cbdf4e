package com.quillmar.gnupg;

import java.io.InputStream;

/**
 * An input stream of a given length whose byte at position i is {@link #byteAt(long)}, made on
 * the fly so that large transfers need no large array. It remembers whether every read call got
 * the same array.
 */
public class PatternInputStream extends InputStream {
    private final long length;
    private long position;
    private byte[] firstArray;
    private boolean oneArray = true;

    public PatternInputStream(long length) {
        this.length = length;
    }

    /** The byte at a position of the pattern. */
    public static byte byteAt(long i) {
        return (byte) (i * 31 + (i >>> 10) * 7 + (i >>> 20));
    }

    @Override
    public int read() {
        return position < length ? byteAt(position++) & 0xFF : -1;
    }

    @Override
    public int read(byte[] b, int off, int len) {
        if (firstArray == null) {
            firstArray = b;
        } else if (b != firstArray) {
            oneArray = false;
        }
        if (position >= length) {
            return -1;
        }
        int n = (int) Math.min(len, length - position);
        for (int k = 0; k < n; k++) {
            b[off + k] = byteAt(position++);
        }
        return n;
    }

    /** True when every read(byte[], int, int) call so far was handed the same array. */
    public boolean sameArrayEveryCall() {
        return oneArray;
    }
}
