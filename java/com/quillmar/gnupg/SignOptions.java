package com.quillmar.gnupg;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Objects;

/**
 * How {@link GnuPGContext#signMessage(String, SignOptions, GnuPGKey...)} and
 * {@link GnuPGContext#encryptAndSignMessage(String, EncryptOptions, SignOptions, GnuPGKey...)}
 * sign: the mode, the notations and policy URL that the signatures carry, and the sender.
 *
 * <pre>{@code
 * SignOptions release = SignOptions.of(SignatureMode.DETACHED)
 *         .notation("release@example.org", "1.4.2")
 *         .policyUrl("https://example.org/signing-policy");
 * Signing made = ctx.signMessage(tarball, release, releaseKey);
 * }</pre>
 *
 * <p>A value is immutable; each method returns a changed copy. Notations are human-readable
 * text (GPGME 1.18 makes no other kind). Names follow gpg's rule for notations of one's own: a
 * name in the form {@code name@domain}, of printable ASCII characters without {@code =}. A
 * critical notation or policy URL tells verifiers that do not understand it to reject the
 * signature.
 *
 * <p>There is no expiry for the signatures made: GPGME 1.18 passes none to gpg. gpg gives them
 * the one its home's {@code gpg.conf} sets with {@code default-sig-expire}, if any.
 */
public final class SignOptions {
    private static final int CRITICAL = 2;
    private static final int HUMAN_READABLE = 1;

    private final SignatureMode mode;
    private final List<Entry> notations;
    private final String sender;

    /** One notation as GPGME takes it; a null name stands for a policy URL. */
    private static final class Entry {
        final String name;
        final String value;
        final int flags;

        Entry(String name, String value, int flags) {
            this.name = name;
            this.value = value;
            this.flags = flags;
        }
    }

    private SignOptions(SignatureMode mode, List<Entry> notations, String sender) {
        this.mode = mode;
        this.notations = notations;
        this.sender = sender;
    }

    /**
     * Options for signatures of the given mode, without notations, with the context's sender.
     *
     * @param mode normal, detached or clear-text
     * @return the options
     */
    public static SignOptions of(SignatureMode mode) {
        return new SignOptions(Objects.requireNonNull(mode, "mode"), Collections.emptyList(), null);
    }

    /**
     * Adds a notation to every signature made.
     *
     * @param name the name, e.g. {@code "release@example.org"}
     * @param value the value, text without control characters
     * @return the changed options
     * @throws IllegalArgumentException for a name or value that gpg refuses
     */
    public SignOptions notation(String name, String value) {
        return with(new Entry(checkName(name), checkValue(value), HUMAN_READABLE));
    }

    /**
     * Adds a critical notation: a verifier that does not know it must reject the signature.
     *
     * @param name the name, e.g. {@code "release@example.org"}
     * @param value the value, text without control characters
     * @return the changed options
     * @throws IllegalArgumentException for a name or value that gpg refuses
     */
    public SignOptions criticalNotation(String name, String value) {
        return with(new Entry(checkName(name), checkValue(value), HUMAN_READABLE | CRITICAL));
    }

    /**
     * Names the policy under which the signatures are made.
     *
     * @param url the policy's URL, printable ASCII
     * @return the changed options
     * @throws IllegalArgumentException for a URL that gpg refuses
     */
    public SignOptions policyUrl(String url) {
        return with(new Entry(null, checkUrl(url), 0));
    }

    /**
     * Names the policy under which the signatures are made, as critical.
     *
     * @param url the policy's URL, printable ASCII
     * @return the changed options
     * @throws IllegalArgumentException for a URL that gpg refuses
     */
    public SignOptions criticalPolicyUrl(String url) {
        return with(new Entry(null, checkUrl(url), CRITICAL));
    }

    /**
     * Signs as the given sender for these calls instead of the context's
     * ({@link GnuPGContext#setSender}): gpg embeds the address in each signature as the signer's
     * user ID.
     *
     * @param mailAddress the sender's address, e.g. {@code "alice@example.org"} or
     *     {@code "Alice <alice@example.org>"}
     * @return the changed options
     */
    public SignOptions sender(String mailAddress) {
        return new SignOptions(mode, notations, Objects.requireNonNull(mailAddress, "mailAddress"));
    }

    private SignOptions with(Entry entry) {
        List<Entry> more = new ArrayList<>(notations);
        more.add(entry);
        return new SignOptions(mode, Collections.unmodifiableList(more), sender);
    }

    private static String checkName(String name) {
        Objects.requireNonNull(name, "name");
        int at = 0;
        for (int i = 0; i < name.length(); i++) {
            char c = name.charAt(i);
            if (c <= ' ' || c >= 0x7f || c == '=') {
                throw new IllegalArgumentException("a notation name is printable ASCII without blanks or '=': " + name);
            }
            at += c == '@' ? 1 : 0;
        }
        if (at != 1 || name.startsWith("@") || name.endsWith("@")) {
            throw new IllegalArgumentException("a notation name has the form name@domain: " + name);
        }
        return name;
    }

    private static String checkValue(String value) {
        Objects.requireNonNull(value, "value");
        for (int i = 0; i < value.length(); i++) {
            if (Character.isISOControl(value.charAt(i))) {
                throw new IllegalArgumentException("a notation value must not contain control characters");
            }
        }
        return value;
    }

    private static String checkUrl(String url) {
        Objects.requireNonNull(url, "url");
        if (url.isEmpty()) {
            throw new IllegalArgumentException("a policy URL must not be empty");
        }
        for (int i = 0; i < url.length(); i++) {
            char c = url.charAt(i);
            if (c < ' ' || c >= 0x7f) {
                throw new IllegalArgumentException("a policy URL is printable ASCII: " + url);
            }
        }
        return url;
    }

    SignatureMode mode() {
        return mode;
    }

    /** The sender for the call, or null for the context's. */
    String sender() {
        return sender;
    }

    /** The names for GPGME, null for each policy URL. */
    String[] names() {
        return notations.stream().map(e -> e.name).toArray(String[]::new);
    }

    String[] values() {
        return notations.stream().map(e -> e.value).toArray(String[]::new);
    }

    int[] flags() {
        return notations.stream().mapToInt(e -> e.flags).toArray();
    }

    @Override
    public String toString() {
        StringBuilder text = new StringBuilder("SignOptions[").append(mode);
        for (Entry e : notations) {
            text.append((e.flags & CRITICAL) != 0 ? ", !" : ", ")
                    .append(e.name == null ? "policy URL " + e.value : e.name + "=" + e.value);
        }
        return text.append(sender == null ? "" : ", sender " + sender).append("]").toString();
    }
}
