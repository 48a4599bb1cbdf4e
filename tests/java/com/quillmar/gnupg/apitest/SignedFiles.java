package com.quillmar.gnupg.apitest;

import com.quillmar.gnupg.TestHome;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * A keyring of several people's signing keys and signatures that the gpg command line made over
 * one file: clear, detached (armored and binary) and normal signatures, one by two signers of
 * whom one key is then deleted, by keys that expired or were revoked after signing, an expired
 * signature, and a forgery by another key of the keyring. Keys have the passphrase "abc".
 */
final class SignedFiles implements AutoCloseable {
    static final String ALICE = "alice@sig.test";
    static final String MALLORY = "mallory@sig.test";
    static final String CAROL = "carol@sig.test";
    static final String DAVE = "dave@sig.test";
    static final String ERIN = "erin@sig.test";
    static final String FRANK = "frank@sig.test";
    static final String TEXT = "Release 1.0\nchecksum 0123456789abcdef\n";

    final TestHome home = TestHome.create();
    final String alice;
    final String aliceSigningSubkey;
    final String mallory;
    final String carol;
    final String dave;
    final String erin;
    final String frank;

    SignedFiles() {
        try {
            alice = key("Alice Example", ALICE, null, "0");
            // Alice signs with a subkey of her own, as many release keys do.
            gpg("--quick-add-key", alice, "ed25519", "sign", "0");
            aliceSigningSubkey = signingSubkey(alice);
            mallory = key("Mallory Example", MALLORY, null, "0");
            carol = key("Carol Example", CAROL, null, "0");
            dave = key("Dave Example", DAVE, "20200101T000000", "2d");
            erin = key("Erin Example", ERIN, null, "0");
            frank = key("Frank Example", FRANK, "20190101T000000", "0");
            write("data.txt", TEXT.getBytes(StandardCharsets.UTF_8));
            gpg("-u", alice, "--clearsign", "-o", path("clear.asc"), path("data.txt"));
            gpg("-u", alice, "--detach-sign", "--armor", "-o", path("detached.asc"), path("data.txt"));
            gpg("-u", alice, "--detach-sign", "-o", path("detached.sig"), path("data.txt"));
            gpg("-u", alice, "--sign", "-o", path("normal.gpg"), path("data.txt"));
            gpg("-u", alice, "-u", carol, "--clearsign", "-o", path("two.asc"), path("data.txt"));
            gpg("-u", mallory, "--clearsign", "-o", path("forged.asc"), path("data.txt"));
            gpg("-u", dave, "--faked-system-time", "20200101T010000", "--clearsign", "-o", path("dave.asc"),
                    path("data.txt"));
            gpg("-u", erin, "--clearsign", "-o", path("erin.asc"), path("data.txt"));
            gpg("-u", frank, "--faked-system-time", "20200101T010000", "--default-sig-expire", "1d", "--clearsign",
                    "-o", path("expired.asc"), path("data.txt"));
            gpg("-u", alice, "-r", alice, "--set-filename", "report.txt", "--sign", "--encrypt", "--armor", "-o",
                    path("signed.enc"), path("data.txt"));
            gpg("-r", alice, "--encrypt", "--armor", "-o", path("unsigned.enc"), path("data.txt"));
            gpg("-u", alice, "-u", carol, "-r", alice, "--sign", "--encrypt", "--armor", "-o", path("two.enc"),
                    path("data.txt"));
            home.revokeWithStoredCertificate(erin);
            gpg("--delete-secret-and-public-key", "--yes", carol);
            // Damaged copies: a changed text under a good signature, a changed byte of a signature.
            String clear = new String(read("clear.asc"), StandardCharsets.UTF_8);
            write("tampered.asc", clear.replace("Release 1.0", "Release 6.6").getBytes(StandardCharsets.UTF_8));
            write("tampered.txt", TEXT.replace("0123", "3210").getBytes(StandardCharsets.UTF_8));
            byte[] sig = read("detached.sig");
            sig[sig.length - 8] ^= 0x01;
            write("tampered.sig", sig);
        } catch (RuntimeException | Error e) {
            home.close();
            throw e;
        }
    }

    String path(String name) {
        return home.path() + "/" + name;
    }

    byte[] read(String name) {
        try {
            return Files.readAllBytes(Path.of(path(name)));
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    private void write(String name, byte[] bytes) {
        try {
            Files.write(Path.of(path(name)), bytes);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** gpg's status lines for verifying the file (with the detached data file, if any). */
    List<String> gpgStatus(String... files) {
        List<String> args = new ArrayList<>(List.of("--verify"));
        for (String f : files) {
            args.add(path(f));
        }
        return gpgStatusLines(args.toArray(new String[0]));
    }

    /** gpg's status lines for a command, without their "[GNUPG:] " prefix. */
    List<String> gpgStatusLines(String... command) {
        return Keyrings.gpgStatusLines(home, command);
    }

    private String key(String name, String email, String fakedTime, String expiry) {
        List<String> args = new ArrayList<>();
        if (fakedTime != null) {
            args.addAll(List.of("--faked-system-time", fakedTime));
        }
        args.addAll(List.of("--quick-gen-key", name + " <" + email + ">", "future-default", "default", expiry));
        gpg(args.toArray(new String[0]));
        return home.fingerprintOf(email);
    }

    /** The fingerprint of the key's newest subkey that can sign. */
    private String signingSubkey(String fpr) {
        String found = null;
        boolean signing = false;
        for (String line : home.gpgOutput("--with-colons", "--list-keys", fpr).split("\n")) {
            String[] f = line.split(":", -1);
            if (f[0].equals("sub")) {
                signing = f[11].contains("s");
            } else if (f[0].equals("pub")) {
                signing = false;
            } else if (f[0].equals("fpr") && signing) {
                found = f[9];
            }
        }
        if (found == null) {
            throw new IllegalStateException("no signing subkey on " + fpr);
        }
        return found;
    }

    private void gpg(String... args) {
        int status = home.gpg(args);
        if (status != 0) {
            throw new IllegalStateException("gpg " + String.join(" ", args) + " failed with " + status);
        }
    }

    @Override
    public void close() {
        home.close();
    }
}
