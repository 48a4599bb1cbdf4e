package com.quillmar.gnupg.keyinfo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.KeyInfo;
import com.quillmar.gnupg.KeyListing;
import com.quillmar.gnupg.KeySignature;
import com.quillmar.gnupg.Subkey;
import com.quillmar.gnupg.TestHome;
import com.quillmar.gnupg.UserId;
import com.quillmar.gnupg.Validity;
import java.time.Instant;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.stream.Collectors;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** The key model, field by field against gpg's colon listing of keys that gpg itself made. */
class KeyInfoApiTest {
    private static KeyZoo zoo;
    private static GnuPGContext ctx;
    private static Map<String, ColonListing.Key> gpgKeys;
    private static Map<String, ColonListing.Key> gpgSecretKeys;

    @BeforeAll
    static void open() {
        zoo = KeyZoo.create();
        ctx = new GnuPGContext(java.nio.file.Path.of(zoo.home.path()));
        gpgKeys = ColonListing.parse(zoo.output("--with-colons", "--with-keygrip", "--with-secret", "--list-keys",
                "--with-sig-list", "--with-sig-check"));
        gpgSecretKeys = ColonListing.parse(zoo.output("--with-colons", "--with-keygrip", "--list-secret-keys"));
    }

    @AfterAll
    static void close() {
        if (ctx != null) {
            ctx.close();
        }
        if (zoo != null) {
            zoo.home.close();
        }
    }

    @Test
    void everyKeyAndSignatureEqualsGpgsListing() {
        List<KeyInfo> keys = ctx.listKeys(KeyListing.all().withSignatures());
        assertEquals(new ArrayList<>(gpgKeys.keySet()),
                keys.stream().map(KeyInfo::getFingerprint).collect(Collectors.toList()));
        for (KeyInfo key : keys) {
            compare(gpgKeys.get(key.getFingerprint()), key, true);
        }
        // Every algorithm of the zoo is there, so the comparison above covered each of them.
        assertEquals(List.of(1, 17, 301, 302, 303), keys.stream().flatMap(k -> k.getSubkeys().stream())
                .map(Subkey::getAlgorithm).filter(a -> a != 16).distinct().sorted().collect(Collectors.toList()));
        assertTrue(keys.stream().anyMatch(k -> k.getSubkeys().get(1).getAlgorithm() == 16));
        // The expiries compared include one that has passed and one beyond 32-bit seconds (2100).
        List<Instant> expiries = keys.stream().flatMap(k -> k.getSubkeys().stream()).map(Subkey::getExpires)
                .filter(t -> t != null).collect(Collectors.toList());
        assertTrue(expiries.stream().anyMatch(t -> t.isBefore(Instant.now())), expiries.toString());
        assertTrue(expiries.stream().anyMatch(t -> t.getEpochSecond() > Integer.MAX_VALUE), expiries.toString());
        // And the certifications by other keys, one of them local, are among the signatures compared.
        KeyInfo multi = keys.stream().filter(k -> k.getFingerprint().equals(zoo.fingerprints.get(KeyZoo.MULTI)))
                .findFirst().get();
        String rsa = zoo.fingerprints.get(KeyZoo.RSA3072).substring(24);
        String nist = zoo.fingerprints.get(KeyZoo.NISTP256).substring(24);
        assertTrue(multi.getUserIds().get(0).getSignatures().stream()
                .anyMatch(s -> s.getKeyId().equals(nist) && !s.isExportable()));
        assertTrue(multi.getUserIds().get(1).getSignatures().stream().anyMatch(s -> s.getKeyId().equals(rsa)
                && s.isExportable() && "Rsa Three <rsa3072@zoo.test>".equals(s.getUserId())));
    }

    @Test
    void listingWithoutSignaturesHasTheSameKeysAndNoSignatures() {
        List<KeyInfo> keys = ctx.listKeys(KeyListing.all());
        assertEquals(gpgKeys.size(), keys.size());
        for (KeyInfo key : keys) {
            compare(gpgKeys.get(key.getFingerprint()), key, false);
            for (UserId uid : key.getUserIds()) {
                assertTrue(uid.getSignatures().isEmpty(), uid.getText());
            }
        }
    }

