package com.quillmar.gnupg;

/** The fork shield's switch, declared as the README tells a class library of its own to declare it. */
final class ForkShield {
    private ForkShield() {
    }

    /** Turns the shield on (once per process); 0 when the Java heap is marked. */
    static native int install();
}
