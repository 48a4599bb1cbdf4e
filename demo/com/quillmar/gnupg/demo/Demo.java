package com.quillmar.gnupg.demo;

import com.quillmar.gnupg.ContextOptions;
import com.quillmar.gnupg.CreatedSignature;
import com.quillmar.gnupg.DataSignature;
import com.quillmar.gnupg.DecryptOptions;
import com.quillmar.gnupg.EncryptOptions;
import com.quillmar.gnupg.EngineInfo;
import com.quillmar.gnupg.ExportOptions;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.GnuPGGenkeyResult;
import com.quillmar.gnupg.ImportResult;
import com.quillmar.gnupg.KeyInfo;
import com.quillmar.gnupg.KeyListing;
import com.quillmar.gnupg.KeyParameters;
import com.quillmar.gnupg.KeySignature;
import com.quillmar.gnupg.KeyUsage;
import com.quillmar.gnupg.ProgressListener;
import com.quillmar.gnupg.SignOptions;
import com.quillmar.gnupg.Signing;
import com.quillmar.gnupg.UserId;
import com.quillmar.gnupg.Verification;
import com.quillmar.gnupg.VerifyOptions;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.PipedInputStream;
import java.io.PipedOutputStream;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.EnumSet;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.CompletionException;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The library at work, step by step, on a throwaway GnuPG home that is removed afterwards:
 * generate a key, list it, encrypt and decrypt, stream a large payload with progress reports,
 * generate an RSA key showing gpg's progress, sign and verify (who signed, a forgery by another
 * key caught, a detached signature), export and re-import, certify a friend's key, fetch a key
 * from a keyserver on this machine, encrypt with a passphrase, change the passphrase, delete the
 * key. With {@code --my-keys} it lists the keys of
 * your own GnuPG
 * home instead, reading only.
 */
public final class Demo {
    private static final String NAME = "Demo User";
    private static final String EMAIL = "demo@example.org";
    private static final String PASSPHRASE = "correct horse battery staple";
    private static final String NEW_PASSPHRASE = "a new passphrase";
    private static final String FRIEND = "Friend <friend@example.org>";
    private static final String SHARED_SECRET = "open sesame";
    private static final String PUBLISHED = "Carol <carol@example.org>";

    private int step;

    private Demo() {
    }

    public static void main(String[] args) throws Exception {
        if (Arrays.asList(args).contains("--my-keys")) {
            listMyKeys();
        } else if (args.length > 0) {
            System.err.println("usage: Demo [--my-keys]");
            System.exit(2);
        } else {
            new Demo().run();
        }
    }

