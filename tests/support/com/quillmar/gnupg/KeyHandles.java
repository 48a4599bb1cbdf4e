package com.quillmar.gnupg;

/**
 * GPGME's key handles for the tests of {@link GnuPGKey} and {@link GnuPGSignature}: the public
 * API lists {@link KeyInfo} values, and the handles come from the context's own key listing.
 */
public final class KeyHandles {
    private KeyHandles() {
    }

    /** The keys that match gpg's pattern (empty for every key), each to be closed. */
    public static GnuPGKey[] list(GnuPGContext ctx, String pattern) {
        return GnuPGKey.tracked(ctx.callOperation(c -> ctx.gpgmeKeylist(c, pattern)));
    }

    /** The key with the fingerprint, to be closed. */
    public static GnuPGKey get(GnuPGContext ctx, String fingerprint) {
        return ctx.callOperation(c -> GnuPGKey.lookUp(c, fingerprint));
    }
}