    @Test
    void secretListingHoldsExactlyGpgsSecretKeys() {
        List<KeyInfo> keys = ctx.listKeys(KeyListing.all().secretOnly());
        assertEquals(new ArrayList<>(gpgSecretKeys.keySet()),
                keys.stream().map(KeyInfo::getFingerprint).collect(Collectors.toList()));
        for (KeyInfo key : keys) {
            ColonListing.Key gpg = gpgSecretKeys.get(key.getFingerprint());
            assertTrue(key.hasSecret(), key.toString());
            for (int i = 0; i < gpg.subkeys.size(); i++) {
                assertEquals(gpg.subkeys.get(i).fingerprint, key.getSubkeys().get(i).getFingerprint());
                // "#" marks a stub whose secret part is missing.
                assertEquals(!gpg.subkeys.get(i).line[14].equals("#"), key.getSubkeys().get(i).isSecret());
            }
        }
    }

    @Test
    void keyFoundByItsSecondUserIdShowsAllItsUserIds() {
        List<KeyInfo> found = ctx.listKeys(KeyListing.matching(KeyZoo.MULTI_SECOND));
        assertEquals(1, found.size());
        KeyInfo key = found.get(0);
        assertEquals(zoo.fingerprints.get(KeyZoo.MULTI), key.getFingerprint());
        assertEquals(List.of("Multi One <multi1@zoo.test>", "Multi Two <multi2@zoo.test>",
                "Multi Three (third) <multi3@zoo.test>"),
                key.getUserIds().stream().map(UserId::getText).collect(Collectors.toList()));
        assertEquals(List.of(true, false, false),
                key.getUserIds().stream().map(UserId::isPrimary).collect(Collectors.toList()));
        assertEquals("Multi One", key.getPrimaryUserId().getName());
        assertEquals(4, key.getSubkeys().size());
        assertEquals(2, key.getSubkeys().stream().filter(Subkey::canEncrypt).count());
        assertTrue(key.canAuthenticate());
    }

    @Test
    void severalPatternsListTheKeysOfEach() {
        List<KeyInfo> found = ctx.listKeys(KeyListing.matching(KeyZoo.DSA, KeyZoo.RSA3072, "nobody@zoo.test"));
        assertEquals(List.of(zoo.fingerprints.get(KeyZoo.RSA3072), zoo.fingerprints.get(KeyZoo.DSA)),
                found.stream().map(KeyInfo::getFingerprint).sorted(
                        (a, b) -> new ArrayList<>(gpgKeys.keySet()).indexOf(a)
                                - new ArrayList<>(gpgKeys.keySet()).indexOf(b))
                        .collect(Collectors.toList()));
        assertTrue(ctx.listKeys(KeyListing.matching("nobody@zoo.test")).isEmpty());
    }

    @Test
    void expiredAndRevokedKeysSayWhatTheyAre() {
        KeyInfo expired = ctx.getKey(zoo.fingerprints.get(KeyZoo.EXPIRED));
        KeyInfo revoked = ctx.getKey(zoo.fingerprints.get(KeyZoo.REVOKED));
        KeyInfo valid = ctx.getKey(zoo.fingerprints.get(KeyZoo.ED25519));
        assertTrue(expired.isExpired() && !expired.isRevoked() && !expired.isUsableForEncryption());
        assertTrue(revoked.isRevoked() && !revoked.isExpired() && !revoked.isUsableForEncryption());
        assertTrue(valid.isUsableForEncryption() && !valid.isExpired() && !valid.isRevoked());
        assertEquals(Validity.ULTIMATE, valid.getValidity());
        assertEquals(Validity.ULTIMATE, valid.getOwnerTrust());
    }

