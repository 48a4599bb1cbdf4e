package com.quillmar.gnupg;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.Locale;

/**
 * Loads the native bridge once per class loader, from the first of these places that applies:
 * the file named by the system property {@code gpgmebridge.library}; a {@code libgpgmebridge.so}
 * in a directory of {@code java.library.path}; the library for the JVM's {@code os.arch} that
 * the jar carries, copied to a private temporary file that is deleted once it is loaded. A
 * library of another build than these classes is refused before anything uses it.
 */
final class NativeLibrary {
    /** System property naming the library file to load instead of searching for it. */
    static final String PATH_PROPERTY = "gpgmebridge.library";

    /** Where the jar keeps its natives: one folder per architecture below this one. */
    static final String RESOURCE_ROOT = "/com/quillmar/gnupg/native/";

    private static final String FILE_NAME = System.mapLibraryName("gpgmebridge");

    private static boolean loaded;

    /** The file last loaded and where its name came from, for the version check's message. */
    private static String loadedFrom;

    private NativeLibrary() {
    }

    static synchronized void load() {
        if (loaded) {
            return;
        }
        String named = System.getProperty(PATH_PROPERTY);
        if (named != null && !named.isEmpty()) {
            loadFile(new File(named), "named by -D" + PATH_PROPERTY);
        } else {
            File onPath = findOnLibraryPath();
            if (onPath != null) {
                loadFile(onPath, "found on java.library.path");
            } else {
                loadFromJar();
            }
        }
        checkVersion();
        loaded = true;
        ForkShield.installUnlessTurnedOff();
    }

    /**
     * Refuses a library whose version differs from these classes' own, or that predates the
     * version function: its natives might be missing or behave differently from what the
     * classes expect.
     */
    private static void checkVersion() {
        String classes = BuildVersion.VERSION;
        String version;
        try {
            version = NativeVersion.libraryVersion();
        } catch (UnsatisfiedLinkError e) {
            throw failure(loadedFrom + " reports no version: it is older than these classes, version " + classes
                    + ", which need the native library of their own build", e);
        }
        if (!classes.equals(version)) {
            throw failure(loadedFrom + " is version " + version + " but the classes are version " + classes
                    + ": both must come from the same build", null);
        }
    }

    /** Folder name of the natives for a value of {@code os.arch}, or null for an unsupported one. */
    static String architectureFolder(String osArch) {
        switch (osArch.toLowerCase(Locale.ROOT)) {
            case "amd64":
            case "x86_64":
                return "linux-x86_64";
            case "x86":
            case "i386":
            case "i486":
            case "i586":
            case "i686":
                return "linux-x86";
            default:
                return null;
        }
    }

    private static File findOnLibraryPath() {
        String path = System.getProperty("java.library.path", "");
        for (String dir : path.split(File.pathSeparator)) {
            if (!dir.isEmpty()) {
                File candidate = new File(dir, FILE_NAME);
                if (candidate.isFile()) {
                    return candidate;
                }
            }
        }
        return null;
    }

    private static void loadFile(File file, String why) {
        // The JVM reports a missing file only as "Can't load library": say which it is.
        if (!file.exists()) {
            throw failure("could not load " + file.getAbsolutePath() + " (" + why + "): no such file", null);
        }
        if (!file.isFile() || !file.canRead()) {
            throw failure("could not load " + file.getAbsolutePath() + " (" + why + "): not a readable file", null);
        }
        loadedFrom = file.getAbsolutePath() + " (" + why + ")";
        try {
            System.load(file.getAbsolutePath());
        } catch (UnsatisfiedLinkError e) {
            throw failure("could not load " + file.getAbsolutePath() + " (" + why + "): " + e.getMessage(), e);
        }
    }

    private static void loadFromJar() {
        String arch = System.getProperty("os.arch", "");
        String folder = architectureFolder(arch);
        if (folder == null) {
            throw failure("no native library for os.arch " + arch + " (the jar carries linux-x86_64 and linux-x86;"
                    + " name a library file with -D" + PATH_PROPERTY + ")", null);
        }
        String resource = RESOURCE_ROOT + folder + "/" + FILE_NAME;
        Path dir = null;
        Path file = null;
        try (InputStream in = NativeLibrary.class.getResourceAsStream(resource)) {
            if (in == null) {
                throw failure("the jar has no " + resource + " for os.arch " + arch + ", " + FILE_NAME
                        + " is not on java.library.path, and -D" + PATH_PROPERTY + " is not set", null);
            }
            // A directory only this user can enter, so nobody can swap the file before it is loaded.
            dir = Files.createTempDirectory("gpgmebridge",
                    PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rwx------")));
            file = dir.resolve(FILE_NAME);
            Files.copy(in, file, StandardCopyOption.REPLACE_EXISTING);
            loadFile(file.toFile(), "extracted from the jar's " + resource);
        } catch (IOException e) {
            throw failure("could not extract " + resource + " to " + (file != null ? file : "a temporary file")
                    + ": " + e, e);
        } finally {
            // The loaded library stays mapped; the file itself is not needed any more.
            deleteQuietly(file);
            deleteQuietly(dir);
        }
    }

    private static void deleteQuietly(Path path) {
        if (path != null) {
            try {
                Files.deleteIfExists(path);
            } catch (IOException ignored) {
                // Left in the temporary directory; nothing else depends on it.
            }
        }
    }

    private static UnsatisfiedLinkError failure(String message, Throwable cause) {
        UnsatisfiedLinkError error = new UnsatisfiedLinkError("gpgmebridge: " + message);
        if (cause != null) {
            error.initCause(cause);
        }
        return error;
    }
}