    private void run() throws Exception {
        try (GnuPGContext probe = new GnuPGContext()) {
            EngineInfo engine = probe.getEngineInfo();
            System.out.println("gpgmebridge demonstration: GnuPG " + engine.getVersion() + " (" + engine.getFileName()
                    + ") through GPGME");
        }
        try (ThrowawayHome home = ThrowawayHome.create(); ThrowawayHome friend = ThrowawayHome.create()) {
            System.out.println("throwaway home: " + home + " (removed at the end, its agent stopped)");
            AtomicInteger asked = new AtomicInteger();
            try (GnuPGContext ctx = new GnuPGContext(ContextOptions.home(home.path()).passphraseProvider((hint, info) -> {
                asked.incrementAndGet();
                return PASSPHRASE;
            }))) {

                step("Generate a key");
                long start = System.nanoTime();
                GnuPGGenkeyResult generated = ctx.keys().createKey(
                        KeyParameters.ed25519(NAME, EMAIL).expiresAfterDays(365).passphrase(PASSPHRASE));
                say("Ed25519 + Cv25519 for \"" + NAME + " <" + EMAIL + ">\", protected by a passphrase, "
                        + String.format("%.1f s", (System.nanoTime() - start) / 1e9));
                say("fingerprint " + generated.getFingerprint() + ", primary key " + yesNo(generated.hasPrimaryKey())
                        + ", subkey " + yesNo(generated.hasSubkey()));

                step("List the key");
                List<KeyInfo> found = ctx.listKeys(KeyListing.matching(EMAIL));
                say(found.size() + " key(s) match \"" + EMAIL + "\"");
                KeyInfo key = ctx.getKey(EMAIL);
                String fpr = key.getFingerprint();
                UserId uid = key.getPrimaryUserId();
                say(uid.getText() + ", key ID " + key.getKeyId() + ", same fingerprint as generated: "
                        + yesNo(fpr.equals(generated.getFingerprint())));
                List<KeySignature> signatures = uid.getSignatures();
                say(signatures.size() + " signature(s) on the user ID:");
                for (KeySignature sig : signatures) {
                    boolean self = key.getKeyId().equals(sig.getKeyId());
                    say("  by " + sig.getKeyId() + " " + sig.getUserId() + (self ? " (self-signature)" : "")
                            + ", exportable " + yesNo(sig.isExportable()) + ", revoked " + yesNo(sig.isRevoked()));
                }

                step("Encrypt and decrypt");
                String text = "Meet me at the old mill at nine.\n";
                EncryptOptions toMe = EncryptOptions.to(EMAIL);
                String message = ctx.encrypt(text, toMe).getText();
                say("encrypted " + text.length() + " characters into an armored message of " + message.length()
                        + " characters, starting \"" + message.lines().findFirst().orElse("") + "\"");
                asked.set(0);
                String decrypted = ctx.decrypt(message, DecryptOptions.defaults()).getText();
                say("decrypted: \"" + decrypted.strip() + "\", equal to the original: " + yesNo(decrypted.equals(text))
                        + ", passphrase asked " + asked.get() + " time(s)");
                byte[] binary = new byte[256];
                for (int i = 0; i < binary.length; i++) {
                    binary[i] = (byte) i;
                }
                byte[] back = ctx.decrypt(ctx.encrypt(binary, toMe).getData(), DecryptOptions.defaults()).getData();
                say("the 256 byte values 0..255 through encrypt and decrypt: byte-exact " + yesNo(Arrays.equals(binary, back)));

                step("Stream a large payload, with progress");
                streamLarge(ctx, home, toMe);

                step("Key generation, with gpg's progress");
                StringBuilder steps = new StringBuilder();
                ProgressListener engine = ProgressListener.ofEngine((what, type, current, total) -> {
                    if ("primegen".equals(what)) {
                        steps.append(type);
                    }
                });
                start = System.nanoTime();
                String rsa;
                ctx.setProgressListener(engine);
                try {
                    rsa = ctx.keys().createKey("RSA Demo <rsa@example.org>", "rsa2048", null, EnumSet.of(KeyUsage.SIGN),
                            null);
                } finally {
                    ctx.setProgressListener(null);
                }
                say(String.format("an RSA 2048 key in %.1f s; gpg reported its prime search %d times: %s",
                        (System.nanoTime() - start) / 1e9, steps.length(),
                        steps.length() > 48 ? steps.substring(0, 48) + "..." : steps));
                ctx.keys().delete(rsa, true);

                step("Sign and verify");
                String signed = ctx.sign("I owe Bob ten euros.\n", SignOptions.clear().by(fpr)).getText();
                say("clear-signed message of " + signed.lines().count() + " lines");
                say("verified, signed text: \"" + ctx.verify(signed, VerifyOptions.any()).getText().strip() + "\"");
                DataSignature by = ctx.verify(signed, VerifyOptions.signedBy(fpr)).getSignatures().get(0);
                say("signed by " + by.getUserId() + " with key " + by.getFingerprint() + " (" + by.getPublicKeyAlgorithm()
                        + ", " + by.getHashAlgorithm() + "), good: " + yesNo(by.isGood()));
                String tampered = signed.replaceFirst("ten", "ninety");
                say("tampered (\"ten\" -> \"ninety\"): " + outcome(() -> ctx.verify(tampered, VerifyOptions.any())));

                step("Demand the expected signer");
                String mallory = ctx.keys().createKey(
                        KeyParameters.ed25519("Mallory", "mallory@example.org").passphrase(PASSPHRASE)).getFingerprint();
                String forged = ctx.sign("I owe Mallory ten euros.\n", SignOptions.clear().by(mallory)).getText();
                Verification forgery = ctx.verify(forged, VerifyOptions.any());
                DataSignature sig = forgery.getSignatures().get(0);
                say("a second key of this keyring signed a text: good signature: " + yesNo(sig.isGood()) + ", by "
                        + sig.getUserId());
                say("demanding " + NAME + "'s key: " + outcome(() -> ctx.verify(forged, VerifyOptions.signedBy(fpr))));
                say("why: " + reason(() -> ctx.verify(forged, VerifyOptions.signedBy(fpr))));
                ctx.keys().delete(mallory, true);

                step("Detached signature");
                byte[] release = "the bytes of release-1.0.tar.gz\n".getBytes(StandardCharsets.UTF_8);
                byte[] detached = ctx.sign(release, SignOptions.detached().by(fpr).armor()).getData();
                say("detached signature of a " + release.length + "-byte file: " + detached.length + " bytes, starting \""
                        + new String(detached, StandardCharsets.US_ASCII).lines().findFirst().orElse("") + "\"");
                DataSignature releaseBy = ctx.verifyDetached(detached, release, VerifyOptions.signedBy(fpr)).getSignatures()
                        .get(0);
                say("verified beside the file: signed by " + releaseBy.getUserId());
                byte[] changed = release.clone();
                changed[4] ^= 0x20;
                say("the file with one letter changed: "
                        + outcome(() -> ctx.verifyDetached(detached, changed, VerifyOptions.signedBy(fpr))));

                // The release signature again, carrying a notation and a policy URL.
                Signing made = ctx.sign(release, SignOptions.detached().by(fpr)
                        .notation("release@example.org", "1.0").policyUrl("https://example.org/signing-policy"));
                CreatedSignature created = made.getSignatures().get(0);
                say("made: " + created.getMode() + " signature by " + created.getFingerprint() + " ("
                        + created.getPublicKeyAlgorithm() + ", " + created.getHashAlgorithm() + ", class 0x"
                        + String.format("%02x", created.getSignatureClass()) + ")");
                DataSignature noted = ctx.verifyDetached(made.getData(), release, VerifyOptions.signedBy(fpr))
                        .getSignatures().get(0);
                say("read back: notation release@example.org = \"" + noted.getNotation("release@example.org")
                        + "\", policy URL " + noted.getPolicyUrl());

                step("Export and re-import");
                String exported = ctx.exportKeys(ExportOptions.of(fpr)).getText();
                say("exported the public key: " + exported.lines().count() + " armored lines");
                try (GnuPGContext other = new GnuPGContext(friend.path())) {
                    other.importKeys(exported);
                    List<KeyInfo> imported = other.listKeys(KeyListing.matching(EMAIL));
                    say("imported into a second throwaway home: " + imported.size() + " key(s), same fingerprint: "
                            + yesNo(imported.size() == 1 && imported.get(0).getFingerprint().equals(fpr)));
                    // Nobody there has certified the key: trusted as given, its fingerprint just compared.
                    String reply = other.encrypt("Got it.\n", EncryptOptions.to(fpr).alwaysTrust()).getText();
                    say("there, encrypted a reply to it; decrypted here: \""
                            + ctx.decrypt(reply, DecryptOptions.defaults()).getText().strip() + "\"");
                }

                step("Certify a friend's key");
                String friendKey;
                try (GnuPGContext other = new GnuPGContext(friend.path())) {
                    friendKey = other.keys().createKey(FRIEND, "future-default", null, EnumSet.noneOf(KeyUsage.class),
                            null);
                    ctx.importKeys(other.exportKeys(ExportOptions.of(friendKey)).getText());
                }
                say("the friend made \"" + FRIEND + "\" in the second home; imported here, its validity: "
                        + ctx.getKey(friendKey).getValidity());
                EncryptOptions validOnly = EncryptOptions.to(friendKey);
                try {
                    ctx.encrypt("Hi!\n", validOnly);
                    say("encrypting to valid recipients only: ok");
                } catch (GnuPGException e) {
                    say("encrypting to valid recipients only: refused with \"" + e.getMessage() + "\"");
                }
                ctx.keys().certify(friendKey, fpr, false, null);
                say("certified its user ID with our key; its validity now: " + ctx.getKey(friendKey).getValidity());
                say("encrypting to valid recipients only: " + outcome(() -> ctx.encrypt("Hi!\n", validOnly)));

                step("Fetch a key from a keyserver");
                fetchFromKeyserver(ctx, home, friend);

                step("Encrypt with a passphrase");
                ctx.setPassphraseProvider((hint, info) -> SHARED_SECRET);
                String sealed = ctx.encrypt("The key is under the mat.\n", EncryptOptions.symmetric()).getText();
                ctx.setPassphraseProvider((hint, info) -> PASSPHRASE);
                try (GnuPGContext other = new GnuPGContext(ContextOptions.home(friend.path())
                        .passphraseProvider((hint, info) -> SHARED_SECRET))) {
                    say("encrypted for a passphrase only, no key; decrypted in the second home with it: \""
                            + other.decrypt(sealed, DecryptOptions.defaults()).getText().strip() + "\"");
                }

                step("Change the passphrase");
                say("with a wrong old passphrase: " + outcome(() -> ctx.keys().changePassphrase(fpr, "not it".toCharArray(),
                        NEW_PASSPHRASE.toCharArray())));
                ctx.keys().changePassphrase(fpr, PASSPHRASE.toCharArray(), NEW_PASSPHRASE.toCharArray());
                say("changed with the right one");
                SignOptions test = SignOptions.clear().by(fpr);
                say("signing with the old passphrase: " + outcome(() -> ctx.sign("test\n", test)));
                ctx.setPassphraseProvider((hint, info) -> NEW_PASSPHRASE);
                say("signing with the new passphrase: " + outcome(() -> ctx.sign("test\n", test)));

                step("Delete the key");
                ctx.keys().delete(fpr, true);
                say("deleted with its secret part; keys matching \"" + EMAIL + "\" now: "
                        + ctx.listKeys(KeyListing.matching(EMAIL)).size());
            }
        }
        System.out.println("done: both throwaway homes removed, their agents stopped");
    }

