package com.quillmar.gnupg;

import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/** A user ID of a key with its signatures. An immutable copy of the keyring's record. */
public final class UserId extends KeyFlags {
    private final String text;
    private final String name;
    private final String email;
    private final String comment;
    private final Validity validity;
    private final boolean primary;
    private final List<KeySignature> signatures;

    UserId(String text, String name, String email, String comment, int validity, int flags, boolean primary,
            KeySignature[] signatures) {
        super(flags);
        this.text = text;
        this.name = name;
        this.email = email;
        this.comment = comment;
        this.validity = Validity.fromValue(validity);
        this.primary = primary;
        this.signatures = Collections.unmodifiableList(Arrays.asList(signatures));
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

    @Override
    public String toString() {
        return text;
    }
}
