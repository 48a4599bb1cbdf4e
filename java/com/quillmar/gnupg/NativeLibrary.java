package com.quillmar.gnupg;

/** Loads the native bridge once per class loader. */
final class NativeLibrary {
    /** System property naming the library file to load instead of searching for it. */
    static final String PATH_PROPERTY = "gpgmebridge.library";

    private static boolean loaded;

    private NativeLibrary() {
    }

    static synchronized void load() {
        if (loaded) {
            return;
        }
        String path = System.getProperty(PATH_PROPERTY);
        if (path != null && !path.isEmpty()) {
            System.load(path);
        } else {
            System.loadLibrary("gpgmebridge");
        }
        loaded = true;
    }
}
