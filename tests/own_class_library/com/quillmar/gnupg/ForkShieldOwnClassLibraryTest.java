package com.quillmar.gnupg;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * A class library of its own that loads the library itself, with none of the project's classes:
 * its operations leave the JVM's memory in the engine's processes until it turns the shield on
 * with the one call the README documents, and leave the heap out of them afterwards.
 */
class ForkShieldOwnClassLibraryTest {
    private static TestHome home;

    @BeforeAll
    static void load() {
        System.load(System.getProperty("gpgmebridge.library"));
        GnuPGContext.gpgmeCheckVersion();
        home = TestHome.create().importFixture("gpgme/pubdemo.asc");
    }

    @AfterAll
    static void removeHome() {
        home.close();
    }

    private static int listKeys() {
        try (GnuPGContext ctx = new GnuPGContext(home.path())) {
            return ctx.countKeys();
        }
    }

    @Test
    void marksNothingUntilTurnedOnThenTheHeap() throws IOException {
        assertTrue(listKeys() > 0, "the listing ran the engine");
        List<long[]> before = markedMappings();
        assertEquals(0, before.size(), "mappings marked without the call: " + describe(before));

        assertEquals(0, ForkShield.install(), "the heap was found and checked");
        assertTrue(listKeys() > 0, "the listing ran the engine");
        List<long[]> marked = markedMappings();
        long bytes = marked.stream().mapToLong(m -> m[1] - m[0]).sum();
        // The heap's whole reservation is marked, and the tables beside it.
        long heap = Runtime.getRuntime().maxMemory();
        assertTrue(bytes > heap, marked.size() + " mappings of " + bytes + " bytes marked, the heap reserves " + heap);
    }

    private static String describe(List<long[]> mappings) {
        StringBuilder text = new StringBuilder();
        for (long[] m : mappings) {
            text.append(String.format(" %x-%x", m[0], m[1]));
        }
        return text.toString();
    }

    /** The [start, end) of every mapping that /proc/self/smaps shows as left out of fork(). */
    private static List<long[]> markedMappings() throws IOException {
        List<long[]> out = new ArrayList<>();
        long[] current = null;
        for (String line : Files.readAllLines(Path.of("/proc/self/smaps"))) {
            if (line.matches("[0-9a-f]+-[0-9a-f]+ .*")) {
                String[] bounds = line.substring(0, line.indexOf(' ')).split("-");
                current = new long[] {Long.parseUnsignedLong(bounds[0], 16), Long.parseUnsignedLong(bounds[1], 16)};
            } else if (line.startsWith("VmFlags:") && List.of(line.substring(8).trim().split(" ")).contains("dc")) {
                out.add(current);
            }
        }
        return out;
    }
}
