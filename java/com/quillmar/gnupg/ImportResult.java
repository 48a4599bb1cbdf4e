package com.quillmar.gnupg;

import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/**
 * What an import did: the counts gpg reports and one status for each key it looked at. An
 * immutable copy of GPGME's import result; equal when every count and status is.
 *
 * <pre>{@code
 * ImportResult r = ctx.importKeys(Path.of("team.asc"));
 * System.out.println(r.getImported() + " new, " + r.getUnchanged() + " unchanged, "
 *         + r.getNotImported() + " not imported");
 * }</pre>
 */
public final class ImportResult extends Value {
    // The order in which the native passes the counters.
    static final int CONSIDERED = 0;
    static final int NO_USER_ID = 1;
    static final int IMPORTED = 2;
    static final int IMPORTED_RSA = 3;
    static final int UNCHANGED = 4;
    static final int NEW_USER_IDS = 5;
    static final int NEW_SUBKEYS = 6;
    static final int NEW_SIGNATURES = 7;
    static final int NEW_REVOCATIONS = 8;
    static final int SECRET_READ = 9;
    static final int SECRET_IMPORTED = 10;
    static final int SECRET_UNCHANGED = 11;
    static final int SKIPPED_NEW_KEYS = 12;
    static final int NOT_IMPORTED = 13;
    static final int SKIPPED_V3_KEYS = 14;
    static final int COUNTERS = 15;

    private final int[] counts;
    private final List<ImportStatus> statuses;

    ImportResult(int[] counts, ImportStatus[] statuses) {
        if (counts.length != COUNTERS) {
            throw new IllegalArgumentException("import result with " + counts.length + " counters");
        }
        this.counts = counts.clone();
        this.statuses = Collections.unmodifiableList(Arrays.asList(statuses));
    }

    /** @return the number of keys looked at */
    public int getConsidered() {
        return counts[CONSIDERED];
    }

    /** @return the number of keys without a user ID */
    public int getNoUserId() {
        return counts[NO_USER_ID];
    }

    /** @return the number of keys new to the keyring */
    public int getImported() {
        return counts[IMPORTED];
    }

    /** @return the number of RSA keys among the imported */
    public int getImportedRsa() {
        return counts[IMPORTED_RSA];
    }

    /** @return the number of keys already there and left as they were */
    public int getUnchanged() {
        return counts[UNCHANGED];
    }

    /** @return the number of user IDs added */
    public int getNewUserIds() {
        return counts[NEW_USER_IDS];
    }

    /** @return the number of subkeys added */
    public int getNewSubkeys() {
        return counts[NEW_SUBKEYS];
    }

    /** @return the number of signatures added */
    public int getNewSignatures() {
        return counts[NEW_SIGNATURES];
    }

    /** @return the number of revocations added */
    public int getNewRevocations() {
        return counts[NEW_REVOCATIONS];
    }

    /** @return the number of secret keys read */
    public int getSecretRead() {
        return counts[SECRET_READ];
    }

    /** @return the number of secret keys imported */
    public int getSecretImported() {
        return counts[SECRET_IMPORTED];
    }

    /** @return the number of secret keys already there */
    public int getSecretUnchanged() {
        return counts[SECRET_UNCHANGED];
    }

    /** @return the number of new keys skipped */
    public int getSkippedNewKeys() {
        return counts[SKIPPED_NEW_KEYS];
    }

    /** @return the number of keys that could not be imported */
    public int getNotImported() {
        return counts[NOT_IMPORTED];
    }

    /** @return the number of old version 3 keys skipped */
    public int getSkippedV3Keys() {
        return counts[SKIPPED_V3_KEYS];
    }

    /** @return one status for each key looked at, in the order of the key block */
    public List<ImportStatus> getStatuses() {
        return statuses;
    }

    @Override
    Object[] content() {
        return new Object[] {counts, statuses};
    }

    @Override
    Object[] keyFields() {
        return new Object[] {"considered", getConsidered(), "imported", getImported(), "unchanged", getUnchanged(),
                "notImported", getNotImported(), "secretRead", getSecretRead()};
    }
}
