package com.quillmar.gnupg.keyinfo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmar.gnupg.DataSignature;
import com.quillmar.gnupg.ContextOptions;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.ImportResult;
import com.quillmar.gnupg.KeyInfo;
import com.quillmar.gnupg.KeyListing;
import com.quillmar.gnupg.KeyOrigin;
import com.quillmar.gnupg.KeySearchResult;
import com.quillmar.gnupg.KeyServer;
import com.quillmar.gnupg.SignOptions;
import com.quillmar.gnupg.TestHome;
import com.quillmar.gnupg.VerifyOptions;
import com.quillmar.gnupg.UserId;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.net.InetAddress;
import java.net.ServerSocket;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.time.Instant;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Consumer;
import java.util.stream.Collectors;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * Key origins and key discovery through dirmngr against a keyserver on 127.0.0.1, each compared
 * with what gpg lists for the same home.
 */
class KeyDiscoveryApiTest {
    private static final String ALFA = "A0FF4590BB6122EDEF6E3C542D727CC768697734";
    private static final String BRAVO = "D695676BDCEDCC2CDD6152BCFE180B1DA9E3B0B2";
    private static final String CHARLIE = "61EE841A2A27EB983B3B3C26413F4AF31AFDAB6C";
    private static final String ABSENT = "0123456789ABCDEF0123456789ABCDEF01234567";

    /** The demo keys, where the server's keys and the imported keys come from. */
    private static TestHome source;
    private static LocalKeyserver server;

    @BeforeAll
    static void open() {
        source = TestHome.create().importFixture("gpgme/pubdemo.asc");
        server = new LocalKeyserver();
        server.put(source, ALFA);
        server.put(source, BRAVO);
    }

    @AfterAll
    static void close() {
        if (server != null) {
            server.close();
        }
        if (source != null) {
            source.close();
        }
    }

    /** Runs the body with a context on a new empty home whose dirmngr asks the keyserver. */
    private static void withClient(String keyserver, String gpgConf, Consumer<Client> body) {
        withClient(keyserver, gpgConf, Duration.ofSeconds(90), body);  // no test hangs on a keyserver
    }

    private static void withClient(String keyserver, String gpgConf, Duration timeLimit, Consumer<Client> body) {
        try (TestHome home = TestHome.create()) {
            LocalKeyserver.pointHomeAt(home, keyserver);
            if (gpgConf != null) {
                write(home, "gpg.conf", gpgConf);
            }
            try (GnuPGContext ctx = new GnuPGContext(ContextOptions.home(Path.of(home.path())).timeLimit(timeLimit))) {
                body.accept(new Client(home, ctx));
            }
        }
    }

    private static final class Client {
        final TestHome home;
        final GnuPGContext ctx;
        final KeyServer server;

        Client(TestHome home, GnuPGContext ctx) {
            this.home = home;
            this.ctx = ctx;
            this.server = ctx.keyServer();
        }

        /** gpg's colon listing of one key in this home, as fields. */
        List<String[]> colons(String fingerprint) {
            List<String[]> lines = new ArrayList<>();
            for (String line : home.gpgOutput("--with-colons", "--list-keys", fingerprint).split("\n")) {
                lines.add(line.split(":", -1));
            }
            return lines;
        }

        KeyInfo key(String fingerprint) {
            return ctx.getKey(fingerprint);
        }
    }

    /** Origin and last update of the key and every user ID equal gpg's fields 20 and 19. */
    private static void assertFreshnessEqualsGpg(Client client, String fingerprint) {
        KeyInfo key = client.key(fingerprint);
        List<String[]> lines = client.colons(fingerprint);
        String[] pub = lines.stream().filter(f -> f[0].equals("pub")).findFirst().get();
        assertFreshness(pub, key.getOrigin(), key.getLastUpdate());
        List<String[]> uids = lines.stream().filter(f -> f[0].equals("uid")).collect(Collectors.toList());
        assertEquals(uids.size(), key.getUserIds().size());
        for (int i = 0; i < uids.size(); i++) {
            UserId uid = key.getUserIds().get(i);
            assertFreshness(uids.get(i), uid.getOrigin(), uid.getLastUpdate());
        }
    }

    private static void assertFreshness(String[] line, KeyOrigin origin, Instant lastUpdate) {
        String gpgOrigin = line[19].isEmpty() ? "0" : line[19].split(" ")[0];
        assertEquals(Integer.parseInt(gpgOrigin), origin.getCode(), String.join(":", line));
        assertEquals(line[18].isEmpty() ? null : Instant.ofEpochSecond(Long.parseLong(line[18])), lastUpdate,
                String.join(":", line));
    }

