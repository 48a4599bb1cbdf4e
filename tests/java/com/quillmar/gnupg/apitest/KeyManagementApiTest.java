package com.quillmar.gnupg.apitest;

import static com.quillmar.gnupg.apitest.Keyrings.ALPHA;
import static com.quillmar.gnupg.apitest.Keyrings.JOE;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGData;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.ExportOptions;
import com.quillmar.gnupg.GnuPGKey;
import com.quillmar.gnupg.KeyHandles;
import com.quillmar.gnupg.KeyListing;
import com.quillmar.gnupg.TestHome;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.function.BiConsumer;
import org.junit.jupiter.api.Test;

/** Import, export and deletion, each on throwaway keyrings. */
class KeyManagementApiTest {
    private static final byte[] JOE_PUBLIC = TestHome.fixtureBytes("gpgme/pubkey-1.asc");

    @Test
    void everyImportFormBringsTheKeyIn() {
        List<BiConsumer<GnuPGContext, byte[]>> forms = List.of(
                (ctx, keys) -> ctx.importKeys(new String(keys, StandardCharsets.US_ASCII)),
                GnuPGContext::importKeys,
                (ctx, keys) -> {
                    try {
                        ctx.importKeys(new ByteArrayInputStream(keys));
                    } catch (IOException e) {
                        throw new AssertionError(e);
                    }
                },
                (ctx, keys) -> {
                    try (GnuPGData data = GnuPGData.of(keys)) {
                        ctx.importKeys(data);
                    }
                },
                (ctx, keys) -> {
                    try {
                        Path file = Files.write(Files.createTempFile("gbj-import", ".asc"), keys);
                        try {
                            ctx.importKeys(file);
                        } finally {
                            Files.delete(file);
                        }
                    } catch (IOException e) {
                        throw new AssertionError(e);
                    }
                });
        for (int form = 0; form < forms.size(); form++) {
            try (TestHome home = TestHome.create(); GnuPGContext ctx = Keyrings.on(home)) {
                assertEquals(0, ctx.listKeys(KeyListing.all()).size());
                forms.get(form).accept(ctx, JOE_PUBLIC);
                assertEquals(List.of(JOE), Keyrings.fingerprints(home), "form " + form);
            }
        }
    }

    @Test
    void importOfAKnownKeyPassesAndOfNoKeyRaises() {
        try (TestHome home = TestHome.create(); GnuPGContext ctx = Keyrings.on(home)) {
            ctx.importKeys(JOE_PUBLIC);
            ctx.importKeys(JOE_PUBLIC);
            assertEquals(List.of(JOE), Keyrings.fingerprints(home));
            GnuPGException e = assertThrows(GnuPGException.class, () -> ctx.importKeys("no key in here"));
            assertEquals(GnuPGException.UNUSABLE_PUBKEY, e.getCode(), e.getMessage());
        }
    }

    @Test
    void exportsCarryThePublicKeyInEveryForm() throws IOException {
        try (TestHome source = Keyrings.demo(false); GnuPGContext ctx = Keyrings.on(source)) {
            ExportOptions alpha = ExportOptions.of(ALPHA);
            String armored = ctx.exportKeys(alpha).getText();
            assertTrue(armored.startsWith("-----BEGIN PGP PUBLIC KEY BLOCK-----"), "the memory form is always armored");
            assertFalse(armored.contains("PRIVATE KEY"));
            ByteArrayOutputStream binary = new ByteArrayOutputStream();
            ctx.exportKeys(alpha, binary);
            assertTrue((binary.toByteArray()[0] & 0x80) != 0, "the stream form is binary OpenPGP by default");
            byte[] buffered;
            try (GnuPGData out = GnuPGData.create()) {
                ctx.exportKeys(alpha.armor(), out);
                buffered = out.toByteArray();
            }
            assertTrue(new String(buffered, StandardCharsets.US_ASCII).startsWith("-----BEGIN PGP PUBLIC KEY BLOCK"));
            // An address no key has is refused rather than exported as nothing.
            GnuPGException none = assertThrows(GnuPGException.class,
                    () -> ctx.exportKeys(ExportOptions.of("nobody@nowhere.invalid")));
            assertEquals(GnuPGException.NOT_FOUND, none.getCode(), none.getMessage());
            assertThrows(IllegalArgumentException.class, () -> ExportOptions.of(new String[0]));

            // Every key, asked for explicitly.
            String every = ctx.exportKeys(ExportOptions.all()).getText();
            assertTrue(every.length() > armored.length(), "the whole keyring exports more than one key");
            ByteArrayOutputStream everyStream = new ByteArrayOutputStream();
            ctx.exportKeys(ExportOptions.all().armor(), everyStream);
            assertEquals(every, everyStream.toString(StandardCharsets.US_ASCII));

            for (byte[] block : List.of(armored.getBytes(StandardCharsets.US_ASCII), binary.toByteArray(), buffered)) {
                try (TestHome target = TestHome.create(); GnuPGContext other = Keyrings.on(target)) {
                    other.importKeys(block);
                    assertEquals(List.of(ALPHA), Keyrings.fingerprints(target));
                }
            }
        }
    }

    @Test
    void deletionRemovesThePublicKeyAndTheSecretPartOnlyWhenAsked() {
        try (TestHome home = Keyrings.demo(false).importFixture("gpgme/pubkey-1.asc");
                GnuPGContext ctx = Keyrings.on(home)) {
            try (GnuPGKey joe = KeyHandles.get(ctx, JOE)) {
                ctx.keys().delete(joe.getFingerprint(), false);
                assertEquals(List.of(), Keyrings.fingerprints(home, JOE));
                assertEquals("Joe Random Hacker", joe.getName(), "the Java object still reads what it listed");
            }
            GnuPGException e = assertThrows(GnuPGException.class, () -> ctx.keys().delete(ALPHA, false));
            assertEquals(GnuPGException.CONFLICT, e.getCode(), e.getMessage());
            assertTrue(Keyrings.hasSecretKey(home, ALPHA));
            ctx.keys().delete(ALPHA, true);
            assertEquals(List.of(), Keyrings.fingerprints(home, ALPHA));
            assertFalse(Keyrings.hasSecretKey(home, ALPHA));
            assertEquals(25, ctx.listKeys(KeyListing.all()).size(), "27 keys less the two deleted");
        }
    }
}
