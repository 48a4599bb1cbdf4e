package com.quillmar.gnupg.apitest;

import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.TestHome;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;

/** Throwaway keyrings for the public-API tests, and the fixture keys' fingerprints. */
final class Keyrings {
    /** "Alpha Test (demo key) &lt;alpha@example.net&gt;", secret key with passphrase "abc". */
    static final String ALPHA = "A0FF4590BB6122EDEF6E3C542D727CC768697734";
    /** "Zulu Test (demo key) &lt;zulu@example.net&gt;", secret key with passphrase "abc". */
    static final String ZULU = "23FD347A419429BACCD5E72D6BC4778054ACD246";
    /** "Joe Random Hacker", secret key (seckey-1.asc) with passphrase "abc". */
    static final String JOE = "ADAB7FCC1F4DE2616ECFA402AF82244F9CD9FD55";
    static final String PASSPHRASE = "abc";

    private Keyrings() {
    }

    /** The 26 public demo keys with the secret keys of Alpha and Zulu. */
    /** Bytes of every value, the same for the same seed. */
    static byte[] random(int size, long seed) {
        byte[] bytes = new byte[size];
        new Random(seed).nextBytes(bytes);
        return bytes;
    }

    static TestHome demo(boolean noCache) {
        return TestHome.create(noCache).importFixture("gpgme/pubdemo.asc").importFixture("gpgme/secdemo.asc");
    }

    /** gpg's status lines for a command in the home, without their "[GNUPG:] " prefix. */
    static List<String> gpgStatusLines(TestHome home, String... command) {
        List<String> args = new ArrayList<>(List.of("--status-fd", "1"));
        args.addAll(List.of(command));
        List<String> lines = new ArrayList<>();
        for (String line : home.gpgOutput(args.toArray(new String[0])).split("\n")) {
            if (line.startsWith("[GNUPG:] ")) {
                lines.add(line.substring(9));
            }
        }
        return lines;
    }

    /** A context on the given home. */
    static GnuPGContext on(TestHome home) {
        return new GnuPGContext(java.nio.file.Path.of(home.path()));
    }

    /** The fingerprints of the home's public keys in gpg's order, from gpg's colon listing. */
    static List<String> fingerprints(TestHome home, String... pattern) {
        List<String> args = new ArrayList<>(List.of("--with-colons", "--list-keys"));
        args.addAll(List.of(pattern));
        List<String> fprs = new ArrayList<>();
        boolean primary = false;
        for (String line : home.gpgOutput(args.toArray(new String[0])).split("\n")) {
            String[] f = line.split(":", -1);
            if (f[0].equals("pub")) {
                primary = true;
            } else if (f[0].equals("fpr") && primary) {
                fprs.add(f[9]);
                primary = false;
            } else if (f[0].equals("sub")) {
                primary = false;
            }
        }
        return fprs;
    }

    /** What clear-signing with the key (its fingerprint) gives under the provider: "ok" or "code N". */
    static String signWith(GnuPGContext ctx, String key, com.quillmar.gnupg.PassphraseProvider provider) {
        ctx.setPassphraseProvider(provider);
        try {
            ctx.sign("text\n", com.quillmar.gnupg.SignOptions.clear().by(key));
            return "ok";
        } catch (com.quillmar.gnupg.GnuPGException e) {
            return "code " + e.getCode();
        } finally {
            ctx.setPassphraseProvider(null);
        }
    }

    /** Whether the home holds the secret part of the key. */
    static boolean hasSecretKey(TestHome home, String fingerprint) {
        return home.gpgOutput("--with-colons", "--list-secret-keys").contains(":" + fingerprint + ":");
    }
}
