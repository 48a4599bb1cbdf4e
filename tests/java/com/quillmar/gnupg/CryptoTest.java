package com.quillmar.gnupg;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** The cryptographic operations from Java, with passphrases answered by passphraseCallback. */
class CryptoTest {
    private static final String ALPHA = "A0FF4590BB6122EDEF6E3C542D727CC768697734";
    private static final String ZULU = "23FD347A419429BACCD5E72D6BC4778054ACD246";

    private TestHome home;
    private ScriptedContext ctx;
    private final GnuPGData data = GnuPGData.PEER;
    private final GnuPGKey keys = GnuPGKey.PEER;
    private final List<Long> buffers = new ArrayList<>();
    private final List<Long> keyHandles = new ArrayList<>();

    @BeforeEach
    void openKeyring() {
        home = TestHome.create(true).importFixture("gpgme/pubdemo.asc").importFixture("gpgme/secdemo.asc");
        ctx = new ScriptedContext("abc");
        ctx.gpgmeCtxSetEngineInfo(ctx.handle, 0, null, home.path());
    }

    @AfterEach
    void closeKeyring() {
        buffers.forEach(data::gpgmeDataRelease);
        keyHandles.forEach(keys::gpgmeKeyUnref);
        ctx.close();
        home.close();
    }

    private long buffer(byte[] bytes) {
        long handle = bytes == null ? data.gpgmeDataNew() : data.gpgmeDataNewFromMem(bytes);
        buffers.add(handle);
        return handle;
    }

    private long buffer(String text) {
        return buffer(text.getBytes(StandardCharsets.UTF_8));
    }

    private long empty() {
        return buffer((byte[]) null);
    }

