package com.quillmar.gnupg.keyinfo;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.ExportOptions;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.ImportResult;
import com.quillmar.gnupg.ImportStatus;
import com.quillmar.gnupg.KeyListing;
import com.quillmar.gnupg.TestHome;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.stream.Collectors;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** Import results against gpg's own import status lines, and the export modes against gpg's exports. */
class ImportExportApiTest {
    private static final Path ARCHIVE_KEYRING = Paths.get("/usr/share/keyrings/debian-archive-keyring.gpg");

    private static KeyZoo zoo;

    @BeforeAll
    static void open() {
        zoo = KeyZoo.create();
    }

    @AfterAll
    static void close() {
        if (zoo != null) {
            zoo.home.close();
        }
    }

    /** One import case: what both homes hold beforehand, and the data imported. */
    private static final class Case {
        final String name;
        final byte[] before;
        final byte[] data;

        Case(String name, byte[] before, byte[] data) {
            this.name = name;
            this.before = before;
            this.data = data;
        }
    }

    @Test
    void importResultEqualsGpgsStatusLines() throws IOException {
        byte[] ed = exported(KeyZoo.ED25519);
        List<Case> cases = List.of(
                new Case("archive keyring", null, Files.readAllBytes(ARCHIVE_KEYRING)),
                new Case("re-import", ed, ed),
                new Case("new user ID", exported(KeyZoo.RSA4096), exported(KeyZoo.RSA4096, KeyZoo.MULTI)),
                new Case("block with a broken key", null, brokenBlock()),
                new Case("secret key", null, secretExport(KeyZoo.BRAINPOOL)));
        for (Case c : cases) {
            try (TestHome byGpg = TestHome.create(); TestHome byApi = TestHome.create();
                    GnuPGContext ctx = new GnuPGContext(Path.of(byApi.path()))) {
                if (c.before != null) {
                    importByGpg(byGpg, c.before);
                    importByGpg(byApi, c.before);
                }
                List<String[]> status = importByGpg(byGpg, c.data);
                ImportResult result = ctx.importKeys(c.data);

                String[] res = status.stream().filter(f -> f[1].equals("IMPORT_RES")).findFirst().get();
                assertEquals(Arrays.asList(res).subList(2, 17).stream().map(Integer::valueOf)
                        .collect(Collectors.toList()), counts(result), c.name);
                List<String> expected = new ArrayList<>();
                for (String[] f : status) {
                    if (f[1].equals("IMPORT_OK")) {
                        expected.add(f[3] + " " + f[2] + " ok");
                    } else if (f[1].equals("IMPORT_PROBLEM")) {
                        expected.add((f.length > 3 ? f[3] : "null") + " 0 refused");
                    }
                }
                assertEquals(expected, result.getStatuses().stream()
                        .map(s -> s.getFingerprint() + " " + (s.getError() == 0 ? s.getStatusFlags() + " ok"
                                : "0 refused"))
                        .collect(Collectors.toList()), c.name);
                // The key sets of both homes are the same afterwards.
                assertEquals(fingerprints(byGpg), fingerprints(byApi), c.name);
            }
        }
    }

    @Test
    void brokenKeyAndReimportedKeyringAreReportedOutcomes() throws IOException {
        try (TestHome home = TestHome.create(); GnuPGContext ctx = new GnuPGContext(Path.of(home.path()))) {
            ImportResult block = ctx.importKeys(brokenBlock());
            assertEquals(List.of(3, 1, 2), List.of(block.getConsidered(), block.getNoUserId(), block.getImported()));
            assertEquals(List.of(zoo.fingerprints.get(KeyZoo.RSA3072), zoo.fingerprints.get(KeyZoo.DSA)),
                    block.getStatuses().stream().map(ImportStatus::getFingerprint).collect(Collectors.toList()));

            ImportResult archive = ctx.importKeys(Files.readAllBytes(ARCHIVE_KEYRING));
            assertTrue(archive.getConsidered() > 1, archive.toString());
            assertEquals(archive.getConsidered(), archive.getImported() + archive.getNotImported()
                    + archive.getNoUserId() + archive.getUnchanged(), archive.toString());
            ImportResult again = ctx.importKeys(Files.readAllBytes(ARCHIVE_KEYRING));
            assertEquals(0, again.getImported());
            assertEquals(archive.getImported(), again.getUnchanged());
            assertTrue(again.getStatuses().stream().allMatch(ImportStatus::isUnchanged));
            assertTrue(archive.getStatuses().stream().allMatch(ImportStatus::isNew));
        }
    }

