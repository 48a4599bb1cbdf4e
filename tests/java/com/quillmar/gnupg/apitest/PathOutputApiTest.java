package com.quillmar.gnupg.apitest;

import static com.quillmar.gnupg.apitest.Keyrings.ZULU;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.DecryptOptions;
import com.quillmar.gnupg.EncryptOptions;
import com.quillmar.gnupg.PassphraseProvider;
import com.quillmar.gnupg.SignOptions;
import com.quillmar.gnupg.TestHome;
import com.quillmar.gnupg.VerifyOptions;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFileAttributes;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** Where the Path forms put their output, and the one output they refuse: their own input. */
class PathOutputApiTest {
    private static TestHome home;
    private static GnuPGContext ctx;
    /** The demo keys are certified by nobody: Zulu trusted as given. */
    private static final EncryptOptions TO_ZULU = EncryptOptions.to(ZULU).alwaysTrust();
    private static final DecryptOptions DECRYPT = DecryptOptions.defaults();
    private static final byte[] PLAIN = Keyrings.random(1 << 20, 25);

    @BeforeAll
    static void open() {
        home = Keyrings.demo(false);
        ctx = Keyrings.on(home);
        ctx.setPassphraseProvider(PassphraseProvider.of(Keyrings.PASSPHRASE));
    }

    @AfterAll
    static void close() {
        ctx.close();
        home.close();
    }

    @FunctionalInterface
    private interface PathOperation {
        void run(Path input, Path output) throws IOException;
    }

