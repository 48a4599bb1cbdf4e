package com.quillmar.gnupg;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;

/**
 * A short temporary GNUPGHOME with its own gpg-agent. Closing stops the agent and removes the
 * home, also when the test failed.
 */
public final class TestHome implements AutoCloseable {
    private final Path path;

    private TestHome(Path path) {
        this.path = path;
    }

    /** A home whose agent caches passphrases as usual. */
    public static TestHome create() {
        return create(false);
    }

    /**
     * A new home whose agent protects keys with a small S2K count: deriving a key from its
     * passphrase with the machine-calibrated count costs a noticeable fraction of a second on
     * every unlock, which tests pay thousands of times over.
     *
     * @param noCache true for an agent that caches no passphrase, for tests that count requests
     */
    public static TestHome create(boolean noCache) {
        return create(noCache, true);
    }

    /**
     * A home whose agent keeps its calibrated S2K count, for the test that covers what a real
     * passphrase costs.
     */
    public static TestHome createWithCalibratedS2k(boolean noCache) {
        return create(noCache, false);
    }

    private static TestHome create(boolean noCache, boolean fastS2k) {
        try {
            Path dir = Files.createTempDirectory(Paths.get("/tmp"), "gbj.");
            Files.setPosixFilePermissions(dir, java.nio.file.attribute.PosixFilePermissions.fromString("rwx------"));
            String agent = "allow-loopback-pinentry\n" + (noCache ? "default-cache-ttl 0\nmax-cache-ttl 0\n" : "")
                    + (fastS2k ? "s2k-count 65536\n" : "");
            Files.writeString(dir.resolve("gpg-agent.conf"), agent);
            return new TestHome(dir);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** The home directory. */
    public String path() {
        return path.toString();
    }

    /** Path of a file below tests/fixtures. */
    public static Path fixture(String relative) {
        return Paths.get(System.getProperty("gpgmebridge.fixtures"), relative);
    }

    /** Reads a file below tests/fixtures. */
    public static byte[] fixtureBytes(String relative) {
        try {
            return Files.readAllBytes(fixture(relative));
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** Imports a file of tests/fixtures (e.g. "gpgme/pubdemo.asc") with the gpg command line. */
    public TestHome importFixture(String relative) {
        int status = gpg("--import", fixture(relative).toString());
        if (status != 0) {
            throw new IllegalStateException("gpg --import " + relative + " failed with " + status);
        }
        return this;
    }

    /** The fingerprint of the primary key of the key with the e-mail address. */
    public String fingerprintOf(String email) {
        for (String line : gpgOutput("--with-colons", "--list-keys", "<" + email + ">").split("\n")) {
            if (line.startsWith("fpr:")) {
                return line.split(":", -1)[9];
            }
        }
        throw new IllegalStateException("no key for " + email);
    }

    /** Revokes a key by importing the revocation certificate that gpg stored when it made the key. */
    public void revokeWithStoredCertificate(String fingerprint) {
        try {
            Path stored = path.resolve("openpgp-revocs.d").resolve(fingerprint + ".rev");
            // gpg guards the stored certificate against accidental import with a leading colon.
            String cert = new String(Files.readAllBytes(stored), StandardCharsets.UTF_8)
                    .replace(":-----BEGIN PGP PUBLIC KEY BLOCK-----", "-----BEGIN PGP PUBLIC KEY BLOCK-----");
            Path file = path.resolve("revoke.asc");
            Files.write(file, cert.getBytes(StandardCharsets.UTF_8));
            int status = gpg("--import", file.toString());
            if (status != 0) {
                throw new IllegalStateException("gpg --import of the revocation of " + fingerprint + " failed with " + status);
            }
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** Runs gpg in this home with the fixture passphrase for loopback; returns its exit status. */
    public int gpg(String... arguments) {
        List<String> command = new ArrayList<>(List.of("gpg", "--homedir", path(), "--batch", "--no-tty",
                "--pinentry-mode", "loopback", "--passphrase", "abc"));
        command.addAll(List.of(arguments));
        return run(command);
    }

    /** Runs gpg in this home and returns what it printed on standard output. */
    public String gpgOutput(String... arguments) {
        List<String> command = new ArrayList<>(List.of("gpg", "--homedir", path(), "--batch", "--no-tty"));
        command.addAll(List.of(arguments));
        try {
            Process p = new ProcessBuilder(command).redirectError(ProcessBuilder.Redirect.DISCARD).start();
            String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            p.waitFor(60, TimeUnit.SECONDS);
            return out;
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException(e);
        }
    }

    private static int run(List<String> command) {
        try {
            Process p = new ProcessBuilder(command)
                    .redirectOutput(ProcessBuilder.Redirect.DISCARD)
                    .redirectError(ProcessBuilder.Redirect.DISCARD)
                    .start();
            if (!p.waitFor(120, TimeUnit.SECONDS)) {
                p.destroyForcibly();
                return -1;
            }
            return p.exitValue();
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return -1;
        }
    }

    @Override
    public void close() {
        run(List.of("gpgconf", "--homedir", path(), "--kill", "all"));
        // The agent may still be removing its sockets while the walk runs: walk again over what
        // it leaves, a file that vanished under the walk being already gone.
        for (int attempt = 0; Files.exists(path) && attempt < 3; attempt++) {
            try (Stream<Path> walk = Files.walk(path)) {
                walk.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
            } catch (UncheckedIOException e) {
                if (!(e.getCause() instanceof NoSuchFileException)) throw e;
            } catch (NoSuchFileException e) {
                // gone already
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
        }
    }
}
