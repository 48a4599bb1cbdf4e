package com.quillmar.gnupg;

import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Objects;
import java.util.stream.Collectors;

/**
 * The keys an options object names: identity strings as the caller gave them, and for a
 * {@link KeyInfo} value or a {@link GnuPGKey} handle its fingerprint, taken when the options are
 * made (so that closing the handle later changes nothing), all resolved at the call by
 * {@link KeyLookup}.
 */
final class Identities {
    private Identities() {
    }

    /**
     * An unmodifiable copy of the identities; a null array, and a null or inexact identity
     * (see {@link KeyIdentity}), is refused here, before any call.
     */
    static List<Object> copy(Object[] ids, String name) {
        Objects.requireNonNull(ids, name);
        Object[] copied = new Object[ids.length];
        for (int i = 0; i < ids.length; i++) {
            KeyIdentity.of(ids[i]);
            copied[i] = describe(ids[i]);
        }
        return Collections.unmodifiableList(Arrays.asList(copied));
    }

    /** The identities as a caller reads them: a fingerprint or address, a key's fingerprint. */
    static String describe(List<Object> ids) {
        return ids.stream().map(Identities::describe).collect(Collectors.joining(", ", "[", "]"));
    }

    private static String describe(Object id) {
        if (id instanceof KeyInfo) {
            return ((KeyInfo) id).getFingerprint();
        }
        if (id instanceof GnuPGKey) {
            return ((GnuPGKey) id).getFingerprint();
        }
        return (String) id;
    }
}
