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
import java.util.List;
import java.util.Random;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * The Java heap is left out of the engine processes, and nothing else changes: run under each
 * collector (the test command starts this class in JVMs of its own with other collectors, a
 * growing heap, the shield turned off, and the JDK's fork-based process launch).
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
        GnuPGContext ctx = new GnuPGContext();
        ctx.setHomeDirectory(home.path());
        ctx.setPassphraseProvider((hint, info) -> "abc");
        return ctx;
    }

    private static void roundTrip(GnuPGContext ctx, byte[] plain) {
        GnuPGKey[] alpha = ctx.listKeys(ALPHA);
        assertEquals(1, alpha.length);
        assertArrayEquals(plain, ctx.decrypt(ctx.encrypt(plain, alpha)));
    }

    private static boolean flag(String name) {
        return Boolean.parseBoolean(VM.getVMOption(name).getValue());
    }

    @Test
    void marksExactlyTheHeapWhereItsLayoutIsKnown() throws IOException {
        int status = ForkShield.installUnlessTurnedOff();
        long[] range = ForkShield.shieldedRange();
        if ("false".equals(System.getProperty(ForkShield.PROPERTY))) {
            assertEquals(ForkShield.TURNED_OFF, status);
            assertEquals(0, range.length);
            return;
        }
        if (flag("UseZGC")) {
            // ZGC's heap is a shared mapping, which fork() does not copy: not a layout to mark.
            assertNotEquals(ForkShield.ACTIVE, status);
            assertEquals(0, range.length);
            return;
        }
        assertTrue(flag("UseG1GC") || flag("UseParallelGC") || flag("UseSerialGC"), "a collector this test knows");
        assertEquals(ForkShield.ACTIVE, status);
        assertEquals(Long.parseLong(VM.getVMOption("MaxHeapSize").getValue()), range[1] - range[0],
                "the marked range is the heap's reservation");
        // Each operation marks the heap again before GPGME forks; a collection in between may
        // map parts afresh, so a few attempts are allowed.
        List<String> unmarked = null;
        try (GnuPGContext ctx = context()) {
            for (int attempt = 0; attempt < 3 && (unmarked == null || !unmarked.isEmpty()); attempt++) {
                roundTrip(ctx, new byte[100]);
                unmarked = mappingsWithout("dc", range[0], range[1]);
            }
        }
        assertEquals(List.of(), unmarked, "heap mappings a fork would copy");
    }

    /** The /proc/self/smaps headers of the mappings in [start, end) whose VmFlags lack the flag. */
    private static List<String> mappingsWithout(String vmFlag, long start, long end) throws IOException {
        List<String> out = new ArrayList<>();
        String header = null;
        int seen = 0;
        for (String line : Files.readAllLines(Path.of("/proc/self/smaps"))) {
            if (line.startsWith("VmFlags:")) {
                long lo = Long.parseUnsignedLong(header.substring(0, header.indexOf('-')), 16);
                if (Long.compareUnsigned(lo, start) >= 0 && Long.compareUnsigned(lo, end) < 0) {
                    seen++;
                    if (!List.of(line.substring(8).trim().split(" ")).contains(vmFlag)) {
                        out.add(header);
                    }
                }
            } else if (line.matches("[0-9a-f]+-[0-9a-f]+ .*")) {
                header = line;
            }
        }
        assertTrue(seen > 0, "the heap's mappings are listed");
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
