package com.quillmar.gnupg.demo;

import com.quillmar.gnupg.CallOptions;
import com.quillmar.gnupg.CallScope;
import com.quillmar.gnupg.CreatedSignature;
import com.quillmar.gnupg.DataSignature;
import com.quillmar.gnupg.EncryptOptions;
import com.quillmar.gnupg.EngineInfo;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.GnuPGGenkeyResult;
import com.quillmar.gnupg.GnuPGKey;
import com.quillmar.gnupg.GnuPGSignature;
import com.quillmar.gnupg.ImportResult;
import com.quillmar.gnupg.KeyInfo;
import com.quillmar.gnupg.KeyParameters;
import com.quillmar.gnupg.KeyUsage;
import com.quillmar.gnupg.ProgressListener;
import com.quillmar.gnupg.SignOptions;
import com.quillmar.gnupg.SignatureMode;
import com.quillmar.gnupg.Signing;
import com.quillmar.gnupg.Verification;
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

    @SuppressWarnings("try") // a scope is opened for its effect on the calls inside it
    private void run() throws Exception {
        try (GnuPGContext probe = new GnuPGContext()) {
            EngineInfo engine = probe.getEngineInfo();
            System.out.println("gpgmebridge demonstration: GnuPG " + engine.getVersion() + " (" + engine.getFileName()
                    + ") through GPGME");
        }
        try (ThrowawayHome home = ThrowawayHome.create(); ThrowawayHome friend = ThrowawayHome.create()) {
            System.out.println("throwaway home: " + home + " (removed at the end, its agent stopped)");
            try (GnuPGContext ctx = new GnuPGContext()) {
                ctx.setHomeDirectory(home.toString());
                AtomicInteger asked = new AtomicInteger();
                ctx.setPassphraseProvider((hint, info) -> {
                    asked.incrementAndGet();
                    return PASSPHRASE;
                });

                step("Generate a key");
                long start = System.nanoTime();
                GnuPGGenkeyResult generated = ctx.generateKey(
                        KeyParameters.ed25519(NAME, EMAIL).expiresAfterDays(365).passphrase(PASSPHRASE));
                say("Ed25519 + Cv25519 for \"" + NAME + " <" + EMAIL + ">\", protected by a passphrase, "
                        + String.format("%.1f s", (System.nanoTime() - start) / 1e9));
                say("fingerprint " + generated.getFingerprint() + ", primary key " + yesNo(generated.hasPrimaryKey())
                        + ", subkey " + yesNo(generated.hasSubkey()));

                step("List the key");
                GnuPGKey[] found = ctx.listKeys(EMAIL);
                say(found.length + " key(s) match \"" + EMAIL + "\"");
                GnuPGKey key = found[0];
                say(key.getUserId() + ", key ID " + key.getKeyId() + ", same fingerprint as generated: "
                        + yesNo(key.getFingerprint().equals(generated.getFingerprint())));
                List<GnuPGSignature> signatures = key.getSignatures();
                say(signatures.size() + " signature(s) on the user ID:");
                for (GnuPGSignature sig : signatures) {
                    boolean self = key.getKeyId().equals(sig.getKeyId());
                    say("  by " + sig.getKeyId() + " " + sig.getUserId() + (self ? " (self-signature)" : "")
                            + ", exportable " + yesNo(sig.isExportable()) + ", revoked " + yesNo(sig.isRevoked()));
                }

                step("Encrypt and decrypt");
                String text = "Meet me at the old mill at nine.\n";
                String message = ctx.encrypt(text, key);
                say("encrypted " + text.length() + " characters into an armored message of " + message.length()
                        + " characters, starting \"" + message.lines().findFirst().orElse("") + "\"");
                asked.set(0);
                String decrypted = ctx.decrypt(message);
                say("decrypted: \"" + decrypted.strip() + "\", equal to the original: " + yesNo(decrypted.equals(text))
                        + ", passphrase asked " + asked.get() + " time(s)");
                byte[] binary = new byte[256];
                for (int i = 0; i < binary.length; i++) {
                    binary[i] = (byte) i;
                }
                byte[] back = ctx.decrypt(ctx.encrypt(binary, key));
                say("the 256 byte values 0..255 through encrypt and decrypt: byte-exact " + yesNo(Arrays.equals(binary, back)));

                step("Stream a large payload, with progress");
                streamLarge(ctx, home.toString(), key);

                step("Key generation, with gpg's progress");
                StringBuilder steps = new StringBuilder();
                ProgressListener engine = ProgressListener.ofEngine((what, type, current, total) -> {
                    if ("primegen".equals(what)) {
                        steps.append(type);
                    }
                });
                start = System.nanoTime();
                String rsa;
                try (CallScope call = ctx.scope(CallOptions.defaults().progress(engine))) {
                    rsa = ctx.keyManager().createKey("RSA Demo <rsa@example.org>", "rsa2048", null,
                            EnumSet.of(KeyUsage.SIGN), null);
                }
                say(String.format("an RSA 2048 key in %.1f s; gpg reported its prime search %d times: %s",
                        (System.nanoTime() - start) / 1e9, steps.length(),
                        steps.length() > 48 ? steps.substring(0, 48) + "..." : steps));
                try (GnuPGKey rsaKey = ctx.getKey(rsa)) {
                    ctx.deleteKey(rsaKey, true);
                }

                step("Sign and verify");
                String signed = ctx.sign("I owe Bob ten euros.\n");
                say("clear-signed message of " + signed.lines().count() + " lines");
                say("verified, signed text: \"" + ctx.verify(signed).strip() + "\"");
                DataSignature by = ctx.verifyMessage(signed).requireSignedBy(key.getFingerprint());
                say("signed by " + by.getUserId() + " with key " + by.getFingerprint() + " (" + by.getPublicKeyAlgorithm()
                        + ", " + by.getHashAlgorithm() + "), good: " + yesNo(by.isGood()));
                String tampered = signed.replace("ten", "ninety");
                say("tampered (\"ten\" -> \"ninety\"): " + outcome(() -> ctx.verify(tampered)));

                step("Demand the expected signer");
                GnuPGGenkeyResult second = ctx.generateKey(
                        KeyParameters.ed25519("Mallory", "mallory@example.org").passphrase(PASSPHRASE));
                try (GnuPGKey mallory = ctx.getKey(second.getFingerprint())) {
                    String forged = ctx.sign("I owe Mallory ten euros.\n", SignatureMode.CLEAR, mallory);
                    Verification forgery = ctx.verifyMessage(forged);
                    DataSignature sig = forgery.getSignatures().get(0);
                    say("a second key of this keyring signed a text: good signature: " + yesNo(sig.isGood()) + ", by "
                            + sig.getUserId());
                    say("demanding " + NAME + "'s key: " + outcome(() -> forgery.requireSignedBy(key.getFingerprint())));
                    say("why: " + reason(() -> forgery.requireSignedBy(key.getFingerprint())));
                    ctx.deleteKey(mallory, true);
                }

                step("Detached signature");
                byte[] release = "the bytes of release-1.0.tar.gz\n".getBytes(StandardCharsets.UTF_8);
                byte[] detached = ctx.sign(release, SignatureMode.DETACHED);
                say("detached signature of a " + release.length + "-byte file: " + detached.length + " bytes, starting \""
                        + new String(detached, StandardCharsets.US_ASCII).lines().findFirst().orElse("") + "\"");
                DataSignature releaseBy = ctx.verifyDetached(detached, release).requireSignedBy(key.getFingerprint());
                say("verified beside the file: signed by " + releaseBy.getUserId());
                byte[] changed = release.clone();
                changed[4] ^= 0x20;
                say("the file with one letter changed: " + outcome(() -> ctx.verifyDetached(detached, changed)));

                // The release signature again, carrying a notation and a policy URL.
                Signing made = ctx.signMessage(release, SignOptions.of(SignatureMode.DETACHED)
                        .notation("release@example.org", "1.0").policyUrl("https://example.org/signing-policy"));
                CreatedSignature created = made.getSignatures().get(0);
                say("made: " + created.getMode() + " signature by " + created.getFingerprint() + " ("
                        + created.getPublicKeyAlgorithm() + ", " + created.getHashAlgorithm() + ", class 0x"
                        + String.format("%02x", created.getSignatureClass()) + ")");
                DataSignature noted = ctx.verifyDetached(made.getData(), release).requireSignedBy(key.getFingerprint());
                say("read back: notation release@example.org = \"" + noted.getNotation("release@example.org")
                        + "\", policy URL " + noted.getPolicyUrl());

                step("Export and re-import");
                String exported = ctx.exportKeys(key.getFingerprint());
                say("exported the public key: " + exported.lines().count() + " armored lines");
                try (GnuPGContext other = new GnuPGContext()) {
                    other.setHomeDirectory(friend.toString());
                    other.importKeys(exported);
                    GnuPGKey[] imported = other.listKeys(EMAIL);
                    say("imported into a second throwaway home: " + imported.length + " key(s), same fingerprint: "
                            + yesNo(imported.length == 1 && imported[0].getFingerprint().equals(key.getFingerprint())));
                    String reply = other.encrypt("Got it.\n", imported);
                    say("there, encrypted a reply to it; decrypted here: \"" + ctx.decrypt(reply).strip() + "\"");
                    for (GnuPGKey k : imported) {
                        k.close();
                    }
                }

                step("Certify a friend's key");
                String friendKey;
                try (GnuPGContext other = new GnuPGContext()) {
                    other.setHomeDirectory(friend.toString());
                    friendKey = other.keyManager().createKey(FRIEND, "future-default", null,
                            EnumSet.noneOf(KeyUsage.class), null);
                    ctx.importKeys(other.exportKeys(friendKey));
                }
                say("the friend made \"" + FRIEND + "\" in the second home; imported here, its validity: "
                        + ctx.getKeyInfo(friendKey, false).getValidity());
                EncryptOptions validOnly = EncryptOptions.defaults().requireValidRecipients();
                try (GnuPGKey friendsKey = ctx.getKey(friendKey)) {
                    try {
                        ctx.encrypt("Hi!\n", validOnly, friendsKey);
                        say("encrypting to valid recipients only: ok");
                    } catch (GnuPGException e) {
                        say("encrypting to valid recipients only: refused with \"" + e.getMessage() + "\"");
                    }
                    ctx.keyManager().certify(friendsKey, key, false, null);
                    say("certified its user ID with our key; its validity now: "
                            + ctx.getKeyInfo(friendKey, false).getValidity());
                    say("encrypting to valid recipients only: " + outcome(() -> ctx.encrypt("Hi!\n", validOnly, friendsKey)));
                }

                step("Fetch a key from a keyserver");
                fetchFromKeyserver(ctx, home, friend);

                step("Encrypt with a passphrase");
                ctx.setPassphraseProvider((hint, info) -> SHARED_SECRET);
                String sealed = ctx.encrypt("The key is under the mat.\n", EncryptOptions.defaults().symmetric());
                ctx.setPassphraseProvider((hint, info) -> PASSPHRASE);
                try (GnuPGContext other = new GnuPGContext()) {
                    other.setHomeDirectory(friend.toString());
                    other.setPassphraseProvider((hint, info) -> SHARED_SECRET);
                    say("encrypted for a passphrase only, no key; decrypted in the second home with it: \""
                            + other.decrypt(sealed).strip() + "\"");
                }

                step("Change the passphrase");
                say("with a wrong old passphrase: " + outcome(() -> ctx.changePassphrase(key, "not it", NEW_PASSPHRASE)));
                ctx.changePassphrase(key, PASSPHRASE, NEW_PASSPHRASE);
                say("changed with the right one");
                say("signing with the old passphrase: " + outcome(() -> ctx.sign("test\n")));
                ctx.setPassphraseProvider((hint, info) -> NEW_PASSPHRASE);
                say("signing with the new passphrase: " + outcome(() -> ctx.sign("test\n")));

                step("Delete the key");
                ctx.deleteKey(key, true);
                say("deleted with its secret part; keys matching \"" + EMAIL + "\" now: " + ctx.listKeys(EMAIL).length);
                key.close();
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
            try (GnuPGContext other = new GnuPGContext()) {
                other.setHomeDirectory(friend.toString());
                published = other.keyManager().createKey(PUBLISHED, "future-default", null,
                        EnumSet.noneOf(KeyUsage.class), null);
                server.put(published, other.exportKeys(published));
            }
            say("the second home made \"" + PUBLISHED + "\" and put it on a keyserver at " + server.address());
            ImportResult got = ctx.keyServer().receive(published);
            KeyInfo fetched = ctx.getKeyInfo(published, false);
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
    @SuppressWarnings("try")
    private static void streamLarge(GnuPGContext ctx, String home, GnuPGKey key) throws Exception {
        long size = STREAM_MIB << 20;
        PipedInputStream cipher = new PipedInputStream(1 << 20);
        PipedOutputStream cipherOut = new PipedOutputStream(cipher);
        long[] checked = new long[1];
        CompletableFuture<Boolean> decrypted = CompletableFuture.supplyAsync(() -> {
            try (GnuPGContext other = new GnuPGContext(); PipedInputStream in = cipher) {
                other.setHomeDirectory(home);
                other.setPassphraseProvider(ctx.getPassphraseProvider());
                other.setProgressListener((read, written) -> checked[0] = written);
                Generated.Check check = new Generated.Check();
                other.decrypt(in, check);
                return check.intact();
            } catch (Exception e) {
                throw new CompletionException(e);
            }
        });
        long[] nextReport = {size / 4};
        long start = System.nanoTime();
        ctx.setArmor(false);
        try (CallScope call = ctx.scope(CallOptions.defaults().progress((read, written) -> {
            if (read >= nextReport[0]) {
                say(String.format("  %3d MiB read, %5d KiB of compressed message written, %.1f s", read >> 20,
                        written >> 10, (System.nanoTime() - start) / 1e9));
                nextReport[0] += size / 4;
            }
        })); OutputStream out = cipherOut) {
            ctx.encrypt(new Generated(size), out, key);
        } finally {
            ctx.setArmor(true);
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
            GnuPGKey[] keys = ctx.listKeys();
            System.out.println(keys.length + " public key(s) in your GnuPG home (read only):");
            for (GnuPGKey key : keys) {
                System.out.println("  " + key.getFingerprint() + "  " + key.getUserId() + "  ("
                        + key.getSignatures().size() + " signature(s) on the first user ID)");
                key.close();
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
