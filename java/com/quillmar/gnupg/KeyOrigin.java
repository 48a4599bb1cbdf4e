package com.quillmar.gnupg;

/**
 * Where a key or user ID came from, as the keyring records it: gpg notes the source of keys it
 * fetched itself (a keyserver, a web key directory, DANE) and the origin given for an import
 * with {@link KeyServer#importWithOrigin(byte[], KeyOrigin, String)}.
 */
public enum KeyOrigin {
    /** No origin recorded. */
    UNKNOWN(0, "unknown"),
    /** Fetched from a keyserver. */
    KEYSERVER(1, "ks"),
    /** Found through DNS-based authentication of named entities (DANE). */
    DANE(3, "dane"),
    /** Found in a web key directory. */
    WKD(4, "wkd"),
    /** Fetched from a URL. */
    URL(5, "url"),
    /** Read from a file. */
    FILE(6, "file"),
    /** The owner's own key. */
    SELF(7, "self"),
    /** Another origin that GPGME does not name. */
    OTHER(31, null);

    private final int code;
    private final String engineName;

    KeyOrigin(int code, String engineName) {
        this.code = code;
        this.engineName = engineName;
    }

    /** @return GPGME's number for the origin */
    public int getCode() {
        return code;
    }

    /** The name gpg's {@code --key-origin} takes; null for {@link #OTHER}, which it has none for. */
    String engineName() {
        return engineName;
    }

    /** The origin of GPGME's number; {@link #OTHER} for a number it does not name. */
    static KeyOrigin fromCode(int code) {
        for (KeyOrigin origin : values()) {
            if (origin.code == code) {
                return origin;
            }
        }
        return OTHER;
    }
}