    @Test
    void receivedKeyIsImportedWithTheKeyserverAsItsOrigin() {
        withClient(server.keyserverLine(), null, client -> {
            ImportResult result = client.server.receive(ALFA);
            assertEquals(1, result.getImported(), result.toString());
            assertEquals(ALFA, result.getStatuses().get(0).getFingerprint());
            assertTrue(server.requests().stream().anyMatch(r -> r.contains("op=get") && r.contains(ALFA)));

            KeyInfo alfa = client.key(ALFA);
            assertEquals(KeyOrigin.KEYSERVER, alfa.getOrigin());
            assertNotNull(alfa.getLastUpdate());
            assertFreshnessEqualsGpg(client, ALFA);
            // Only the key asked for: the server's other key stays out.
            assertEquals(List.of(ALFA), fingerprints(client.ctx.listKeys(KeyListing.all())));
        });
    }

    @Test
    void keyNotOnTheServerIsNotFoundAndNothingIsImported() {
        withClient(server.keyserverLine(), null, client -> {
            GnuPGException e = assertThrows(GnuPGException.class, () -> client.server.receive(ABSENT));
            assertEquals(GnuPGException.NOT_FOUND, e.getCode(), e.getMessage() + " / " + e.getEngineReason());
            assertTrue(e.getMessage().contains("Not found"), e.getMessage());
            assertTrue(client.ctx.listKeys(KeyListing.all()).isEmpty());
        });
    }

