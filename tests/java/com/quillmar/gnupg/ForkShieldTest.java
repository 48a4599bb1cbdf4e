package com.quillmar.gnupg;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.sun.management.HotSpotDiagnosticMXBean;
import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.lang.management.MemoryMXBean;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collection;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.Set;
import java.util.TreeMap;
import java.util.TreeSet;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * The Java heap and the JVM tables the child never touches are left out of the engine processes,
 * and nothing else changes: run under each collector (the test command starts this class in JVMs
 * of its own with other collectors, a growing heap, the shield turned off, the JDK's fork-based
 * process launch, and in the newest JDK installed, whose tables have other names).
 */
class ForkShieldTest {
    private static final String ALPHA = "A0FF4590BB6122EDEF6E3C542D727CC768697734";
    private static final HotSpotDiagnosticMXBean VM =
            ManagementFactory.getPlatformMXBean(HotSpotDiagnosticMXBean.class);

    private static TestHome home;

    @BeforeAll
    static void keyring() {
        home = TestHome.create().importFixture("gpgme/pubdemo.asc").importFixture("gpgme/secdemo.asc");
        // Unlock the freshly imported key once before contexts use it in parallel.
        try (GnuPGContext ctx = context()) {
            roundTrip(ctx, "unlock".getBytes(StandardCharsets.UTF_8));
        }
    }

    @AfterAll
    static void removeKeyring() {
        home.close();
    }

    private static GnuPGContext context() {
        return new GnuPGContext(ContextOptions.home(java.nio.file.Path.of(home.path()))
                .passphraseProvider((hint, info) -> "abc"));
    }

    private static void roundTrip(GnuPGContext ctx, byte[] plain) {
        assertEquals(1, ctx.listKeys(KeyListing.matching(ALPHA)).size());
        byte[] message = ctx.encrypt(plain, EncryptOptions.to(ALPHA).alwaysTrust()).getData();
        assertArrayEquals(plain, ctx.decrypt(message, DecryptOptions.defaults()).getData());
    }

    private static boolean flag(String name) {
        return Boolean.parseBoolean(VM.getVMOption(name).getValue());
    }

    private static long option(String name) {
        return Long.parseLong(VM.getVMOption(name).getValue());
    }

    /** Heap bytes per card: 512 up to JDK 17, the GCCardSizeInBytes option since. */
    private static long cardSize() {
        try {
            return option("GCCardSizeInBytes");
        } catch (IllegalArgumentException e) {
            return 512;
        }
    }

    private static long size(long[] range) {
        return range[1] - range[0];
    }

    @Test
    void marksTheHeapAndTheTablesItKnowsExactly() throws IOException {
        int status = ForkShield.installUnlessTurnedOff();
        long[] ranges = ForkShield.shieldedRanges();
        if ("false".equals(System.getProperty(ForkShield.PROPERTY))) {
            assertEquals(ForkShield.TURNED_OFF, status);
            assertEquals(0, ranges.length);
            return;
        }
        assertEquals(0, ranges.length % 3);
        Map<Integer, long[]> byKind = new TreeMap<>();
        for (int i = 0; i < ranges.length; i += 3) {
            assertTrue(ranges[i + 1] < ranges[i + 2], "a range of kind " + ranges[i]);
            for (long[] other : byKind.values()) {
                assertTrue(ranges[i + 2] <= other[0] || other[1] <= ranges[i + 1], "ranges apart");
            }
            assertEquals(null, byKind.put((int) ranges[i], new long[] {ranges[i + 1], ranges[i + 2]}), "once each");
        }

        long heap = option("MaxHeapSize");
        boolean located = !flag("UseZGC");
        Set<Integer> expected = new TreeSet<>(List.of(ForkShield.CODE_CACHE));
        // "sharing" in the VM's description: a class-data archive is mapped (JDK 17 and 25 alike).
        if (System.getProperty("java.vm.info", "").contains("sharing")) {
            expected.add(ForkShield.CLASS_ARCHIVE);
        }
        if (located) {
            assertTrue(flag("UseG1GC") || flag("UseParallelGC") || flag("UseSerialGC"), "a collector this test knows");
            expected.addAll(List.of(ForkShield.HEAP, ForkShield.CARD_TABLE));
            if (flag("UseSerialGC")) {
                expected.add(ForkShield.BLOCK_OFFSETS);
            }
        }
        assertEquals(expected, byKind.keySet(), "the kinds marked in " + System.getProperty("java.vm.version"));
        assertEquals(option("ReservedCodeCacheSize"), size(byKind.get(ForkShield.CODE_CACHE)),
                "the marked code cache is its reservation");
        if (!located) {
            // ZGC's heap is a shared mapping, which fork() does not copy: not a layout to mark.
            assertNotEquals(ForkShield.ACTIVE, status);
        } else {
            assertEquals(ForkShield.ACTIVE, status);
            assertEquals(ForkShield.HEAP, ranges[0], "the heap first");
            assertEquals(heap, size(byKind.get(ForkShield.HEAP)), "the marked heap is the heap's reservation");
            // One byte per card, the reservation rounded up to the collector's granularity; the
            // block offset table is as large for the old generation.
            long perCard = heap / cardSize();
            long cards = size(byKind.get(ForkShield.CARD_TABLE));
            assertTrue(cards >= perCard && cards <= perCard + (4L << 20), "card table of " + cards);
            if (byKind.containsKey(ForkShield.BLOCK_OFFSETS)) {
                long offsets = size(byKind.get(ForkShield.BLOCK_OFFSETS));
                assertTrue(offsets > 0 && offsets <= perCard + (4L << 20), "block offsets of " + offsets);
            }
        }

        // Each operation marks the ranges again before GPGME forks. The JVM maps parts afresh at
        // any time (a collection, the compiler committing code cache), so only mappings that
        // were there before the operation and are still there after it must carry the mark.
        List<String> unmarked = new ArrayList<>();
        try (GnuPGContext ctx = context()) {
            Map<String, Boolean> before = mappingsIn(byKind.values());
            roundTrip(ctx, new byte[100]);
            mappingsIn(byKind.values()).forEach((header, marked) -> {
                if (!marked && before.containsKey(header)) {
                    unmarked.add(header);
                }
            });
        }
        assertEquals(List.of(), unmarked, "marked mappings a fork would copy");
    }

