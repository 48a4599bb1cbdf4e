package com.quillmar.gnupg;

import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Objects;
import java.util.stream.Collectors;

/**
 * The keys an options object names, as the caller gave them: identity strings, {@link KeyInfo}
 * values or {@link GnuPGKey} handles, resolved at the call by {@link KeyLookup}.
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
        for (Object id : ids) {
            KeyIdentity.of(id);
        }
        return Collections.unmodifiableList(Arrays.asList(ids.clone()));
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