    /**
     * Puts a key made in the second home on a keyserver on 127.0.0.1 and receives it into the
     * first by fingerprint, through the first home's dirmngr (stopped with the home).
     */
    private static void fetchFromKeyserver(GnuPGContext ctx, ThrowawayHome home, ThrowawayHome friend)
            throws Exception {
        try (DemoKeyserver server = new DemoKeyserver()) {
            server.configure(home);
            String published;
            try (GnuPGContext other = new GnuPGContext(friend.path())) {
                published = other.keys().createKey(PUBLISHED, "future-default", null, EnumSet.noneOf(KeyUsage.class),
                        null);
                server.put(published, other.exportKeys(ExportOptions.of(published)).getText());
            }
            say("the second home made \"" + PUBLISHED + "\" and put it on a keyserver at " + server.address());
            ImportResult got = ctx.keyServer().receive(published);
            KeyInfo fetched = ctx.getKey(published);
            say("received here by fingerprint: " + got.getImported() + " key(s) imported, "
                    + fetched.getUserIds().get(0).getText() + ", same fingerprint: "
                    + yesNo(fetched.getFingerprint().equals(published)) + ", origin " + fetched.getOrigin()
                    + ", keyserver look-ups " + server.requests());
        }
    }

    /** Megabytes of the payload that the streaming step generates on the fly. */
    private static final long STREAM_MIB = 128;

