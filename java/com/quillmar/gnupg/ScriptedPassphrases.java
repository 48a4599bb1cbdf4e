package com.quillmar.gnupg;

/**
 * Answers the engine's passphrase requests of one operation from a list, in order; the last
 * answer repeats. Each answer is handed out as a fresh copy, which the native
 * side wipes.
 */
final class ScriptedPassphrases {
    private final char[][] answers;
    private int requests;

    ScriptedPassphrases(char[]... answers) {
        this.answers = answers;
    }

    /** Called by the passphrase hook of the natives. */
    char[] passphraseChars(String hint, String info) {
        char[] answer = answers[Math.min(requests, answers.length - 1)];
        requests++;
        return answer == null ? null : answer.clone();
    }
}
