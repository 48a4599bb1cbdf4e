package com.quillmar.gnupg.keyinfo;

import com.quillmar.gnupg.TestHome;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;

/**
 * A home with keys of every algorithm, made with the gpg command line once per suite, and the
 * gpg commands the tests compare with. Keys have no passphrase.
 */
final class KeyZoo {
    static final String RSA3072 = "rsa3072@zoo.test";
    static final String RSA4096 = "rsa4096@zoo.test";
    static final String ED25519 = "ed25519@zoo.test";
    static final String NISTP256 = "nistp256@zoo.test";
    static final String BRAINPOOL = "brainpool@zoo.test";
    static final String DSA = "dsa@zoo.test";
    static final String MULTI = "multi1@zoo.test";
    static final String MULTI_SECOND = "multi2@zoo.test";
    static final String EXPIRED = "expired@zoo.test";
    static final String REVOKED = "revoked@zoo.test";

    final TestHome home;
    /** Fingerprint by e-mail address of the primary user ID. */
    final Map<String, String> fingerprints = new LinkedHashMap<>();

    private KeyZoo(TestHome home) {
        this.home = home;
    }

    static KeyZoo create() {
        KeyZoo zoo = new KeyZoo(TestHome.create());
        try {
            zoo.make();
            return zoo;
        } catch (RuntimeException | Error e) {
            zoo.home.close();
            throw e;
        }
    }

    private void make() {
        generate("Rsa Three", RSA3072, "rsa3072", "rsa3072");
        generate("Rsa Four", RSA4096, "rsa4096", "rsa4096");
        generate("Ed Curve (twisted) ", ED25519, "ed25519", "cv25519");
        generate("Nist P", NISTP256, "nistp256", "nistp256");
        generate("Brain Pool", BRAINPOOL, "brainpoolP256r1", "brainpoolP256r1");
        generate("Dee Ess", DSA, "dsa2048", "elg2048");

        String multi = generate("Multi One", MULTI, "ed25519", "cv25519");
        gpg("--quick-add-uid", multi, "Multi Two <" + MULTI_SECOND + ">");
        gpg("--quick-add-uid", multi, "Multi Three (third) <multi3@zoo.test>");
        // gpg makes the user ID with the newest self-signature primary unless one is marked.
        gpg("--quick-set-primary-uid", multi, "Multi One <" + MULTI + ">");
        gpg("--quick-add-key", multi, "cv25519", "encr", "0");
        gpg("--quick-add-key", multi, "ed25519", "auth", "2y");
        // Certifications by other keys: one exportable, one local.
        gpg("-u", fingerprints.get(RSA3072), "--quick-sign-key", multi, "Multi Two <" + MULTI_SECOND + ">");
        gpg("-u", fingerprints.get(NISTP256), "--quick-lsign-key", multi, "Multi One <" + MULTI + ">");

        gpg("--faked-system-time", "20200101T000000", "--quick-gen-key", "Ex Pired <" + EXPIRED + ">", "ed25519",
                "default", "2020-06-01");
        fingerprints.put(EXPIRED, fingerprintOf(EXPIRED));

        String revoked = generate("Re Voked", REVOKED, "ed25519", "cv25519");
        home.revokeWithStoredCertificate(revoked);
    }

    /** Generates a primary key with one encryption subkey; returns its fingerprint. */
    private String generate(String name, String email, String primary, String sub) {
        gpg("--quick-gen-key", name.trim() + " <" + email + ">", primary, "sign,cert", "0");
        String fpr = fingerprintOf(email);
        gpg("--quick-add-key", fpr, sub, "encr", "0");
        fingerprints.put(email, fpr);
        return fpr;
    }

    String fingerprintOf(String email) {
        return home.fingerprintOf(email);
    }

    /** Runs gpg in the home without passphrases; fails the fixture when gpg fails. */
    void gpg(String... arguments) {
        Result r = run(arguments);
        if (r.status != 0) {
            throw new IllegalStateException("gpg " + String.join(" ", arguments) + " failed: " + r.stderr);
        }
    }

    /** What gpg printed on standard output. */
    String output(String... arguments) {
        return run(arguments).stdout;
    }

    static final class Result {
        final int status;
        final String stdout;
        final String stderr;

        Result(int status, String stdout, String stderr) {
            this.status = status;
            this.stdout = stdout;
            this.stderr = stderr;
        }
    }

    Result run(String... arguments) {
        return run(home, arguments);
    }

    static Result run(TestHome in, String... arguments) {
        List<String> command = new ArrayList<>(List.of("gpg", "--homedir", in.path(), "--batch", "--no-tty",
                "--pinentry-mode", "loopback", "--passphrase", ""));
        command.addAll(List.of(arguments));
        try {
            Path err = Files.createTempFile("gbz", ".err");
            try {
                Process p = new ProcessBuilder(command).redirectError(err.toFile()).start();
                p.getOutputStream().close();
                String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
                if (!p.waitFor(300, TimeUnit.SECONDS)) {
                    p.destroyForcibly();
                    throw new IllegalStateException("gpg did not end: " + command);
                }
                return new Result(p.exitValue(), out, new String(Files.readAllBytes(err), StandardCharsets.UTF_8));
            } finally {
                Files.deleteIfExists(err);
            }
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException(e);
        }
    }
}
