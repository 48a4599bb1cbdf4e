package com.quillmar.gnupg;

/**
 * The version the loaded native library was built as. No static initialiser: the loader calls
 * this right after {@link System#load}, before any other class of the package needs the library.
 */
final class NativeVersion {
    private NativeVersion() {
    }

    static native String libraryVersion();
}