    /**
     * Encrypts a generated payload into a pipe on this thread while a second context decrypts
     * the pipe on another and checks every byte: neither side holds more than a chunk.
     */
    private static void streamLarge(GnuPGContext ctx, ThrowawayHome home, EncryptOptions to) throws Exception {
        long size = STREAM_MIB << 20;
        PipedInputStream cipher = new PipedInputStream(1 << 20);
        PipedOutputStream cipherOut = new PipedOutputStream(cipher);
        long[] checked = new long[1];
        CompletableFuture<Boolean> decrypted = CompletableFuture.supplyAsync(() -> {
            try (GnuPGContext other = new GnuPGContext(ContextOptions.home(home.path())
                    .passphraseProvider((hint, info) -> PASSPHRASE).progress((read, written) -> checked[0] = written));
                    PipedInputStream in = cipher) {
                Generated.Check check = new Generated.Check();
                other.decrypt(in, check, DecryptOptions.defaults());
                return check.intact();
            } catch (Exception e) {
                throw new CompletionException(e);
            }
        });
        long[] nextReport = {size / 4};
        long start = System.nanoTime();
        try (OutputStream out = cipherOut) {
            ctx.encrypt(new Generated(size), out, to.progress((read, written) -> {
                if (read >= nextReport[0]) {
                    say(String.format("  %3d MiB read, %5d KiB of compressed message written, %.1f s", read >> 20,
                            written >> 10, (System.nanoTime() - start) / 1e9));
                    nextReport[0] += size / 4;
                }
            }));
        }
        boolean intact = decrypted.get();
        say(String.format("%d MiB generated on the fly, encrypted into a pipe and decrypted from it at once in %.1f s: "
                + "%d MiB back, byte-exact %s", STREAM_MIB, (System.nanoTime() - start) / 1e9, checked[0] >> 20,
                yesNo(intact && checked[0] == size)));
    }

