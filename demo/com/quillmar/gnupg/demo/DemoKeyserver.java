package com.quillmar.gnupg.demo;

import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;
import java.io.IOException;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.URLDecoder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * An HKP keyserver on 127.0.0.1 for the length of the demonstration, so that fetching a key
 * needs no network: it answers {@code /pks/lookup?op=get} for the keys put on it, found by
 * fingerprint or by the key ID its fingerprint ends in, and nothing else.
 */
final class DemoKeyserver implements AutoCloseable {
    private final HttpServer server;
    /** Armored public keys by upper-case fingerprint. */
    private final Map<String, String> keys = new ConcurrentHashMap<>();
    private final AtomicInteger requests = new AtomicInteger();

    DemoKeyserver() throws IOException {
        server = HttpServer.create(new InetSocketAddress(InetAddress.getLoopbackAddress(), 0), 0);
        server.createContext("/pks/lookup", this::lookup);
        server.start();
    }

    /** The address for a dirmngr.conf {@code keyserver} line. */
    String address() {
        return "hkp://127.0.0.1:" + server.getAddress().getPort();
    }

    /** Points a home's dirmngr at this server; its dirmngr must not be running yet. */
    void configure(ThrowawayHome home) throws IOException {
        // The standard resolver: dirmngr then asks no DNS server for the address.
        Files.writeString(Path.of(home.toString(), "dirmngr.conf"),
                "keyserver " + address() + "\nstandard-resolver\n");
    }

    void put(String fingerprint, String armored) {
        keys.put(fingerprint.toUpperCase(Locale.ROOT), armored);
    }

    /** The number of look-ups the server has answered. */
    int requests() {
        return requests.get();
    }

    private void lookup(HttpExchange exchange) throws IOException {
        requests.incrementAndGet();
        String op = null;
        String search = null;
        String query = exchange.getRequestURI().getRawQuery();
        for (String pair : query == null ? new String[0] : query.split("&")) {
            int eq = pair.indexOf('=');
            if (eq > 0) {
                String value = URLDecoder.decode(pair.substring(eq + 1), StandardCharsets.UTF_8);
                if (pair.startsWith("op=")) {
                    op = value;
                } else if (pair.startsWith("search=")) {
                    search = value;
                }
            }
        }
        String found = null;
        if ("get".equals(op) && search != null && search.startsWith("0x") && search.length() > 2) {
            String id = search.substring(2).toUpperCase(Locale.ROOT);
            found = keys.entrySet().stream().filter(e -> e.getKey().endsWith(id)).map(Map.Entry::getValue)
                    .findFirst().orElse(null);
        }
        byte[] body = (found != null ? found : "No results found").getBytes(StandardCharsets.UTF_8);
        exchange.getResponseHeaders().set("Content-Type", found != null ? "application/pgp-keys" : "text/plain");
        exchange.sendResponseHeaders(found != null ? 200 : 404, body.length);
        exchange.getResponseBody().write(body);
        exchange.close();
    }

    @Override
    public void close() {
        server.stop(0);
    }
}
