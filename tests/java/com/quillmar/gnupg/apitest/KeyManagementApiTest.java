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
import com.quillmar.gnupg.GnuPGKey;
import com.quillmar.gnupg.TestHome;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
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
                });
        for (int form = 0; form < forms.size(); form++) {
            try (TestHome home = TestHome.create(); GnuPGContext ctx = Keyrings.on(home)) {
                assertEquals(0, ctx.listKeys().length);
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
            ctx.setArmor(false);
            String armored = ctx.exportKeys(ALPHA);
            assertTrue(armored.startsWith("-----BEGIN PGP PUBLIC KEY BLOCK-----"), "the String form is always armored");
            assertFalse(armored.contains("PRIVATE KEY"));
            ByteArrayOutputStream binary = new ByteArrayOutputStream();
            ctx.exportKeys(ALPHA, binary);
            assertTrue((binary.toByteArray()[0] & 0x80) != 0, "with armor off the stream form is binary OpenPGP");
            ctx.setArmor(true);
            byte[] buffered;
            try (GnuPGData out = GnuPGData.create()) {
                ctx.exportKeys(ALPHA, out);
                buffered = out.toByteArray();
            }
            assertTrue(new String(buffered, StandardCharsets.US_ASCII).startsWith("-----BEGIN PGP PUBLIC KEY BLOCK"));
            assertEquals("", ctx.exportKeys("nobody@nowhere.invalid"));

            // A null pattern means every key, as it does for listKeys.
            String every = ctx.exportKeys("");
            assertTrue(every.length() > armored.length(), "the whole keyring exports more than one key");
            assertEquals(every, ctx.exportKeys((String) null));
            ByteArrayOutputStream everyStream = new ByteArrayOutputStream();
            ctx.exportKeys((String) null, everyStream);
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
            try (GnuPGKey joe = ctx.getKey(JOE)) {
                ctx.deleteKey(joe);
                assertEquals(List.of(), Keyrings.fingerprints(home, JOE));
                assertEquals("Joe Random Hacker", joe.getName(), "the Java object still reads what it listed");
            }
            try (GnuPGKey alpha = ctx.getKey(ALPHA)) {
                GnuPGException e = assertThrows(GnuPGException.class, () -> ctx.deleteKey(alpha));
                assertEquals(GnuPGException.CONFLICT, e.getCode(), e.getMessage());
                assertTrue(Keyrings.hasSecretKey(home, ALPHA));
                ctx.deleteKey(alpha, true);
                assertEquals(List.of(), Keyrings.fingerprints(home, ALPHA));
                assertFalse(Keyrings.hasSecretKey(home, ALPHA));
            }
            assertEquals(25, ctx.listKeys().length, "27 keys less the two deleted");
        }
    }
}
