package com.quillmar.gnupg;

import java.util.ArrayList;
import java.util.List;

/**
 * A throwaway keyring with certifications, made with the gpg command line:
 *
 * <ul>
 *   <li>signers One and Two, and a target key with two user IDs whose primary one is
 *       "Target Person (test) &lt;target@example.org&gt;", and an encryption subkey;
 *   <li>on each target user ID: One's certification and its revocation, Two's local
 *       (non-exportable) certification, and a certification by a third signer whose key was
 *       deleted afterwards;
 *   <li>a key "Plain Key &lt;plain@example.com&gt;" that nobody certified.
 * </ul>
 * Every secret key has the passphrase "abc".
 */
public final class CertifiedKeyring implements AutoCloseable {
    public static final String TARGET_UID = "Target Person (test) <target@example.org>";

    public final TestHome home;
    public final String signerOne;
    public final String signerTwo;
    public final String signerThree;
    public final String target;
    public final String targetSubkey;
    public final String plain;

    private static CertifiedKeyring shared;

    /**
     * One keyring for every test class of the JVM that only reads it; it is removed when the
     * JVM exits.
     */
    public static synchronized CertifiedKeyring shared() {
        if (shared == null) {
            shared = new CertifiedKeyring();
            Runtime.getRuntime().addShutdownHook(new Thread(shared::close));
        }
        return shared;
    }

    public CertifiedKeyring() {
        home = TestHome.create();
        try {
            signerOne = generate("Signer One <one@example.org>");
            signerTwo = generate("Signer Two <two@example.org>");
            signerThree = generate("Signer Three <three@example.org>");
            target = generate(TARGET_UID);
            run("--quick-add-uid", target, "Target Second <second@example.org>");
            run("--quick-set-primary-uid", target, TARGET_UID);
            run("--quick-add-key", target, "cv25519", "encr", "never");
            run("-u", signerOne, "--quick-sign-key", target);
            run("-u", signerTwo, "--quick-lsign-key", target);
            run("-u", signerThree, "--quick-sign-key", target);
            run("--quick-revoke-sig", target, signerOne);
            run("--yes", "--delete-secret-and-public-key", signerThree);
            plain = generate("Plain Key <plain@example.com>");
            List<String> fprs = fingerprints(target);
            targetSubkey = fprs.get(1);
        } catch (RuntimeException e) {
            home.close();
            throw e;
        }
    }

    private void run(String... arguments) {
        int status = home.gpg(arguments);
        if (status != 0) {
            throw new IllegalStateException("gpg " + String.join(" ", arguments) + " failed with " + status);
        }
    }

    private String generate(String uid) {
        run("--quick-gen-key", uid, "ed25519", "sign", "never");
        return fingerprints("=" + uid).get(0);
    }

    /** The fingerprints that gpg lists for a pattern, primary keys and subkeys in its order. */
    public List<String> fingerprints(String pattern) {
        List<String> out = new ArrayList<>();
        for (String line : home.gpgOutput("--with-colons", "--list-keys", pattern).split("\n")) {
            if (line.startsWith("fpr:")) {
                out.add(line.split(":")[9]);
            }
        }
        return out;
    }

    /** The primary-key fingerprints that gpg lists for a pattern ("" for all), in its order. */
    public List<String> primaryFingerprints(String pattern) {
        List<String> out = new ArrayList<>();
        boolean afterPub = false;
        // gpg lists nothing for an empty pattern argument but every key without one.
        String[] args = pattern.isEmpty() ? new String[] {"--with-colons", "--list-keys"}
                : new String[] {"--with-colons", "--list-keys", pattern};
        for (String line : home.gpgOutput(args).split("\n")) {
            if (line.startsWith("pub:")) {
                afterPub = true;
            } else if (line.startsWith("fpr:") && afterPub) {
                out.add(line.split(":")[9]);
                afterPub = false;
            } else {
                afterPub = false;
            }
        }
        return out;
    }

    /** A context working on this keyring. */
    public GnuPGContext context() {
        GnuPGContext ctx = new GnuPGContext();
        ctx.gpgmeCtxSetEngineInfo(ctx.handle, 0, null, home.path());
        return ctx;
    }

    @Override
    public void close() {
        home.close();
    }
}
