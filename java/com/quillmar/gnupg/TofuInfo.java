package com.quillmar.gnupg;

import java.time.Instant;

/**
 * The trust-on-first-use statistics of one user ID of a key: its policy, how much history the
 * home has of the binding, and how many signatures verified and messages encrypted it counts.
 * An immutable copy of what GPGME listed.
 */
public final class TofuInfo {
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
    private final long signFirst;
    private final long signLast;
    private final long encryptFirst;
    private final long encryptLast;
    private final String description;

    TofuInfo(String userId, int history, int policy, long signCount, long encryptCount, long signFirst,
            long signLast, long encryptFirst, long encryptLast, String description) {
        this.userId = userId;
        this.history = History.fromCode(history);
        this.policy = TofuPolicy.fromCode(policy);
        this.signCount = signCount;
        this.encryptCount = encryptCount;
        this.signFirst = signFirst;
        this.signLast = signLast;
        this.encryptFirst = encryptFirst;
        this.encryptLast = encryptLast;
        this.description = description;
    }

    private static Instant instant(long seconds) {
        return seconds == 0 ? null : Instant.ofEpochSecond(seconds);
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
        return instant(signFirst);
    }

    /** @return when the last signature was verified, or null for none */
    public Instant getLastSigned() {
        return instant(signLast);
    }

    /** @return when the first message was encrypted to the key, or null for none */
    public Instant getFirstEncrypted() {
        return instant(encryptFirst);
    }

    /** @return when the last message was encrypted to the key, or null for none */
    public Instant getLastEncrypted() {
        return instant(encryptLast);
    }

    /** @return the engine's description of the statistics, or null */
    public String getDescription() {
        return description;
    }

    @Override
    public String toString() {
        return userId + ": " + policy + ", " + history + ", " + signCount + " signed, " + encryptCount + " encrypted";
    }
}
