package com.quillmar.gnupg.keyinfo;

import com.quillmar.gnupg.TestHome;
import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.URLDecoder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;

/**
 * A small HKP keyserver on 127.0.0.1: {@code /pks/lookup} with {@code op=get} (by fingerprint or
 * by text in a user ID) and {@code op=index} (machine-readable), and {@code POST /pks/add}. It
 * holds the keys put into it and records every request and every key block posted.
 */
final class LocalKeyserver implements AutoCloseable {
    /** A key as the server holds it: its armored block and its colon listing. */
    private static final class Entry {
        final String armored;
        final List<String[]> listing;

        Entry(String armored, List<String[]> listing) {
            this.armored = armored;
            this.listing = listing;
        }

        String[] pub() {
            return listing.stream().filter(f -> f[0].equals("pub")).findFirst().get();
        }

        List<String> userIds() {
            List<String> uids = new ArrayList<>();
            for (String[] f : listing) {
                if (f[0].equals("uid")) {
                    uids.add(f[9]);
                }
            }
            return uids;
        }
    }

    private final HttpServer server;
    private final Map<String, Entry> keys = Collections.synchronizedMap(new LinkedHashMap<>());
    private final List<String> requests = Collections.synchronizedList(new ArrayList<>());
    private final List<String> posted = Collections.synchronizedList(new ArrayList<>());

    LocalKeyserver() {
        try {
            server = HttpServer.create(new InetSocketAddress(InetAddress.getLoopbackAddress(), 0), 0);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        server.createContext("/pks/lookup", this::lookup);
        server.createContext("/pks/add", this::add);
        server.start();
    }

    int port() {
        return server.getAddress().getPort();
    }

    /** The dirmngr.conf line that points at this server. */
    String keyserverLine() {
        return "hkp://127.0.0.1:" + port();
    }

    /** Puts the public key with the fingerprint from a home's keyring on the server. */
    void put(TestHome home, String fingerprint) {
        String armored = home.gpgOutput("--armor", "--export", fingerprint);
        List<String[]> listing = new ArrayList<>();
        for (String line : home.gpgOutput("--with-colons", "--fixed-list-mode", "--list-keys", fingerprint).split("\n")) {
            listing.add(line.split(":", -1));
        }
        keys.put(fingerprint.toUpperCase(Locale.ROOT), new Entry(armored, listing));
    }

    /** The request lines received: method and URI. */
    List<String> requests() {
        return new ArrayList<>(requests);
    }

    /** The key blocks posted to /pks/add. */
    List<String> posted() {
        return new ArrayList<>(posted);
    }

    private void lookup(HttpExchange exchange) throws IOException {
        requests.add(exchange.getRequestMethod() + " " + exchange.getRequestURI());
        Map<String, String> query = form(exchange.getRequestURI().getRawQuery());
        List<Entry> found = matching(query.getOrDefault("search", ""));
        String op = query.getOrDefault("op", "");
        if (found.isEmpty() || !(op.equals("get") || op.equals("index"))) {
            respond(exchange, 404, "text/plain", "No results found");
        } else if (op.equals("get")) {
            StringBuilder blocks = new StringBuilder();
            found.forEach(e -> blocks.append(e.armored));
            respond(exchange, 200, "application/pgp-keys", blocks.toString());
        } else {
            respond(exchange, 200, "text/plain", index(found));
        }
    }

    private void add(HttpExchange exchange) throws IOException {
        requests.add(exchange.getRequestMethod() + " " + exchange.getRequestURI());
        String body = new String(exchange.getRequestBody().readAllBytes(), StandardCharsets.UTF_8);
        String keytext = form(body).get("keytext");
        if (!exchange.getRequestMethod().equals("POST") || keytext == null) {
            respond(exchange, 400, "text/plain", "keytext expected");
            return;
        }
        posted.add(keytext);
        respond(exchange, 200, "text/plain", "Key block added");
    }

    /** A fingerprint or key ID (with 0x) matches the end of a fingerprint; other text a user ID. */
    private List<Entry> matching(String search) {
        List<Entry> found = new ArrayList<>();
        synchronized (keys) {
            for (Map.Entry<String, Entry> e : keys.entrySet()) {
                if (search.startsWith("0x")) {
                    if (e.getKey().endsWith(search.substring(2).toUpperCase(Locale.ROOT))) {
                        found.add(e.getValue());
                    }
                } else {
                    String text = search.replaceAll("^[=<]|>$", "").toLowerCase(Locale.ROOT);
                    if (!text.isEmpty()
                            && e.getValue().userIds().stream().anyMatch(u -> u.toLowerCase(Locale.ROOT).contains(text))) {
                        found.add(e.getValue());
                    }
                }
            }
        }
        return found;
    }

    /** The machine-readable index: info, then pub and uid lines per key. */
    private static String index(List<Entry> found) {
        StringBuilder out = new StringBuilder("info:1:" + found.size() + "\n");
        for (Entry e : found) {
            String[] pub = e.pub();
            String flags = pub[1].equals("r") ? "r" : pub[1].equals("e") ? "e" : "";
            String fpr = e.listing.stream().filter(f -> f[0].equals("fpr")).findFirst().get()[9];
            out.append("pub:").append(fpr).append(':').append(pub[3]).append(':').append(pub[2]).append(':')
                    .append(pub[5]).append(':').append(pub[6]).append(':').append(flags).append('\n');
            for (String uid : e.userIds()) {
                out.append("uid:").append(uid.replace("%", "%25").replace(":", "%3A")).append(":::\n");
            }
        }
        return out.toString();
    }

    private static Map<String, String> form(String encoded) {
        Map<String, String> values = new LinkedHashMap<>();
        if (encoded == null) {
            return values;
        }
        for (String pair : encoded.split("&")) {
            int eq = pair.indexOf('=');
            if (eq > 0) {
                values.put(URLDecoder.decode(pair.substring(0, eq), StandardCharsets.UTF_8),
                        URLDecoder.decode(pair.substring(eq + 1), StandardCharsets.UTF_8));
            }
        }
        return values;
    }

    private static void respond(HttpExchange exchange, int status, String type, String body) throws IOException {
        byte[] bytes = body.getBytes(StandardCharsets.UTF_8);
        exchange.getResponseHeaders().set("Content-Type", type);
        exchange.sendResponseHeaders(status, bytes.length);
        exchange.getResponseBody().write(bytes);
        exchange.close();
    }

    /** Writes the home's dirmngr.conf so that its dirmngr asks the server at the address. */
    static void pointHomeAt(TestHome home, String keyserver) {
        try {
            Files.writeString(Path.of(home.path(), "dirmngr.conf"), "keyserver " + keyserver + "\nstandard-resolver\n");
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    @Override
    public void close() {
        server.stop(0);
    }
}
