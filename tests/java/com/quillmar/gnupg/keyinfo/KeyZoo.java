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
 * A home with keys of every algorithm (the fixture key-zoo/secret-keys.asc, made by
 * make-key-zoo.sh beside it), and the gpg commands the tests compare with. Keys have no
 * passphrase.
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

    /** Imports the zoo's keys and their owner trust from the fixture that make-key-zoo.sh wrote. */
    private void make() {
        gpg("--import", TestHome.fixture("key-zoo/secret-keys.asc").toString());
        gpg("--import-ownertrust", TestHome.fixture("key-zoo/ownertrust.txt").toString());
        for (String email : List.of(RSA3072, RSA4096, ED25519, NISTP256, BRAINPOOL, DSA, MULTI, EXPIRED, REVOKED)) {
            fingerprints.put(email, fingerprintOf(email));
        }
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
