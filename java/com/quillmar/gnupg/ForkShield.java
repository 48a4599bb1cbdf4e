package com.quillmar.gnupg;

/**
 * Leaves the Java heap, and the JVM's other large memory the engine's child never touches, out of
 * the engine processes that GPGME forks, so that an operation costs the same in a JVM of any heap
 * size.
 *
 * <p>fork() copies the page tables of the whole heap and makes the JVM fault on its next write to
 * every page; the engine's child runs only GPGME's spawn code before exec and never reads the
 * heap. Once installed, a fork handler marks the heap's reserved range {@code MADV_DONTFORK} just
 * before every fork() of the process, and with it the collector's card table (and the Serial
 * collector's block offset table), the code cache and the class-data archive, each only where
 * HotSpot's exported description of its own fields locates it exactly. A fork() by other code
 * then also starts its child without the Java heap, which matters only to a child that reads
 * Java memory without calling exec (the JDK's own process launch does not).
 * {@code -Dgpgmebridge.forkShield=false} leaves it off.
 * Where a range cannot be found, or its mappings are not of the kind the mark is safe for (ZGC's
 * shared heap, for instance, which fork() does not copy anyway), that range is not marked.
 */
final class ForkShield {
    /** System property that turns the shield off with the value {@code false}. */
    static final String PROPERTY = "gpgmebridge.forkShield";

    /** What {@link #install} reports about the heap (other ranges may be marked without it). */
    static final int ACTIVE = 0;
    static final int NO_HEAP = 1;
    static final int UNKNOWN_LAYOUT = 2;
    static final int NO_HANDLER = 3;
    static final int TURNED_OFF = 4;

    private static int status = -1;

    private ForkShield() {
    }

    /** Installs the shield once, unless the system property turns it off; returns the outcome. */
    static synchronized int installUnlessTurnedOff() {
        if (status < 0) {
            status = "false".equalsIgnoreCase(System.getProperty(PROPERTY)) ? TURNED_OFF : install();
        }
        return status;
    }

    /** Finds and checks the heap and installs the fork handler; one of the status values. */
    private static native int install();

    /** What a marked range holds. */
    static final int HEAP = 0;
    static final int CARD_TABLE = 1;
    static final int BLOCK_OFFSETS = 2;
    static final int CODE_CACHE = 3;
    static final int CLASS_ARCHIVE = 4;

    /**
     * The marked ranges as {kind, start, end} triples, the heap first when it is marked; an empty
     * array when the shield is not active.
     */
    static native long[] shieldedRanges();
}
