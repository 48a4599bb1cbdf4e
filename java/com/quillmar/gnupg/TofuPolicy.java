package com.quillmar.gnupg;

/**
 * The trust-on-first-use policy of the bindings of a key to its user IDs, in a home whose trust
 * model is {@code tofu} or {@code tofu+pgp}. Set it with {@link KeyManager#setTofuPolicy}; read
 * it with {@link KeyManager#getTofuInfo(String)}.
 */
public enum TofuPolicy {
    /** No policy recorded (not one that can be set). */
    NONE,
    /** The engine's judgement from the key's history. */
    AUTO,
    /** The binding is good. */
    GOOD,
    /** The binding is neither good nor bad. */
    UNKNOWN,
    /** The binding is bad: the key's signatures count as bad for this user ID. */
    BAD,
    /** Ask the user each time (which a program cannot answer: a batch engine treats it as unknown). */
    ASK;

    static TofuPolicy fromCode(int code) {
        TofuPolicy[] all = values();
        return code >= 0 && code < all.length ? all[code] : NONE;
    }
}
