package com.quillmar.gnupg;

import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/**
 * The key block that {@link GnuPGContext#exportKeys(ExportOptions)} made: armored text unless the
 * options asked for binary OpenPGP. An immutable value; empty when no key matched.
 *
 * <pre>{@code
 * String block = ctx.exportKeys(ExportOptions.of("alice@example.org")).getText();
 * }</pre>
 */
public final class KeyExport {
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
    public boolean equals(Object o) {
        return o instanceof KeyExport && Arrays.equals(data, ((KeyExport) o).data);
    }

    @Override
    public int hashCode() {
        return Arrays.hashCode(data);
    }

    @Override
    public String toString() {
        return "KeyExport[" + data.length + " bytes]";
    }
}
