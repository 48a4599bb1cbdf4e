package com.quillmar.gnupg;

import java.lang.reflect.Method;
import java.util.Arrays;

/** Passphrases on their way to the engine: what they may hold, and the copies that carry them. */
final class Passphrases {
    private Passphrases() {
    }

    /**
     * Refuses a passphrase that the engine would misread: it reads a passphrase up to the first
     * line break and takes what follows as the answer to its next question, and a NUL ends the
     * text early.
     *
     * @param passphrase the passphrase, or null (allowed)
     * @param what what the passphrase is, for the message
     * @throws IllegalArgumentException if it holds a line feed, carriage return or NUL
     */
    static void check(char[] passphrase, String what) {
        if (passphrase == null) {
            return;
        }
        for (char c : passphrase) {
            if (c == '\n' || c == '\r' || c == '\0') {
                throw new IllegalArgumentException(
                        what + " must not contain a line feed, carriage return or NUL character");
            }
        }
    }

    /** A copy of the array, or null. */
    static char[] copy(char[] passphrase) {
        return passphrase == null ? null : passphrase.clone();
    }

    /** The characters of the string, or null. */
    static char[] chars(String passphrase) {
        return passphrase == null ? null : passphrase.toCharArray();
    }

    /** Overwrites the array with NUL characters; null is left alone. */
    static void wipe(char[] passphrase) {
        if (passphrase != null) {
            Arrays.fill(passphrase, '\0');
        }
    }

    /**
     * Whether a class of this package overrides {@code GnuPGContext.passphraseCallback}; its
     * answers then take precedence over the context's own (only classes of this package can
     * override the package-private method).
     */
    static boolean overridesCallback(Class<?> cls) {
        return OVERRIDES.get(cls);
    }

    private static final ClassValue<Boolean> OVERRIDES = new ClassValue<Boolean>() {
        @Override
        protected Boolean computeValue(Class<?> type) {
            for (Class<?> c = type; c != null && c != GnuPGContext.class; c = c.getSuperclass()) {
                for (Method m : c.getDeclaredMethods()) {
                    if (m.getName().equals("passphraseCallback")
                            && Arrays.equals(m.getParameterTypes(),
                                    new Class<?>[] {String.class, String.class, int.class})
                            && c.getPackage() == GnuPGContext.class.getPackage()) {
                        return true;
                    }
                }
            }
            return false;
        }
    };
}
