package com.quillmar.gnupg;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * A context whose passphrase callback follows a script and records every request. Each step of
 * the script is a String to answer, null to cancel, or a RuntimeException to throw; the last
 * step repeats once the script is used up. Native tests make it without a constructor, so every
 * field starts out usable as null.
 */
public class ScriptedContext extends GnuPGContext {
    private List<Object> steps;
    private List<String> hints;
    private List<String> infos;
    private List<Integer> flags;

    /** A context that answers every request with the given passphrase. */
    public ScriptedContext(String passphrase) {
        script(passphrase);
    }

    /** Replaces the script. */
    public void script(Object... steps) {
        this.steps = new ArrayList<>(Arrays.asList(steps));
    }

    /** Answers every request with the given text, or cancels for null (for native tests). */
    public void answer(String passphrase) {
        script(passphrase);
    }

    /** Throws an IllegalStateException with the given message on every request. */
    public void throwing(String message) {
        script(new IllegalStateException(message));
    }

    /** Number of requests so far. */
    public int calls() {
        return hints == null ? 0 : hints.size();
    }

    /** Hint of request i (0-based), or null. */
    public String hint(int i) {
        return hints.get(i);
    }

    /** Passphrase information of request i, or null. */
    public String info(int i) {
        return infos.get(i);
    }

    /** Third argument of request i. */
    public int flag(int i) {
        return flags.get(i);
    }

    @Override
    String passphraseCallback(String hint, String info, int flag) {
        if (hints == null) {
            hints = new ArrayList<>();
            infos = new ArrayList<>();
            flags = new ArrayList<>();
        }
        hints.add(hint);
        infos.add(info);
        flags.add(flag);
        if (steps == null || steps.isEmpty()) {
            return null;
        }
        Object step = steps.get(Math.min(hints.size(), steps.size()) - 1);
        if (step instanceof RuntimeException) {
            throw (RuntimeException) step;
        }
        return (String) step;
    }
}