    private byte[] bytes(long buffer) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        data.gpgmeDataWrite(buffer, out);
        return out.toByteArray();
    }

    private String text(long buffer) {
        return new String(bytes(buffer), StandardCharsets.UTF_8);
    }

    private long[] recipients(String... fprs) {
        long[] handles = new long[fprs.length];
        for (int i = 0; i < fprs.length; i++) {
            handles[i] = key(fprs[i]);
        }
        return handles;
    }

    private long key(String fpr) {
        long handle = keys.gpgmeGetKey(ctx.handle, fpr);
        keyHandles.add(handle);
        return handle;
    }

    @Test
    void encryptDecryptRoundTripsWithArmorOnAndOff() {
        byte[] binary = {0, 13, 10, (byte) 0xff, (byte) 0x80, 13, 'b', 10, 10, 13};
        ctx.gpgmeSetTextmode(ctx.handle, 0);  // byte-exact
        for (boolean armor : new boolean[] {true, false}) {
            for (String[] to : new String[][] {{ALPHA}, {ALPHA, ZULU}}) {
                ctx.gpgmeSetArmor(ctx.handle, armor ? 1 : 0);
                long cipher = empty();
                ctx.gpgmeOpEncrypt(ctx.handle, recipients(to), buffer(binary), cipher);
                byte[] encrypted = bytes(cipher);
                assertEquals(armor, new String(encrypted, StandardCharsets.ISO_8859_1)
                        .startsWith("-----BEGIN PGP MESSAGE-----"));
                int asked = ctx.calls();
                long plain = empty();
                ctx.gpgmeOpDecrypt(ctx.handle, cipher, plain);
                assertArrayEquals(binary, bytes(plain));
                assertEquals(asked + 1, ctx.calls());
                assertNotNull(ctx.hint(asked));
                assertEquals(0, ctx.flag(asked));
            }
        }
    }

    @Test
    void foreignMessageDecryptsWithTheCallbacksPassphrase() {
        long plain = empty();
        ctx.gpgmeOpDecrypt(ctx.handle, buffer(TestHome.fixtureBytes("gpgme/cipher-2.asc")), plain);
        assertArrayEquals(TestHome.fixtureBytes("gpgme/geheim.txt"), bytes(plain));
        assertTrue(ctx.hint(0).contains("Zulu"), ctx.hint(0));
    }

    @Test
    void clearSignatureVerifiesAndAlterationsRaiseTheirStatus() {
        ctx.gpgmeAddSigners(ctx.handle, key(ALPHA));
        long signature = empty();
        ctx.gpgmeOpSign(ctx.handle, buffer("Signed in Java.\n"), signature);
        String signed = text(signature);
        assertTrue(signed.startsWith("-----BEGIN PGP SIGNED MESSAGE-----"), signed);

        long plain = empty();
        ctx.gpgmeOpVerify(ctx.handle, signature, empty(), plain);
        assertEquals("Signed in Java.\n", text(plain));

        long forged = buffer(signed.replace("Signed in Java.", "Signed in Jawa."));
        GnuPGException bad = assertThrows(GnuPGException.class,
                () -> ctx.gpgmeOpVerify(ctx.handle, forged, empty(), empty()));
        assertEquals(117440520L, bad.getErrorValue());
        assertEquals("Bad signature", bad.getMessage());

        try (TestHome stranger = TestHome.create(); ScriptedContext other = new ScriptedContext("abc")) {
            other.gpgmeCtxSetEngineInfo(other.handle, 0, null, stranger.path());
            GnuPGException unknown = assertThrows(GnuPGException.class,
                    () -> other.gpgmeOpVerify(other.handle, signature, empty(), empty()));
            // Raised as the bare code 9, which counts as GPGME's.
            assertEquals(117440521L, unknown.getErrorValue());
            assertEquals("No public key", unknown.getMessage());
        }
    }

    @Test
    void encryptSignThenDecryptVerify() {
        ctx.gpgmeAddSigners(ctx.handle, key(ZULU));
        long cipher = empty();
        ctx.gpgmeOpEncryptSign(ctx.handle, recipients(ALPHA, ZULU), buffer("sealed\n"), cipher);
        long plain = empty();
        ctx.gpgmeOpDecryptVerify(ctx.handle, cipher, plain);
        assertEquals("sealed\n", text(plain));
        assertEquals(2, ctx.calls());  // signing, then decrypting

        long unsigned = empty();
        ctx.gpgmeOpEncrypt(ctx.handle, recipients(ALPHA), buffer("not signed\n"), unsigned);
        long out = empty();
        // Decrypted, but nothing was verified: "No data".
        GnuPGException e = assertThrows(GnuPGException.class, () -> ctx.gpgmeOpDecryptVerify(ctx.handle, unsigned, out));
        assertEquals(GnuPGException.NO_DATA, e.getCode(), e.getMessage());
        assertEquals("not signed\n", text(out));
    }

    @Test
    void emptyOrNullRecipientsDoNothing() {
        for (long[] none : new long[][] {new long[0], null}) {
            long cipher = empty();
            ctx.gpgmeOpEncrypt(ctx.handle, none, buffer("x"), cipher);
            ctx.gpgmeOpEncryptSign(ctx.handle, none, buffer("x"), cipher);
            assertEquals(0, bytes(cipher).length);
        }
        assertEquals(0, ctx.calls());
    }

    @Test
    void answersOfTheCallbackDecideTheOperation() {
        long cipher = buffer(TestHome.fixtureBytes("gpgme/cipher-1.asc"));
        IllegalStateException thrown = new IllegalStateException("user went away");
        ctx.script(thrown);
        assertSame(thrown, assertThrows(IllegalStateException.class,
                () -> ctx.gpgmeOpDecrypt(ctx.handle, cipher, empty())));

        ctx.script((Object) null);
        assertRaised(117440611L, "Operation cancelled", assertThrows(GnuPGException.class,
                () -> ctx.gpgmeOpDecrypt(ctx.handle, cipher, empty())));

        ctx.script("wrong");
        assertRaised(67108875L, "Bad passphrase", assertThrows(GnuPGException.class,
                () -> ctx.gpgmeOpDecrypt(ctx.handle, cipher, empty())));
        assertEquals(3, ctx.calls());

        // The context stays usable with the right passphrase.
        ctx.script("abc");
        long plain = empty();
        ctx.gpgmeOpDecrypt(ctx.handle, cipher, plain);
        assertArrayEquals(TestHome.fixtureBytes("gpgme/geheim.txt"), bytes(plain));
    }

    @Test
    void changedPassphraseSignsAndTheOldOneNoLonger() {
        // One key part, so that GnuPG asks for the old and the new passphrase once each.
        assertEquals(0, home.gpg("--quick-gen-key", "Change Me <change@example.org>", "ed25519", "sign", "never"));
        String fpr = home.gpgOutput("--with-colons", "--list-keys", "change@example.org").lines()
                .filter(line -> line.startsWith("fpr:")).findFirst().orElseThrow().split(":")[9];

        ctx.script("abc", "fresh-Passphrase-9");
        ctx.gpgmeOpChangePassphrase(ctx.handle, key(fpr));
        assertEquals(2, ctx.calls());
        assertNull(ctx.hint(0));
        assertNull(ctx.info(1));

        ctx.gpgmeAddSigners(ctx.handle, key(fpr));
        ctx.script("fresh-Passphrase-9");
        long signature = empty();
        ctx.gpgmeOpSign(ctx.handle, buffer("after the change\n"), signature);
        assertTrue(text(signature).contains("after the change"));

        ctx.script("abc");
        assertRaised(67108875L, "Bad passphrase", assertThrows(GnuPGException.class,
                () -> ctx.gpgmeOpSign(ctx.handle, buffer("old\n"), empty())));
    }

    /** The error value (a bare code counted as GPGME's), GPGME's text, and a message that starts with it. */
    private static void assertRaised(long value, String description, GnuPGException e) {
        assertEquals(value, e.getErrorValue(), e.getMessage());
        assertEquals(description, e.getDescription());
        assertTrue(e.getMessage().startsWith(description), e.getMessage());
    }
}
