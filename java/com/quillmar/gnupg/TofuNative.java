package com.quillmar.gnupg;

/** The natives of trust on first use: a key's statistics and its policy. */
final class TofuNative {
    static {
        NativeLibrary.load();
    }

    private TofuNative() {
    }

    /** The TOFU statistics of each user ID of the key with the fingerprint. */
    static native TofuInfo[] list(long context, String fingerprint);

    /** {@code gpgme_op_tofu_policy}: the policy of every binding of the key's user IDs. */
    static native void setPolicy(long context, long key, int policy);
}