    @Test
    void dataWithoutAKeyStillRaises() {
        try (TestHome home = TestHome.create(); GnuPGContext ctx = new GnuPGContext(Path.of(home.path()))) {
            GnuPGException e = assertThrows(GnuPGException.class, () -> ctx.importKeys("no key in here"));
            assertEquals(GnuPGException.UNUSABLE_PUBKEY, e.getCode(), e.getMessage());
            assertEquals("Unusable public key: the data holds no OpenPGP key", e.getMessage());
        }
    }

    @Test
    void publicAndMinimalExportsEqualGpgs() throws IOException {
        String rsa = zoo.fingerprints.get(KeyZoo.RSA3072);
        String multi = zoo.fingerprints.get(KeyZoo.MULTI);
        try (GnuPGContext ctx = new GnuPGContext(Path.of(zoo.home.path()))) {
            byte[] full = binary(ctx, ExportOptions.of(rsa, multi));
            byte[] minimal = binary(ctx, ExportOptions.of(multi).minimal());
            assertArrayEquals(gpgBytes("--export", rsa, multi), full);
            assertArrayEquals(gpgBytes("--export", "--export-options", "export-minimal", multi), minimal);
            // Minimal drops the certification by the RSA key that the full export carries.
            assertTrue(minimal.length < gpgBytes("--export", multi).length);

            ByteArrayOutputStream stream = new ByteArrayOutputStream();
            ctx.exportKeys(ExportOptions.of(rsa, multi), stream);
            assertArrayEquals(full, stream.toByteArray());
            String armored = ctx.exportKeys(ExportOptions.of(rsa)).getText();
            assertTrue(armored.startsWith("-----BEGIN PGP PUBLIC KEY BLOCK-----"), armored);
            // An address no key has is refused rather than exported as nothing.
            GnuPGException none = assertThrows(GnuPGException.class,
                    () -> binary(ctx, ExportOptions.of("nobody@zoo.test")));
            assertEquals(GnuPGException.NOT_FOUND, none.getCode(), none.getMessage());
        }
    }

    @Test
    void secretExportAsksTheProviderAndImportsElsewhere() {
        String alpha = "A0FF4590BB6122EDEF6E3C542D727CC768697734";
        try (TestHome source = TestHome.create(true).importFixture("gpgme/pubdemo.asc")
                .importFixture("gpgme/secdemo.asc");
                TestHome target = TestHome.create();
                GnuPGContext ctx = new GnuPGContext(Path.of(source.path()));
                GnuPGContext other = new GnuPGContext(Path.of(target.path()))) {

            GnuPGException e = assertThrows(GnuPGException.class,
                    () -> ctx.exportKeys(ExportOptions.of(alpha).secret()));
            assertEquals(GnuPGException.CANCELED, e.getCode(), e.getMessage());

            AtomicInteger asked = new AtomicInteger();
            ctx.setPassphraseProvider((hint, info) -> {
                asked.incrementAndGet();
                return "abc";
            });
            String block = ctx.exportKeys(ExportOptions.of(alpha).secret()).getText();
            assertTrue(block.startsWith("-----BEGIN PGP PRIVATE KEY BLOCK-----"), block);
            assertTrue(asked.get() >= 1);

            ImportResult imported = other.importKeys(block);
            assertEquals(1, imported.getSecretRead());
            assertEquals(1, imported.getSecretImported());
            assertTrue(imported.getStatuses().stream().anyMatch(s -> s.isSecret() && alpha.equals(s.getFingerprint())));
            assertTrue(other.listKeys(KeyListing.matching(alpha).secretOnly()).get(0).hasSecret());
            assertFalse(other.getKey(alpha).getSubkeys().isEmpty());
            assertNotEquals(0, other.listKeys(KeyListing.all().secretOnly()).size());
        }
    }

