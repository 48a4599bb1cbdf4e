package com.quillmar.gnupg;

import java.time.Instant;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/**
 * A user ID of a key with its signatures. An immutable copy of the keyring's record; equal when
 * every field is.
 *
 * <pre>{@code
 * for (UserId uid : ctx.getKey("alice@example.org").getUserIds()) {
 *     System.out.println(uid.getValidity() + " " + uid.getText());
 * }
 * }</pre>
 */
public final class UserId extends KeyFlags {
    private final String text;
    private final String name;
    private final String email;
    private final String comment;
    private final Validity validity;
    private final boolean primary;
    private final List<KeySignature> signatures;
    private final KeyOrigin origin;
    private final Instant lastUpdate;

    UserId(String text, String name, String email, String comment, int validity, int flags, boolean primary,
            KeySignature[] signatures, int origin, long lastUpdate) {
        super(flags);
        this.text = text;
        this.name = name;
        this.email = email;
        this.comment = comment;
        this.validity = Validity.fromValue(validity);
        this.primary = primary;
        this.signatures = Collections.unmodifiableList(Arrays.asList(signatures));
        this.origin = KeyOrigin.fromCode(origin);
        this.lastUpdate = instant(lastUpdate);
    }

    /** @return the whole user ID, e.g. {@code "Alice <alice@example.org>"} */
    public String getText() {
        return text;
    }

    /** @return the name part; empty when the user ID has none */
    public String getName() {
        return name;
    }

    /** @return the e-mail part; empty when the user ID has none */
    public String getEmail() {
        return email;
    }

    /** @return the comment part; empty when the user ID has none */
    public String getComment() {
        return comment;
    }

    /** @return how far the keyring trusts that the user ID belongs to the key's owner */
    public Validity getValidity() {
        return validity;
    }

    /** @return whether this is the key's primary user ID, the one gpg lists first */
    public boolean isPrimary() {
        return primary;
    }

    /**
     * The signatures on this user ID, in the keyring's order.
     *
     * @return the signatures; empty when the listing did not ask for them
     */
    public List<KeySignature> getSignatures() {
        return signatures;
    }

    /** @return where the keyring got the user ID from */
    public KeyOrigin getOrigin() {
        return origin;
    }

    /**
     * When the user ID was last confirmed by a look-up of its mail address through a trusted
     * mapping, such as a web key directory.
     *
     * @return the time, or null when the keyring does not know it
     */
    public Instant getLastUpdate() {
        return lastUpdate;
    }

    @Override
    Object[] content() {
        return new Object[] {text, name, email, comment, validity, flags(), primary, signatures, origin, lastUpdate};
    }

    @Override
    Object[] keyFields() {
        return new Object[] {"text", text, "validity", validity, "state", state()};
    }
}