    @Test
    void lookupSaysWhetherTheSecretPartIsWanted() {
        String fpr = zoo.fingerprints.get(KeyZoo.BRAINPOOL);
        KeyInfo key = ctx.listKeys(KeyListing.matching(fpr).secretOnly().withSignatures()).get(0);
        assertTrue(key.hasSecret());
        compare(gpgKeys.get(fpr), ctx.getKey(fpr), true);

        // A key whose secret part is gone is found as public key only.
        String publicOnly = "A0FF4590BB6122EDEF6E3C542D727CC768697734";
        try (TestHome home = TestHome.create().importFixture("gpgme/pubdemo.asc");
                GnuPGContext other = new GnuPGContext(java.nio.file.Path.of(home.path()))) {
            assertFalse(other.getKey(publicOnly).hasSecret());
            assertTrue(other.listKeys(KeyListing.matching(publicOnly).secretOnly()).isEmpty(), "no secret key listed");
        }
    }

    // ----------------------------------------------------------------------------------------

    private static void compare(ColonListing.Key gpg, KeyInfo key, boolean signatures) {
        String where = key.getFingerprint();
        String[] pub = gpg.subkeys.get(0).line;
        assertEquals(pub[4], key.getKeyId(), where);
        assertEquals(pub[1].equals("r"), key.isRevoked(), where);
        assertEquals(pub[1].equals("e"), key.isExpired(), where);
        assertEquals(pub[1].equals("i"), key.isInvalid(), where);
        if ("qnmfu-o".contains(pub[1])) {
            assertEquals(validity(pub[1]), key.getValidity(), where);
        }
        assertEquals(validity(pub[8]), key.getOwnerTrust(), where);
        assertEquals(pub[11].contains("E"), key.canEncrypt(), where);
        assertEquals(pub[11].contains("S"), key.canSign(), where);
        assertEquals(pub[11].contains("C"), key.canCertify(), where);
        assertEquals(pub[11].contains("A"), key.canAuthenticate(), where);
        assertEquals(pub[11].contains("D"), key.isDisabled(), where);
        assertEquals(gpgSecretKeys.containsKey(where), key.hasSecret(), where);
        assertEquals("OPENPGP", key.getProtocol().name());

        assertEquals(gpg.subkeys.size(), key.getSubkeys().size(), where);
        for (int i = 0; i < gpg.subkeys.size(); i++) {
            compare(gpg.subkeys.get(i), key.getSubkeys().get(i));
        }
        assertEquals(gpg.uids.size(), key.getUserIds().size(), where);
        for (int i = 0; i < gpg.uids.size(); i++) {
            compare(gpg.uids.get(i), key.getUserIds().get(i), signatures);
        }
    }

    private static void compare(ColonListing.Sub gpg, Subkey sub) {
        String[] f = gpg.line;
        String where = gpg.fingerprint;
        assertEquals(gpg.fingerprint, sub.getFingerprint());
        assertEquals(f[4], sub.getKeyId(), where);
        assertEquals(gpg.keygrip, sub.getKeygrip(), where);
        assertEquals(Integer.parseInt(f[2]), sub.getLength(), where);
        assertEquals(gpgmeAlgorithm(Integer.parseInt(f[3])), sub.getAlgorithm(), where);
        assertEquals(algorithmName(Integer.parseInt(f[3])), sub.getAlgorithmName(), where);
        assertEquals(f[16].isEmpty() ? null : f[16], sub.getCurve(), where);
        assertEquals(instant(f[5]), sub.getCreated(), where);
        assertEquals(instant(f[6]), sub.getExpires(), where);
        String usage = f[11].replaceAll("[A-Z]", "");
        assertEquals(usage.contains("e"), sub.canEncrypt(), where);
        assertEquals(usage.contains("s"), sub.canSign(), where);
        assertEquals(usage.contains("c"), sub.canCertify(), where);
        assertEquals(usage.contains("a"), sub.canAuthenticate(), where);
        assertEquals(f[1].equals("r"), sub.isRevoked(), where);
        assertEquals(f[1].equals("e"), sub.isExpired(), where);
        assertEquals(f[1].equals("i"), sub.isInvalid(), where);
        // With --with-secret, field 15 holds "+" (or a card's serial number) for a secret part.
        assertEquals(!f[14].isEmpty() && !f[14].equals("#"), sub.isSecret(), where);
        boolean card = !f[14].isEmpty() && !f[14].equals("+") && !f[14].equals("#");
        assertEquals(card, sub.isCardKey(), where);
        assertEquals(card ? f[14] : null, sub.getCardSerialNumber(), where);
    }

