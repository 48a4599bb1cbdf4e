package com.quillmar.gnupg.demo;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.Comparator;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;

/**
 * A GnuPG home directory for the length of the demonstration. Its agent accepts passphrases
 * from the program (loopback) and caches none, so each operation shows whether the passphrase
 * it was given is right. Closing stops the agent and removes the directory; so does an
 * interrupted run.
 */
final class ThrowawayHome implements AutoCloseable {
    private final Path dir;
    private final Thread onExit;

    private ThrowawayHome(Path dir) {
        this.dir = dir;
        this.onExit = new Thread(this::remove);
        Runtime.getRuntime().addShutdownHook(onExit);
    }

    static ThrowawayHome create() throws IOException {
        // Short, under /tmp: the agent's socket path must stay below the length limit.
        Path dir = Files.createTempDirectory(Paths.get("/tmp"), "gbdemo.",
                PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rwx------")));
        Files.writeString(dir.resolve("gpg-agent.conf"),
                "allow-loopback-pinentry\ndefault-cache-ttl 0\nmax-cache-ttl 0\n");
        return new ThrowawayHome(dir);
    }

    /** The home directory. */
    Path path() {
        return dir;
    }

    @Override
    public String toString() {
        return dir.toString();
    }

    @Override
    public void close() {
        Runtime.getRuntime().removeShutdownHook(onExit);
        remove();
    }

    private synchronized void remove() {
        if (!Files.exists(dir)) {
            return;
        }
        try {
            Process kill = new ProcessBuilder("gpgconf", "--homedir", dir.toString(), "--kill", "all")
                    .redirectOutput(ProcessBuilder.Redirect.DISCARD)
                    .redirectError(ProcessBuilder.Redirect.DISCARD)
                    .start();
            kill.waitFor(30, TimeUnit.SECONDS);
        } catch (IOException e) {
            System.err.println("could not stop the agent of " + dir + ": " + e.getMessage());
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
        try (Stream<Path> walk = Files.walk(dir)) {
            walk.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
        } catch (IOException e) {
            System.err.println("could not remove " + dir + ": " + e.getMessage());
        }
    }
}
