package com.quillmar.gnupg;

import java.time.Instant;

/**
 * The trust-on-first-use statistics of one user ID of a key: its policy, how much history the
 * home has of the binding, and how many signatures verified and messages encrypted it counts.
 * An immutable copy of what GPGME listed; equal when every field is.
 *
 * <pre>{@code
 * for (TofuInfo t : ctx.keys().getTofuInfo("alice@example.org")) {
 *     System.out.println(t.getUserId() + ": " + t.getPolicy() + ", " + t.getSignCount() + " signatures verified");
 * }
 * }</pre>
 */
public final class TofuInfo extends Value {
    /** How much history the home has of a binding, GPGME's levels. */
    public enum History {
        /** Another key claims the user ID too: the binding is in conflict. */
        CONFLICT,
        /** No history. */
        NONE,
        /** Too little history to go on. */
        LITTLE,
        /** Enough history for basic trust. */
        BASIC,
        /** A lot of history. */
        LARGE;

        static History fromCode(int code) {
            History[] all = values();
            return code >= 0 && code < all.length ? all[code] : NONE;
        }
    }

    private final String userId;
    private final History history;
    private final TofuPolicy policy;
    private final long signCount;
    private final long encryptCount;
    private final Instant signFirst;
    private final Instant signLast;
    private final Instant encryptFirst;
    private final Instant encryptLast;
    private final String description;

    TofuInfo(String userId, int history, int policy, long signCount, long encryptCount, long signFirst,
            long signLast, long encryptFirst, long encryptLast, String description) {
        this.userId = userId;
        this.history = History.fromCode(history);
        this.policy = TofuPolicy.fromCode(policy);
        this.signCount = signCount;
        this.encryptCount = encryptCount;
        this.signFirst = instant(signFirst);
        this.signLast = instant(signLast);
        this.encryptFirst = instant(encryptFirst);
        this.encryptLast = instant(encryptLast);
        this.description = description;
    }

    /** @return the user ID the statistics are of */
    public String getUserId() {
        return userId;
    }

    /** @return how much history the home has of the binding */
    public History getHistory() {
        return history;
    }

    /** @return the binding's policy */
    public TofuPolicy getPolicy() {
        return policy;
    }

    /** @return the number of distinct messages whose signature by the key was verified */
    public long getSignCount() {
        return signCount;
    }

    /** @return the number of messages encrypted to the key */
    public long getEncryptCount() {
        return encryptCount;
    }

    /** @return when the first signature was verified, or null for none */
    public Instant getFirstSigned() {
        return signFirst;
    }

    /** @return when the last signature was verified, or null for none */
    public Instant getLastSigned() {
        return signLast;
    }

    /** @return when the first message was encrypted to the key, or null for none */
    public Instant getFirstEncrypted() {
        return encryptFirst;
    }

    /** @return when the last message was encrypted to the key, or null for none */
    public Instant getLastEncrypted() {
        return encryptLast;
    }

    /** @return the engine's description of the statistics, or null */
    public String getDescription() {
        return description;
    }

    @Override
    Object[] content() {
        return new Object[] {userId, history, policy, signCount, encryptCount, signFirst, signLast, encryptFirst,
                encryptLast, description};
    }

    @Override
    Object[] keyFields() {
        return new Object[] {"userId", userId, "policy", policy, "history", history, "signCount", signCount,
                "encryptCount", encryptCount};
    }
}