    private static void compare(ColonListing.Uid gpg, UserId uid, boolean signatures) {
        String[] f = gpg.line;
        String where = f[9];
        assertEquals(f[9], uid.getText());
        assertEquals(f[1].equals("r"), uid.isRevoked(), where);
        assertEquals(f[1].equals("i"), uid.isInvalid(), where);
        if ("qnmfu-o".contains(f[1])) {
            assertEquals(validity(f[1]), uid.getValidity(), where);
        }
        // "Name (Comment) <email>"
        java.util.regex.Matcher m = java.util.regex.Pattern.compile("^(.*?)(?: \\((.*)\\))?(?: <(.*)>)?$")
                .matcher(f[9]);
        assertTrue(m.matches(), where);
        assertEquals(m.group(1), uid.getName(), where);
        assertEquals(m.group(2) == null ? "" : m.group(2), uid.getComment(), where);
        assertEquals(m.group(3), uid.getEmail(), where);
        if (!signatures) {
            return;
        }
        assertEquals(gpg.signatures.size(), uid.getSignatures().size(), where);
        for (int i = 0; i < gpg.signatures.size(); i++) {
            String[] s = gpg.signatures.get(i);
            KeySignature sig = uid.getSignatures().get(i);
            String at = where + " signature " + i;
            assertEquals(s[4], sig.getKeyId(), at);
            assertEquals(instant(s[5]), sig.getCreated(), at);
            assertEquals(instant(s[6]), sig.getExpires(), at);
            assertEquals(gpgmeAlgorithm(Integer.parseInt(s[3])), sig.getAlgorithm(), at);
            assertEquals(s[9].isEmpty() ? null : s[9], sig.getUserId(), at);
            assertEquals(Integer.parseInt(s[10].substring(0, 2), 16), sig.getSignatureClass(), at);
            assertEquals(s[10].endsWith("x"), sig.isExportable(), at);
            assertEquals(s[0].equals("rev"), sig.isRevoked(), at);
            assertEquals(signatureStatus(s[1]), sig.getStatus(), at);
        }
    }

    /** A time field of gpg's colon listing, seconds since the epoch; null for an empty field ("never"). */
    private static Instant instant(String field) {
        return field.isEmpty() ? null : Instant.ofEpochSecond(Long.parseLong(field));
    }

    /** GPGME's reading of gpg's validity letters. */
    private static Validity validity(String letter) {
        switch (letter) {
            case "q":
                return Validity.UNDEFINED;
            case "n":
                return Validity.NEVER;
            case "m":
                return Validity.MARGINAL;
            case "f":
                return Validity.FULL;
            case "u":
                return Validity.ULTIMATE;
            default:
                return Validity.UNKNOWN;
        }
    }

    /** gpg's check letters: "!" good, "-" bad, "?" no public key, "%" another error. */
    private static int signatureStatus(String letter) {
        switch (letter) {
            case "!":
                return 0;
            case "-":
                return GnuPGException.BAD_SIGNATURE;
            case "?":
                return GnuPGException.NO_PUBKEY;
            default:
                return GnuPGException.GENERAL;
        }
    }

    /** GPGME numbers the elliptic-curve algorithms apart from OpenPGP. */
    private static int gpgmeAlgorithm(int openpgp) {
        switch (openpgp) {
            case 18:
                return 302;
            case 19:
                return 301;
            case 22:
                return 303;
            default:
                return openpgp;
        }
    }

    private static String algorithmName(int algorithm) {
        switch (algorithm) {
            case 1:
                return "RSA";
            case 16:
                return "ELG-E";
            case 17:
                return "DSA";
            case 18:
                return "ECDH";
            case 19:
                return "ECDSA";
            case 22:
                return "EdDSA";
            default:
                return null;
        }
    }
}