    @Test
    void serverThatIsDownOrSilentFailsClearly() {
        // Nothing listens on a port just given up.
        int closedPort;
        try (ServerSocket socket = new ServerSocket(0, 1, InetAddress.getLoopbackAddress())) {
            closedPort = socket.getLocalPort();
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        withClient("hkp://127.0.0.1:" + closedPort, null, client -> {
            GnuPGException e = assertThrows(GnuPGException.class, () -> client.server.receive(ALFA));
            assertEquals(GnuPGException.NO_KEYSERVER, e.getCode(), e.getMessage() + " / " + e.getEngineReason());
            GnuPGException search = assertThrows(GnuPGException.class, () -> client.server.search("alfa"));
            assertEquals(GnuPGException.NO_KEYSERVER, search.getCode(), search.getMessage());
        });
        // A server that takes the connection and never answers is ended by the context's time limit.
        try (ServerSocket silent = new ServerSocket(0, 1, InetAddress.getLoopbackAddress())) {
            withClient("hkp://127.0.0.1:" + silent.getLocalPort(), null, Duration.ofSeconds(3), client -> {
                    GnuPGException search = assertThrows(GnuPGException.class, () -> client.server.search("alfa"));
                assertEquals(GnuPGException.TIMEOUT, search.getCode(), search.getMessage());
            });
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    @Test
    void sentKeyIsWhatTheServerHolds() {
        withClient(server.keyserverLine(), null, client -> {
            assertEquals(0, client.home.gpg("--import", TestHome.fixture("gpgme/pubdemo.asc").toString()));
            int before = server.posted().size();
            client.server.send(CHARLIE);
            List<String> posted = server.posted();
            assertEquals(before + 1, posted.size());
            // The posted block is the key: gpg reads the one fingerprint from it.
            Path block = Path.of(client.home.path(), "posted.asc");
            write(client.home, "posted.asc", posted.get(posted.size() - 1));
            List<String> shown = List.of(client.home.gpgOutput("--with-colons", "--show-keys", block.toString())
                    .split("\n")).stream().filter(l -> l.startsWith("fpr:")).map(l -> l.split(":", -1)[9])
                    .collect(Collectors.toList());
            assertEquals(CHARLIE, shown.get(0));

            GnuPGException absent = assertThrows(GnuPGException.class, () -> client.server.send(ABSENT));
            assertEquals(GnuPGException.NOT_FOUND, absent.getCode(), absent.getMessage());
            assertEquals(before + 1, server.posted().size());
        });
    }

    @Test
    void searchReturnsTheServersIndexAsGpgListsItAndImportsNothing() {
        withClient(server.keyserverLine(), null, client -> {
            KeySearchResult found = client.server.search("example.net");
            assertFalse(found.isTruncated());
            List<String[]> gpg = new ArrayList<>();
            for (String line : client.home.gpgOutput("--with-colons", "--search-keys", "example.net").split("\n")) {
                gpg.add(line.split(":", -1));
            }
            List<String> gpgKeys = gpg.stream().filter(f -> f[0].equals("pub")).map(f -> f[1])
                    .collect(Collectors.toList());
            assertEquals(List.of(ALFA, BRAVO), gpgKeys);
            assertEquals(gpgKeys, fingerprints(found.getKeys()));
            List<String> gpgUids = gpg.stream().filter(f -> f[0].equals("uid")).map(f -> f[1])
                    .map(u -> java.net.URLDecoder.decode(u, StandardCharsets.UTF_8)).collect(Collectors.toList());
            assertEquals(gpgUids, found.getKeys().stream().flatMap(k -> k.getUserIds().stream())
                    .map(UserId::getText).collect(Collectors.toList()));
            KeyInfo alfa = found.getKeys().get(0);
            assertEquals(17, alfa.getPrimaryKey().getAlgorithm());
            assertEquals(Instant.ofEpochSecond(920882846L), alfa.getPrimaryKey().getCreated());

            assertTrue(client.ctx.listKeys(KeyListing.all()).isEmpty());
            assertTrue(client.server.search("nobody@nowhere.test").getKeys().isEmpty());
        });
    }

    @Test
    void locatingByMailAddressImportsTheKeyFromTheKeyserver() {
        withClient(server.keyserverLine(), "auto-key-locate keyserver\n", client -> {
            KeySearchResult found = client.server.locate("bravo@example.net");
            assertEquals(List.of(BRAVO), fingerprints(found.getKeys()));
            assertEquals(List.of(BRAVO), fingerprints(client.ctx.listKeys(KeyListing.all())));
            assertFreshnessEqualsGpg(client, BRAVO);

            assertTrue(client.server.locate("nobody@nowhere.test").getKeys().isEmpty());
        });
    }

    @Test
    void importRecordsTheOriginGivenAndPlainImportsNone() {
        byte[] charlie = source.gpgOutput("--armor", "--export", CHARLIE).getBytes(StandardCharsets.UTF_8);
        byte[] alfa = source.gpgOutput("--armor", "--export", ALFA).getBytes(StandardCharsets.UTF_8);
        byte[] bravo = source.gpgOutput("--armor", "--export", BRAVO).getBytes(StandardCharsets.UTF_8);
        withClient(server.keyserverLine(), null, client -> {
            assertEquals(1, client.ctx.keyServer().importWithOrigin(charlie, KeyOrigin.URL, "https://keys.example/charlie.asc")
                    .getImported());
            assertEquals(1, client.ctx.keyServer().importWithOrigin(alfa, KeyOrigin.FILE, null).getImported());
            // The origin was for those imports only.
            assertEquals(1, client.ctx.importKeys(bravo).getImported());

            assertEquals(KeyOrigin.URL, client.key(CHARLIE).getOrigin());
            String[] pub = client.colons(CHARLIE).stream().filter(f -> f[0].equals("pub")).findFirst().get();
            assertEquals("5 https\\x3a//keys.example/charlie.asc", pub[19]);
            assertEquals(KeyOrigin.FILE, client.key(ALFA).getOrigin());
            assertEquals(KeyOrigin.UNKNOWN, client.key(BRAVO).getOrigin());
            assertNull(client.key(BRAVO).getLastUpdate());
            for (String fpr : List.of(ALFA, BRAVO, CHARLIE)) {
                assertFreshnessEqualsGpg(client, fpr);
            }
            assertThrows(IllegalArgumentException.class, () -> client.ctx.keyServer().importWithOrigin(alfa, KeyOrigin.OTHER, null));
            assertThrows(IllegalArgumentException.class,
                    () -> client.ctx.keyServer().importWithOrigin(alfa, KeyOrigin.URL, "https://x\n--import"));
        });
    }

    @Test
    void argumentsThatNameNoKeyAreRefusedBeforeTheEngineRuns() {
        withClient(server.keyserverLine(), null, client -> {
            for (String bad : new String[] {"alice", "0x1234", "", "A0FF4590BB6122ED\nEF6E"}) {
                assertThrows(IllegalArgumentException.class, () -> client.server.receive(bad), bad);
            }
            assertThrows(IllegalArgumentException.class, () -> client.server.receive());
            assertThrows(IllegalArgumentException.class, () -> client.server.send());
            assertThrows(IllegalArgumentException.class, () -> client.server.search());
            for (String bad : new String[] {"alice", "@example.net", "a b@example.net", "alice@"}) {
                assertThrows(IllegalArgumentException.class, () -> client.server.locate(bad), bad);
            }
        });
    }

    /**
     * A signature by a key the verifier lacks, verified where gpg may fetch missing keys. gpg
     * 2.2 first asks the Web Key Directory of the signer's user ID embedded in the signature
     * (what the signer's sender put there), then the keyserver by the issuer fingerprint; the
     * verifier's own sender takes no part in the search. The addresses are under .invalid, so
     * the directory look-up fails on the machine. dirmngr's log shows the requests it was given.
     */
    @Test
    void verifyingFetchesTheMissingSignersKeyByFingerprint() throws IOException {
        try (TestHome signerHome = TestHome.create()) {
            String address = "sam@signer.invalid";
            assertEquals(0, signerHome.gpg("--quick-gen-key", "Sam Signer <" + address + ">", "future-default", "sign", "0"));
            String fpr = signerHome.fingerprintOf(address);
            server.put(signerHome, fpr);
            byte[] data = "signed by a key the verifier lacks\n".getBytes(StandardCharsets.UTF_8);
            byte[] withSenderSig;
            byte[] plainSig;
            try (GnuPGContext signer = new GnuPGContext(ContextOptions.home(Path.of(signerHome.path()))
                    .passphraseProvider((hint, info) -> "abc"))) {
                withSenderSig = signer.sign(data, SignOptions.detached().sender(address)).getData();
                plainSig = signer.sign(data, SignOptions.detached()).getData();
            }
            String keyRequest = "op=get&options=mr&search=0x" + fpr;

            // Signer's user ID in the signature: the directory is asked for it, then the keyserver by fingerprint.
            withVerifier("auto-key-retrieve\n", client -> {
                int before = server.requests().size();
                DataSignature sig = client.ctx.verifyDetached(withSenderSig, data, VerifyOptions.any()).getSignatures().get(0);
                assertTrue(sig.isGood(), sig.toString());
                assertEquals(fpr, sig.getFingerprint());
                assertEquals(KeyOrigin.KEYSERVER, client.key(fpr).getOrigin());
                List<String> asked = server.requests().subList(before, server.requests().size());
                assertEquals(1, asked.size(), asked.toString());
                assertTrue(asked.get(0).endsWith(keyRequest), asked.toString());
                assertEquals(List.of("WKD_GET --quick -- " + address, "KS_GET --quick -- 0x" + fpr),
                        dirmngrCommands(client.home));
            });
            // No signer's user ID: only the fingerprint is sought.
            withVerifier("auto-key-retrieve\n", client -> {
                DataSignature sig = client.ctx.verifyDetached(plainSig, data, VerifyOptions.any()).getSignatures().get(0);
                assertTrue(sig.isGood(), sig.toString());
                assertEquals(List.of("KS_GET --quick -- 0x" + fpr), dirmngrCommands(client.home));
            });
            // Without auto-key-retrieve gpg fetches nothing and the key stays missing.
            withVerifier(null, client -> {
                int before = server.requests().size();
                GnuPGException e = assertThrows(GnuPGException.class,
                        () -> client.ctx.verifyDetached(withSenderSig, data, VerifyOptions.any()));
                assertEquals(GnuPGException.NO_PUBKEY, e.getCode(), e.getMessage());
                assertEquals(before, server.requests().size());
                assertFalse(Files.exists(Path.of(client.home.path(), "dirmngr.log")), "gpg started dirmngr");
                assertTrue(client.ctx.listKeys(KeyListing.all()).isEmpty());
            });
        }
    }

    /** A client of the keyserver whose dirmngr logs the commands gpg gives it. */
    private static void withVerifier(String gpgConf, Consumer<Client> body) {
        withClient(server.keyserverLine(), gpgConf, client -> {
            write(client.home, "dirmngr.conf", "keyserver " + server.keyserverLine() + "\nstandard-resolver\n"
                    + "log-file " + Path.of(client.home.path(), "dirmngr.log") + "\ndebug-level advanced\n");
            body.accept(client);
        });
    }

    /** The key look-up commands dirmngr received, from its log's IPC lines. */
    private static List<String> dirmngrCommands(TestHome home) {
        try {
            return Files.readAllLines(Path.of(home.path(), "dirmngr.log")).stream()
                    .map(l -> l.replaceFirst("^.* DBG: chan_[0-9]+ <- ", "")).filter(l -> l.matches("(WKD|KS)_GET .*"))
                    .collect(Collectors.toList());
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    private static List<String> fingerprints(List<KeyInfo> keys) {
        return keys.stream().map(KeyInfo::getFingerprint).collect(Collectors.toList());
    }

    private static void write(TestHome home, String name, String text) {
        try {
            Files.writeString(Path.of(home.path(), name), text);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }
}
