package com.quillmar.gnupg;

/** The few context natives a key listing needs, declared as any class library may declare them. */
final class GnuPGContext implements AutoCloseable {
    private final long handle;

    GnuPGContext(String home) {
        handle = gpgmeNew();
        gpgmeCtxSetEngineInfo(handle, 0, null, home);
    }

    int countKeys() {
        GnuPGKey[] keys = gpgmeKeylist(handle, "");
        for (GnuPGKey key : keys) {
            key.release();
        }
        return keys.length;
    }

    @Override
    public void close() {
        gpgmeRelease(handle);
    }

    static native void gpgmeCheckVersion();

    native long gpgmeNew();

    native void gpgmeRelease(long context);

    native void gpgmeCtxSetEngineInfo(long ctx, int proto, String fileName, String homeDir);

    native GnuPGKey[] gpgmeKeylist(long context, String query);
}