    /** A payload of a given length made on the fly; {@link Check} tells whether bytes match it. */
    private static final class Generated extends InputStream {
        private final long length;
        private long position;

        Generated(long length) {
            this.length = length;
        }

        static byte at(long i) {
            return (byte) (i * 31 + (i >>> 12));
        }

        @Override
        public int read() {
            return position < length ? at(position++) & 0xFF : -1;
        }

        @Override
        public int read(byte[] b, int off, int len) {
            if (position >= length) {
                return -1;
            }
            int n = (int) Math.min(len, length - position);
            for (int k = 0; k < n; k++) {
                b[off + k] = at(position++);
            }
            return n;
        }

        /** Compares what it is given with the payload. */
        static final class Check extends OutputStream {
            private long position;
            private boolean intact = true;

            @Override
            public void write(int b) {
                intact &= (byte) b == at(position++);
            }

            @Override
            public void write(byte[] b, int off, int len) {
                for (int k = 0; k < len; k++) {
                    intact &= b[off + k] == at(position++);
                }
            }

            boolean intact() {
                return intact;
            }
        }
    }

    /** Lists the keys of the user's own GnuPG home; reads only. */
    private static void listMyKeys() {
        try (GnuPGContext ctx = new GnuPGContext()) {
            List<KeyInfo> keys = ctx.listKeys(KeyListing.all().withSignatures());
            System.out.println(keys.size() + " public key(s) in your GnuPG home (read only):");
            for (KeyInfo key : keys) {
                UserId first = key.getUserIds().get(0);
                System.out.println("  " + key.getFingerprint() + "  " + first.getText() + "  ("
                        + first.getSignatures().size() + " signature(s) on the first user ID)");
            }
        }
    }

    private void step(String title) {
        step++;
        System.out.println();
        System.out.println(step + ". " + title);
    }

    private static void say(String line) {
        System.out.println("   " + line);
    }

    private static String yesNo(boolean b) {
        return b ? "yes" : "no";
    }

    /** What the engine or library said about the operation's failure, or "none". */
    private static String reason(Runnable operation) {
        try {
            operation.run();
            return "none";
        } catch (GnuPGException e) {
            return e.getEngineReason();
        }
    }

    /** What an operation gives: "ok", or the error it raised with its code. */
    private static String outcome(Runnable operation) {
        try {
            operation.run();
            return "ok";
        } catch (GnuPGException e) {
            return "refused with \"" + e.getMessage() + "\" (code " + e.getCode() + ", source " + e.getSource() + ")";
        }
    }
}
