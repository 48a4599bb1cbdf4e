package com.quillmar.gnupg.apitest;

import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

/**
 * A 256 KiB tmpfs mounted for one test, to see what a full disk does; the test is skipped where
 * the machine refuses the mount.
 */
final class SmallDisk implements AutoCloseable {
    final Path path;

    SmallDisk() throws IOException {
        path = Files.createTempDirectory(Paths.get("/tmp"), "gbt.");
        int mounted = run("mount", "-t", "tmpfs", "-o", "size=256k,mode=700", "tmpfs", path.toString());
        if (mounted != 0) {
            Files.delete(path);
        }
        assumeTrue(mounted == 0, "skipped: this machine refuses to mount a tmpfs for the full-disk case");
    }

    /** Fills the disk with the file, leaving less than a block free. */
    void fill(String name) throws IOException {
        byte[] block = new byte[4096];
        try (OutputStream out = Files.newOutputStream(path.resolve(name))) {
            for (;;) {
                out.write(block);
            }
        } catch (IOException full) {
            assertTrue(String.valueOf(full.getMessage()).contains("No space left"), full.toString());
        }
    }

    /** Fills the disk with the file, then gives back room for about the given bytes. */
    void fillLeaving(String name, long room) throws IOException {
        fill(name);
        Path filler = path.resolve(name);
        try (java.nio.channels.FileChannel f = java.nio.channels.FileChannel.open(filler,
                java.nio.file.StandardOpenOption.WRITE)) {
            f.truncate(Math.max(0, f.size() - room));
        }
    }

    /** Unmounts, waiting out an agent that is still leaving the mount, and removes the folder. */
    @Override
    public void close() throws IOException {
        for (int attempt = 0; attempt < 50; attempt++) {
            if (run("umount", path.toString()) == 0) {
                Files.delete(path);
                return;
            }
            try {
                Thread.sleep(100);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                break;
            }
        }
        throw new AssertionError("could not unmount " + path);
    }

    private static int run(String... command) throws IOException {
        try {
            return new ProcessBuilder(command).redirectErrorStream(true)
                    .redirectOutput(ProcessBuilder.Redirect.DISCARD).start().waitFor();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new java.io.InterruptedIOException(String.join(" ", command));
        }
    }
}
