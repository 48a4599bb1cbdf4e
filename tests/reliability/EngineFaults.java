import com.quillmar.gnupg.EncryptOptions;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Optional;
import java.util.Random;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;

/**
 * The long and large engine-fault cases: gpg killed during a large encryption, and an import of
 * many keys into a home on a full disk. Prints one line per run and a summary per case.
 *
 * <p>Arguments: the home with the demo keys, the fixture directory, the number of runs, the
 * payload size in MiB.
 */
public class EngineFaults {
    private static final String ZULU = "23FD347A419429BACCD5E72D6BC4778054ACD246";
    private static final ExecutorService POOL = Executors.newCachedThreadPool(r -> {
        Thread t = new Thread(r);
        t.setDaemon(true);
        return t;
    });

    public static void main(String[] args) throws Exception {
        String home = args[0];
        Path fixtures = Paths.get(args[1]);
        int runs = Integer.parseInt(args[2]);
        int mib = Integer.parseInt(args[3]);
        boolean ok = killedDuringEncryption(home, runs, mib);
        ok &= fullDiskImport(fixtures, runs);
        System.exit(ok ? 0 : 1);
    }

    static boolean killedDuringEncryption(String home, int runs, int mib) throws Exception {
        byte[] payload = new byte[mib << 20];
        new Random(4).nextBytes(payload);
        int raised = 0;
        double worst = 0;
        // The demo key is certified by nobody: trusted as given.
        EncryptOptions toZulu = EncryptOptions.to(ZULU).alwaysTrust();
        try (GnuPGContext ctx = new GnuPGContext(Paths.get(home))) {
            for (int run = 1; run <= runs; run++) {
                Future<byte[]> f = POOL.submit(() -> ctx.encrypt(payload, toZulu).getData());
                ProcessHandle gpg = engineOf(home);
                Thread.sleep(200); // well into the payload
                gpg.destroyForcibly();
                long killed = System.nanoTime();
                String outcome;
                try {
                    f.get(60, TimeUnit.SECONDS);
                    outcome = "returned normally (fault not contained)";
                } catch (ExecutionException e) {
                    double s = (System.nanoTime() - killed) / 1e9;
                    worst = Math.max(worst, s);
                    GnuPGException g = (GnuPGException) e.getCause();
                    raised++;
                    outcome = String.format("exception after %.3f s: %s [%s]", s, g.getMessage(), g.getEngineReason());
                } catch (TimeoutException e) {
                    outcome = "no return within 60 s";
                }
                System.out.printf("kill during %d MiB encryption, run %d: %s%n", mib, run, outcome);
            }
        }
        System.out.printf("SUMMARY gpg killed during a %d MiB encryption: %d of %d runs returned with an exception, "
                + "the slowest %.3f s after the kill%n", mib, raised, runs, worst);
        return raised == runs;
    }

    static boolean fullDiskImport(Path fixtures, int runs) throws Exception {
        byte[] keys = Files.readAllBytes(fixtures.resolve("gpgme/pubdemo.asc"));
        int raised = 0;
        for (int run = 1; run <= runs; run++) {
            Path mount = Files.createTempDirectory(Paths.get("/tmp"), "gbr.");
            try {
                if (sh("mount", "-t", "tmpfs", "-o", "size=256k,mode=700", "tmpfs", mount.toString()) != 0) {
                    System.out.println("SUMMARY full-disk import: skipped, mount refused");
                    return true;
                }
                try {
                    sh("gpg", "--homedir", mount.toString(), "--batch", "--import",
                            fixtures.resolve("gpgme/pubkey-1.asc").toString());
                    try (java.io.OutputStream out = Files.newOutputStream(mount.resolve("filler"))) {
                        byte[] block = new byte[4096];
                        for (;;) {
                            out.write(block);
                        }
                    } catch (java.io.IOException full) {
                        // the disk is full
                    }
                    try (GnuPGContext ctx = new GnuPGContext(mount)) {
                        long start = System.nanoTime();
                        Future<?> f = POOL.submit(() -> ctx.importKeys(keys));
                        String outcome;
                        try {
                            f.get(60, TimeUnit.SECONDS);
                            outcome = "returned normally";
                        } catch (ExecutionException e) {
                            GnuPGException g = (GnuPGException) e.getCause();
                            if (g.getEngineReason() != null && g.getEngineReason().contains("No space left")) {
                                raised++;
                            }
                            outcome = String.format("exception after %.3f s: %s [%s]", (System.nanoTime() - start) / 1e9,
                                    g.getMessage(), g.getEngineReason());
                        } catch (TimeoutException e) {
                            outcome = "no return within 60 s";
                        }
                        System.out.printf("import of 26 keys into a full home, run %d: %s%n", run, outcome);
                    }
                } finally {
                    sh("gpgconf", "--homedir", mount.toString(), "--kill", "all");
                    for (int i = 0; i < 50 && sh("umount", mount.toString()) != 0; i++) {
                        Thread.sleep(100);
                    }
                }
            } finally {
                Files.deleteIfExists(mount);
            }
        }
        System.out.printf("SUMMARY import into a full home: %d of %d runs raised with the engine's reason%n", raised, runs);
        return raised == runs;
    }

    static ProcessHandle engineOf(String home) throws InterruptedException {
        for (;;) {
            Optional<ProcessHandle> gpg = ProcessHandle.allProcesses().filter(p -> {
                ProcessHandle.Info i = p.info();
                return i.command().map(c -> c.endsWith("/gpg")).orElse(false)
                        && i.arguments().map(a -> String.join(" ", a)).map(a -> a.contains(home) && a.contains("--status-fd"))
                                .orElse(false);
            }).findFirst();
            if (gpg.isPresent()) {
                return gpg.get();
            }
            Thread.sleep(2);
        }
    }

    static int sh(String... command) throws Exception {
        return new ProcessBuilder(command).redirectErrorStream(true).redirectOutput(ProcessBuilder.Redirect.DISCARD)
                .start().waitFor();
    }
}