    // ----------------------------------------------------------------------------------------

    /** The binary key block the export writes into a stream. */
    private static byte[] binary(GnuPGContext ctx, ExportOptions options) throws IOException {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ctx.exportKeys(options, out);
        return out.toByteArray();
    }

    private static List<Integer> counts(ImportResult r) {
        // In the order of gpg's IMPORT_RES line.
        return List.of(r.getConsidered(), r.getNoUserId(), r.getImported(), r.getImportedRsa(), r.getUnchanged(),
                r.getNewUserIds(), r.getNewSubkeys(), r.getNewSignatures(), r.getNewRevocations(),
                r.getSecretRead(), r.getSecretImported(), r.getSecretUnchanged(), r.getSkippedNewKeys(),
                r.getNotImported(), r.getSkippedV3Keys());
    }

    private static byte[] exported(String... emails) {
        List<String> args = new ArrayList<>(List.of("--export"));
        for (String email : emails) {
            args.add(zoo.fingerprints.get(email));
        }
        return gpgBytes(args.toArray(new String[0]));
    }

    /**
     * Three keys, the middle one with a corrupt self-signature, so that it has no valid user ID.
     * "FPR!" exports the primary key alone, whose last packet is the self-signature.
     */
    private static byte[] brokenBlock() {
        byte[] nist = gpgBytes("--export", zoo.fingerprints.get(KeyZoo.NISTP256) + "!");
        nist[nist.length - 20] ^= (byte) 0xff;
        return concat(exported(KeyZoo.RSA3072), nist, exported(KeyZoo.DSA));
    }

    private static byte[] secretExport(String email) {
        return gpgBytes("--export-secret-keys", zoo.fingerprints.get(email));
    }

    /** The raw bytes gpg writes on standard output in the zoo's home. */
    private static byte[] gpgBytes(String... arguments) {
        try {
            Path out = Files.createTempFile("gbz", ".gpg");
            try {
                List<String> args = new ArrayList<>(List.of("--yes", "--output", out.toString()));
                args.addAll(Arrays.asList(arguments));
                zoo.gpg(args.toArray(new String[0]));
                return Files.readAllBytes(out);
            } finally {
                Files.deleteIfExists(out);
            }
        } catch (IOException e) {
            throw new java.io.UncheckedIOException(e);
        }
    }

    /** Imports with the gpg command line; returns the status lines split at blanks. */
    private static List<String[]> importByGpg(TestHome home, byte[] data) {
        try {
            Path file = Files.createTempFile("gbz", ".key");
            try {
                Files.write(file, data);
                String out = KeyZoo.run(home, "--status-fd", "1", "--import", file.toString()).stdout;
                return Arrays.stream(out.split("\n")).filter(l -> l.startsWith("[GNUPG:] "))
                        .map(l -> l.split(" ")).collect(Collectors.toList());
            } finally {
                Files.deleteIfExists(file);
            }
        } catch (IOException e) {
            throw new java.io.UncheckedIOException(e);
        }
    }

    private static List<String> fingerprints(TestHome home) {
        return Arrays.stream(KeyZoo.run(home, "--with-colons", "--list-keys").stdout.split("\n"))
                .filter(l -> l.startsWith("fpr:")).map(l -> l.split(":", -1)[9]).collect(Collectors.toList());
    }

    private static byte[] concat(byte[]... parts) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (byte[] p : parts) {
            out.writeBytes(p);
        }
        return out.toByteArray();
    }
}
