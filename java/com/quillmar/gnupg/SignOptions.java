package com.quillmar.gnupg;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Objects;

/**
 * How {@link GnuPGContext#sign(String, SignOptions) sign} signs: the mode, the signing keys by
 * exact identity, the notations and policy URL that the signatures carry, the sender, armor and
 * text mode, with the call settings of {@link OperationOptions}.
 *
 * <pre>{@code
 * SignOptions release = SignOptions.detached().by(RELEASE_KEY)
 *         .notation("release@example.org", "1.4.2")
 *         .policyUrl("https://example.org/signing-policy");
 * Signing made = ctx.sign(tarball, tarballSig, release);
 * }</pre>
 *
 * <p>A signer is named by its full fingerprint, its exact e-mail address, or a {@link KeyInfo} or
 * {@link GnuPGKey}; its secret key must be in the keyring. Without a signer the engine signs with
 * its default key ({@code default-key} of the home's {@code gpg.conf}, else the first secret key).
 *
 * <p>Notations are human-readable text (GPGME 1.18 makes no other kind). Names follow gpg's rule
 * for notations of one's own: a name in the form {@code name@domain}, of printable ASCII characters
 * without {@code =}. A critical notation or policy URL tells verifiers that do not understand it to
 * reject the signature.
 *
 * <p>There is no expiry for the signatures made: GPGME 1.18 passes none to gpg. gpg gives them
 * the one its home's {@code gpg.conf} sets with {@code default-sig-expire}, if any. Values are
 * immutable: each method returns a changed copy.
 */
public final class SignOptions extends OperationOptions<SignOptions> {
    private static final int CRITICAL = 2;
    private static final int HUMAN_READABLE = 1;

    private final SignatureMode mode;
    private final List<Object> signers;
    private final List<Entry> notations;
    private final String sender;
    private final boolean armor;
    private final boolean textMode;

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

    private SignOptions(CallLimits limits, SignatureMode mode, List<Object> signers, List<Entry> notations,
            String sender, boolean armor, boolean textMode) {
        super(limits);
        this.mode = mode;
        this.signers = signers;
        this.notations = notations;
        this.sender = sender;
        this.armor = armor;
        this.textMode = textMode;
    }

    /**
     * Options for signatures of the given mode, by the engine's default key, without notations.
     *
     * @param mode normal, detached or clear-text
     * @return the options
     */
    public static SignOptions of(SignatureMode mode) {
        return new SignOptions(CallLimits.NONE, Objects.requireNonNull(mode, "mode"), List.of(), List.of(), null,
                false, false);
    }

    /** @return options for a normal signature: a signed message that holds the data */
    public static SignOptions normal() {
        return of(SignatureMode.NORMAL);
    }

    /** @return options for a detached signature: the signature alone, verified against the data */
    public static SignOptions detached() {
        return of(SignatureMode.DETACHED);
    }

    /**
     * Options for a clear-text signature: the text stays readable, followed by an armored
     * signature. A text format in every form: the signature does not cover white space at the
     * ends of lines, and verification returns the lines without it.
     *
     * @return the options
     */
    public static SignOptions clear() {
        return of(SignatureMode.CLEAR);
    }

    /**
     * Signs by the keys named by full fingerprint or exact e-mail address, in addition to the
     * signers named before.
     *
     * @param keys the identities
     * @return the changed options
     */
    public SignOptions by(String... keys) {
        return withSigners(Identities.copy(keys, "signers"));
    }

    /**
     * Signs by the keys of a listing, in addition to the signers named before.
     *
     * @param keys the keys
     * @return the changed options
     */
    public SignOptions by(KeyInfo... keys) {
        return withSigners(Identities.copy(keys, "signers"));
    }

    /**
     * Signs by the key handles, in addition to the signers named before.
     *
     * @param keys the keys
     * @return the changed options
     */
    public SignOptions by(GnuPGKey... keys) {
        return withSigners(Identities.copy(keys, "signers"));
    }

    /**
     * Writes the signature ASCII-armored in the byte[], stream, {@code Path} and {@link GnuPGData}
     * forms too (the String form and clear-text signatures always are).
     *
     * @return the changed options
     */
    public SignOptions armor() {
        return new SignOptions(limits, mode, signers, notations, sender, true, textMode);
    }

    /**
     * Lets gpg treat the data as text in every form (canonical line endings in the signature); the
     * String form does so always. Never for binary data, whose signature would then not match it.
     *
     * @return the changed options
     */
    public SignOptions textMode() {
        return new SignOptions(limits, mode, signers, notations, sender, armor, true);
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
     * Signs as the given sender: gpg embeds the address in each signature as the signer's user ID,
     * which a verifier's gpg may use to find the key (its Web Key Directory).
     *
     * @param mailAddress the sender's address, e.g. {@code "alice@example.org"} or
     *     {@code "Alice <alice@example.org>"}
     * @return the changed options
     */
    public SignOptions sender(String mailAddress) {
        return new SignOptions(limits, mode, signers, notations, Objects.requireNonNull(mailAddress, "mailAddress"),
                armor, textMode);
    }

    private SignOptions with(Entry entry) {
        List<Entry> more = new ArrayList<>(notations);
        more.add(entry);
        return new SignOptions(limits, mode, signers, Collections.unmodifiableList(more), sender, armor, textMode);
    }

    private SignOptions withSigners(List<Object> more) {
        List<Object> all = new ArrayList<>(signers);
        all.addAll(more);
        return new SignOptions(limits, mode, Collections.unmodifiableList(all), notations, sender, armor, textMode);
    }

    @Override
    SignOptions with(CallLimits changed) {
        return new SignOptions(changed, mode, signers, notations, sender, armor, textMode);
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

    /** The signers as given: String, KeyInfo or GnuPGKey values; none for the engine's default key. */
    List<Object> signers() {
        return signers;
    }

    boolean isArmor() {
        return armor;
    }

    boolean isTextMode() {
        return textMode;
    }

    /** The sender for the call, or null for none. */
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
    Object[] ownFields() {
        StringBuilder text = new StringBuilder();
        for (Entry e : notations) {
            text.append(text.length() == 0 ? "" : ", ").append((e.flags & CRITICAL) != 0 ? "!" : "")
                    .append(e.name == null ? "policy URL " + e.value : e.name + "=" + e.value);
        }
        return new Object[] {"mode", mode, "by", signers.isEmpty() ? "default key" : Identities.describe(signers),
            "notations", notations.isEmpty() ? null : text.toString(), "sender", sender, "armor", armor ? true : null,
            "textMode", textMode ? true : null};
    }
}