    /** The /proc/self/smaps headers of the mappings that overlap the ranges, and whether each is marked. */
    private static Map<String, Boolean> mappingsIn(Collection<long[]> ranges) throws IOException {
        Map<String, Boolean> out = new TreeMap<>();
        Set<long[]> seen = new HashSet<>();
        String header = null;
        for (String line : Files.readAllLines(Path.of("/proc/self/smaps"))) {
            if (line.startsWith("VmFlags:")) {
                String[] bounds = header.substring(0, header.indexOf(' ')).split("-");
                long lo = Long.parseUnsignedLong(bounds[0], 16);
                long hi = Long.parseUnsignedLong(bounds[1], 16);
                for (long[] r : ranges) {
                    if (Long.compareUnsigned(lo, r[1]) < 0 && Long.compareUnsigned(hi, r[0]) > 0) {
                        seen.add(r);
                        out.put(header, List.of(line.substring(8).trim().split(" ")).contains("dc"));
                    }
                }
            } else if (line.matches("[0-9a-f]+-[0-9a-f]+ .*")) {
                header = line;
            }
        }
        assertEquals(ranges.size(), seen.size(), "every range is mapped");
        return out;
    }

    @Test
    void operationsStayCorrectWhileTheHeapChangesAndProcessesStart() throws Exception {
        MemoryMXBean memory = ManagementFactory.getMemoryMXBean();
        long initial = memory.getHeapMemoryUsage().getCommitted();
        long max = memory.getHeapMemoryUsage().getMax();
        // Enough garbage to make the heap grow well past its start, within what it may take.
        long churnPeak = Math.min(initial + (256L << 20), max / 2);
        byte[][] sentinel = new byte[64][];
        for (int i = 0; i < sentinel.length; i++) {
            sentinel[i] = new byte[64 << 10];
            new Random(i).nextBytes(sentinel[i]);
        }

        ConcurrentLinkedQueue<Throwable> failures = new ConcurrentLinkedQueue<>();
        AtomicBoolean done = new AtomicBoolean();
        AtomicLong highest = new AtomicLong(initial);
        AtomicLong lowestAfterPeak = new AtomicLong(Long.MAX_VALUE);
        AtomicLong launched = new AtomicLong();
        Thread churn = new Thread(() -> {
            List<byte[]> garbage = new ArrayList<>();
            while (!done.get()) {
                for (long held = 0; held < churnPeak && !done.get(); held += 1 << 20) {
                    garbage.add(new byte[1 << 20]);
                }
                highest.accumulateAndGet(memory.getHeapMemoryUsage().getCommitted(), Math::max);
                garbage.clear();
                System.gc();
                lowestAfterPeak.accumulateAndGet(memory.getHeapMemoryUsage().getCommitted(), Math::min);
                try {
                    Thread.sleep(50);
                } catch (InterruptedException e) {
                    return;
                }
            }
        });
        Thread launcher = new Thread(() -> {
            try {
                for (int i = 0; !done.get(); i++) {
                    Process p = new ProcessBuilder("/bin/echo", "launch-" + i).start();
                    String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
                    assertTrue(p.waitFor(60, TimeUnit.SECONDS));
                    assertEquals(0, p.exitValue());
                    assertEquals("launch-" + i + "\n", out);
                    launched.incrementAndGet();
                }
            } catch (Throwable t) {
                failures.add(t);
            }
        });
        churn.start();
        launcher.start();

        int threads = 16;
        CountDownLatch finished = new CountDownLatch(threads);
        for (int t = 0; t < threads; t++) {
            int seed = t;
            new Thread(() -> {
                try (GnuPGContext ctx = context()) {
                    Random random = new Random(seed);
                    for (int round = 0; round < 4; round++) {
                        byte[] plain = new byte[1 + random.nextInt(64 << 10)];
                        random.nextBytes(plain);
                        roundTrip(ctx, plain);
                    }
                } catch (Throwable e) {
                    failures.add(e);
                } finally {
                    finished.countDown();
                }
            }).start();
        }
        boolean allFinished;
        try {
            allFinished = finished.await(10, TimeUnit.MINUTES);
        } finally {
            done.set(true);
        }
        churn.join();
        launcher.join();
        assertTrue(allFinished, "operations finished");

        assertEquals(List.of(), new ArrayList<>(failures));
        assertTrue(launched.get() > 0, "processes started meanwhile");
        assertTrue(highest.get() > initial, "the heap grew while operations ran");
        if (flag("UseG1GC") || flag("UseSerialGC")) {
            assertTrue(lowestAfterPeak.get() < highest.get(), "the heap shrank while operations ran");
        }
        for (int i = 0; i < sentinel.length; i++) {
            byte[] expected = new byte[64 << 10];
            new Random(i).nextBytes(expected);
            assertArrayEquals(expected, sentinel[i], "live data " + i + " unchanged");
        }
    }
}