    @Test
    void anOutputThatIsTheInputFileIsRefusedAndTheInputKept(@TempDir Path dir) throws IOException {
        byte[] message = ctx.encrypt(PLAIN, TO_ZULU).getData();
        byte[] signed = ctx.sign(PLAIN, SignOptions.normal()).getData();
        Object[][] operations = {
            {"encrypt", (PathOperation) (in, out) -> ctx.encrypt(in, out, TO_ZULU), PLAIN},
            {"encrypt and sign", (PathOperation) (in, out) -> ctx.encrypt(in, out, TO_ZULU.signing(SignOptions.normal())),
                PLAIN},
            {"sign clear", (PathOperation) (in, out) -> ctx.sign(in, out, SignOptions.clear()), PLAIN},
            {"sign detached", (PathOperation) (in, out) -> ctx.sign(in, out, SignOptions.detached()), PLAIN},
            {"decrypt", (PathOperation) (in, out) -> ctx.decrypt(in, out, DECRYPT), message},
            {"decrypt and verify", (PathOperation) (in, out) -> ctx.decrypt(in, out, DECRYPT.verify()), message},
            {"verify", (PathOperation) (in, out) -> ctx.verify(in, out, VerifyOptions.any()), signed},
        };

        Path file = dir.resolve("data");
        Path sub = Files.createDirectory(dir.resolve("sub"));
        Path link = dir.resolve("link");
        Path hardLink = dir.resolve("hard");
        Map<String, Path> spellings = new LinkedHashMap<>();
        spellings.put("the same path", file);
        spellings.put("a path through ..", sub.resolve("..").resolve("data"));
        spellings.put("a relative path", Path.of("").toAbsolutePath().relativize(file));
        spellings.put("a symbolic link", link);
        spellings.put("a hard link", hardLink);
        for (Object[] op : operations) {
            byte[] input = (byte[]) op[2];
            Files.write(file, input);
            Files.deleteIfExists(link);
            Files.createSymbolicLink(link, file.getFileName());
            Files.deleteIfExists(hardLink);
            Files.createLink(hardLink, file);
            for (Map.Entry<String, Path> output : spellings.entrySet()) {
                String where = op[0] + " into " + output.getKey();
                IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                        () -> ((PathOperation) op[1]).run(file, output.getValue()), where);
                assertTrue(e.getMessage().contains("is the input file"), where + ": " + e.getMessage());
                assertArrayEquals(input, Files.readAllBytes(file), where);
            }
        }
        try (Stream<Path> left = Files.list(dir)) {
            assertEquals(List.of("data", "hard", "link", "sub"),
                    left.map(p -> p.getFileName().toString()).sorted().collect(Collectors.toList()));
        }
        // Two names of distinct files still work.
        Path other = dir.resolve("other");
        Files.write(file, PLAIN);
        ctx.encrypt(file, other, TO_ZULU);
        assertArrayEquals(PLAIN, ctx.decrypt(Files.readAllBytes(other), DECRYPT).getData());
    }

    @Test
    void aSymbolicLinkIsFollowedAndAReplacedFileKeepsItsMode(@TempDir Path dir) throws IOException {
        Path plain = Files.write(dir.resolve("plain"), PLAIN);
        Path target = Files.writeString(dir.resolve("target"), "old");
        Files.setPosixFilePermissions(target, PosixFilePermissions.fromString("rw-r--r--"));
        Path link = Files.createSymbolicLink(dir.resolve("link"), target.getFileName());
        Path chained = Files.createSymbolicLink(dir.resolve("chained"), link.getFileName());
        Path dangling = Files.createSymbolicLink(dir.resolve("dangling"), Path.of("sub", "new.gpg"));
        Files.createDirectory(dir.resolve("sub"));

        ctx.encrypt(plain, chained, TO_ZULU);
        assertTrue(Files.isSymbolicLink(chained) && Files.isSymbolicLink(link), "the links stay links");
        assertEquals(link.getFileName(), Files.readSymbolicLink(chained));
        assertArrayEquals(PLAIN, ctx.decrypt(Files.readAllBytes(target), DECRYPT).getData());
        assertEquals("rw-r--r--", PosixFilePermissions.toString(Files.getPosixFilePermissions(target)));

        ctx.encrypt(plain, dangling, TO_ZULU);
        assertTrue(Files.isSymbolicLink(dangling));
        Path made = dir.resolve("sub").resolve("new.gpg");
        assertArrayEquals(PLAIN, ctx.decrypt(Files.readAllBytes(made), DECRYPT).getData());
        assertEquals("rw-------", PosixFilePermissions.toString(Files.getPosixFilePermissions(made)), "a new file");
    }

    @Test
    void aFifoIsWrittenAsTheOperationRuns(@TempDir Path dir) throws Exception {
        Path fifo = dir.resolve("fifo");
        assertEquals(0, run("mkfifo", fifo.toString()), "mkfifo");
        Path message = Files.write(dir.resolve("message"), ctx.encrypt(PLAIN, TO_ZULU).getData());
        CompletableFuture<byte[]> reader = CompletableFuture.supplyAsync(() -> {
            try (InputStream in = Files.newInputStream(fifo)) {
                return in.readAllBytes();
            } catch (IOException e) {
                throw new java.io.UncheckedIOException(e);
            }
        });
        ctx.decrypt(message, fifo, DECRYPT);
        assertTrue(attributes(fifo).isOther(), "still a FIFO");
        assertArrayEquals(PLAIN, reader.get(60, TimeUnit.SECONDS));
    }

    @Test
    void aCharacterDeviceIsWrittenAndStaysADevice(@TempDir Path dir) throws Exception {
        Path devNull = dir.resolve("null");
        int made = run("mknod", devNull.toString(), "c", "1", "3");
        assumeTrue(made == 0, "skipped: this machine does not permit mknod for a copy of /dev/null");
        Path message = Files.write(dir.resolve("message"), ctx.encrypt(PLAIN, TO_ZULU).getData());
        ctx.decrypt(message, devNull, DECRYPT);
        ctx.encrypt(message, devNull, TO_ZULU);
        PosixFileAttributes after = attributes(devNull);
        assertTrue(after.isOther() && !after.isRegularFile(), "still a device");
        assertEquals(0, Files.size(devNull), "reads as /dev/null does");
        try (Stream<Path> left = Files.list(dir)) {
            assertEquals(List.of("message", "null"),
                    left.map(p -> p.getFileName().toString()).sorted().collect(Collectors.toList()));
        }
    }

    private static PosixFileAttributes attributes(Path file) throws IOException {
        return Files.readAttributes(file, PosixFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
    }

    private static int run(String... command) throws IOException, InterruptedException {
        return new ProcessBuilder(command).redirectErrorStream(true).redirectOutput(ProcessBuilder.Redirect.DISCARD)
                .start().waitFor();
    }
}
