package com.quillmar.gnupg;

import java.nio.charset.StandardCharsets;

/**
 * The key block that {@link GnuPGContext#exportKeys(ExportOptions)} made: armored text unless the
 * options asked for binary OpenPGP. An immutable value; empty when no key matched.
 *
 * <pre>{@code
 * String block = ctx.exportKeys(ExportOptions.of("alice@example.org")).getText();
 * }</pre>
 */
public final class KeyExport extends Value {
    private final byte[] data;

    KeyExport(byte[] data) {
        this.data = data.clone();
    }

    /** @return the key block decoded as text: the armored block, meaningful only for an armored export */
    public String getText() {
        return new String(data, StandardCharsets.UTF_8);
    }

    /** @return a copy of the key block's bytes */
    public byte[] getData() {
        return data.clone();
    }

    /** @return whether the export holds no key */
    public boolean isEmpty() {
        return data.length == 0;
    }

    @Override
    Object[] content() {
        return new Object[] {data};
    }

    @Override
    Object[] keyFields() {
        return new Object[] {"bytes", data.length};
    }
}
