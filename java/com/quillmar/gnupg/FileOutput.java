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
final class FileOutput extends OperationData {
    /** As many links as Linux follows before it gives up with ELOOP. */
    private static final int MAX_LINKS = 40;

    private final StreamData out;
    /** The file the output finally replaces; null when the output goes straight into its target. */
    private final Path target;
    /** The temporary file beside the target; null when there is none. */
    private final Path part;
    /** The attributes of the file the output replaces; null for a new file. */
    private final PosixFileAttributes replaced;
    private boolean moved;

    private FileOutput(StreamData out, Path target, Path part, PosixFileAttributes replaced) {
        super(out.handle);
        this.out = out;
        this.target = target;
        this.part = part;
        this.replaced = replaced;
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
     * The output into the file the path names, within the flow's limit. A regular file (or a new
     * one) receives it through a temporary file beside it, moved over it on success and removed on
     * failure; the result keeps the mode of the file it replaces, a new file is made 0600. Any
     * other kind of file is written directly as the operation runs.
     */
    static FileOutput open(Path output, OperationRunner.Flow flow) throws IOException {
        Path target = followLinks(Objects.requireNonNull(output, "output").toAbsolutePath());
        PosixFileAttributes existing = attributes(target);
        if (existing != null && !existing.isRegularFile()) {
            return new FileOutput(StreamData.writing(target, flow), null, null, existing);
        }
        Path part = Files.createTempFile(target.getParent(), "." + target.getFileName(), ".part");
        try {
            return new FileOutput(StreamData.writing(part, flow), target, part, existing);
        } catch (IOException | RuntimeException | Error e) {
            Files.deleteIfExists(part);
            throw e;
        }
    }

    /** Hands the last output to the file, and moves a temporary file over its target. */
    @Override
    void finish() throws IOException {
        out.flush();
        out.close();
        if (part == null) {
            return;
        }
        if (replaced != null) {
            Files.setPosixFilePermissions(part, replaced.permissions());
        }
        Files.move(part, target, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
        moved = true;
    }

    /** Releases the data object; a temporary file that was not moved into place is removed. */
    @Override
    public void close() throws IOException {
        out.close();
        if (part != null && !moved) {
            Files.deleteIfExists(part);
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
