package com.quillmar.gnupg;

import java.io.IOException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.PosixFileAttributes;
import java.util.Objects;

/**
 * Where and how the output of a {@code Path} form is written: into the file that the path
 * finally names (symbolic links followed), through a temporary file renamed over a regular file
 * so that a failure leaves the old file in place, or straight into a FIFO or device, which a
 * rename would replace instead of feeding.
 */
final class FileOutput {
    /** As many links as Linux follows before it gives up with ELOOP. */
    private static final int MAX_LINKS = 40;

    private FileOutput() {
    }

    /** An operation on the handle of an output data object. */
    @FunctionalInterface
    interface Writing<T> {
        T run(long out);
    }

    /**
     * Refuses an output that is the input file, whatever the paths' spelling: through a link,
     * {@code ..}, or another hard link of it. Writing the output would destroy the input.
     */
    static void requireDistinct(Path input, Path output) throws IOException {
        Objects.requireNonNull(input, "input");
        Objects.requireNonNull(output, "output");
        if (Files.exists(input) && Files.exists(output) && Files.isSameFile(input, output)) {
            throw new IllegalArgumentException("the output " + output + " is the input file " + input
                    + ": writing it would destroy the input");
        }
    }

    /**
     * Runs the operation into the file the output path names, within the flow's limit. A regular
     * file (or a new one) receives the output through a temporary file beside it, renamed over it
     * on success and removed on failure; the result keeps the mode of the file it replaces, a new
     * file is made 0600. Any other kind of file is written directly as the operation runs.
     */
    static <T> T write(Path output, OperationRunner.Flow flow, Writing<T> op) throws IOException {
        Path target = followLinks(Objects.requireNonNull(output, "output").toAbsolutePath());
        PosixFileAttributes existing = attributes(target);
        if (existing != null && !existing.isRegularFile()) {
            return into(target, flow, op);
        }
        Path part = Files.createTempFile(target.getParent(), "." + target.getFileName(), ".part");
        boolean written = false;
        try {
            T result = into(part, flow, op);
            if (existing != null) {
                Files.setPosixFilePermissions(part, existing.permissions());
            }
            Files.move(part, target, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
            written = true;
            return result;
        } finally {
            if (!written) {
                Files.deleteIfExists(part);
            }
        }
    }

    /** Runs the operation into the file, flushed when it succeeded. */
    private static <T> T into(Path file, OperationRunner.Flow flow, Writing<T> op) throws IOException {
        try (StreamData out = StreamData.writing(file, flow)) {
            T result = op.run(out.handle);
            out.flush();
            return result;
        }
    }

    /** The path with every symbolic link at its end resolved; the last one may name no file yet. */
    private static Path followLinks(Path path) throws IOException {
        Path current = path;
        for (int links = 0; Files.isSymbolicLink(current); links++) {
            if (links == MAX_LINKS) {
                throw new FileSystemException(path.toString(), null, "too many levels of symbolic links");
            }
            current = current.resolveSibling(Files.readSymbolicLink(current));
        }
        return current;
    }

    /** The file's attributes, not following a link; null when there is no file. */
    private static PosixFileAttributes attributes(Path file) throws IOException {
        try {
            return Files.readAttributes(file, PosixFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
        } catch (NoSuchFileException e) {
            return null;
        }
    }
}
