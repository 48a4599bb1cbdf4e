import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGKey;
import com.quillmar.gnupg.OutputLimitException;
import com.quillmar.gnupg.PassphraseProvider;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.security.MessageDigest;
import java.util.Arrays;
import java.util.List;

/**
 * Large payloads through the stream and file forms: a round trip of a generated payload whose
 * resident memory peak is compared with the memory before it, and a message that expands far
 * beyond its size, decrypted without a limit and with one. Prints one line per case.
 *
 * <p>Arguments: the home with the demo keys (secret keys included), a directory for the message
 * files, the payload in MiB, the expanded size in MiB, the limit in MiB.
 */
public class Streaming {
    private static final String ZULU = "23FD347A419429BACCD5E72D6BC4778054ACD246";
    private static final long ALLOWED_GROWTH = 64L << 20;

    public static void main(String[] args) throws Exception {
        String home = args[0];
        Path dir = Paths.get(args[1]);
        long payload = Long.parseLong(args[2]) << 20;
        long expanded = Long.parseLong(args[3]) << 20;
        long limit = Long.parseLong(args[4]) << 20;
        boolean ok = true;
        try (GnuPGContext ctx = new GnuPGContext()) {
            ctx.setHomeDirectory(home);
            ctx.setPassphraseProvider(PassphraseProvider.of("abc"));
            try (GnuPGKey zulu = ctx.getKey(ZULU)) {
                ok &= roundTrip(ctx, zulu, dir, payload);
                ok &= expansion(ctx, zulu, dir, expanded, limit);
            }
        }
        System.exit(ok ? 0 : 1);
    }

    /** Streams payload bytes of a fixed pattern into a file message and back, digests compared. */
    static boolean roundTrip(GnuPGContext ctx, GnuPGKey zulu, Path dir, long size) throws Exception {
        Path message = dir.resolve("round-trip.gpg");
        resetPeak();
        long before = rss();
        long start = System.nanoTime();
        Generated in = new Generated(size, false);
        try (OutputStream file = Files.newOutputStream(message)) {
            ctx.encrypt(in, file, zulu);
        }
        double encrypted = seconds(start);
        Digesting out = new Digesting();
        start = System.nanoTime();
        try (InputStream file = Files.newInputStream(message)) {
            ctx.decrypt(file, out);
        }
        double decrypted = seconds(start);
        long peak = peak();
        boolean same = out.count == size && Arrays.equals(in.digest.digest(), out.digest.digest());
        boolean small = peak <= before + ALLOWED_GROWTH;
        System.out.printf("round trip of %d MiB: %s; encrypt %.1f s (%.0f MiB/s), decrypt %.1f s (%.0f MiB/s); "
                        + "RSS before %d MiB, peak %d MiB (+%d MiB, allowed +64): %s%n",
                size >> 20, same ? "output identical" : "OUTPUT DIFFERS", encrypted, (size >> 20) / encrypted,
                decrypted, (size >> 20) / decrypted, before >> 20, peak >> 20, (peak - before) >> 20,
                small ? "ok" : "TOO MUCH");
        Files.delete(message);
        return same && small;
    }

    /** A message of zeros that compresses to little and expands to size bytes when decrypted. */
    static boolean expansion(GnuPGContext ctx, GnuPGKey zulu, Path dir, long size, long limit) throws Exception {
        Path message = dir.resolve("expanding.gpg");
        ctx.setArmor(false);
        try (OutputStream file = Files.newOutputStream(message)) {
            ctx.encrypt(new Generated(size, true), file, zulu);
        }
        System.out.printf("a message of %d KiB expanding to %d MiB%n", Files.size(message) >> 10, size >> 20);
        resetPeak();
        long before = rss();
        Digesting out = new Digesting();
        long start = System.nanoTime();
        try (InputStream file = Files.newInputStream(message)) {
            ctx.decrypt(file, out);
        }
        long peak = peak();
        boolean whole = out.count == size;
        boolean small = peak <= before + ALLOWED_GROWTH;
        System.out.printf("  without a limit: %d MiB out in %.1f s; RSS before %d MiB, peak %d MiB (+%d MiB): %s%n",
                out.count >> 20, seconds(start), before >> 20, peak >> 20, (peak - before) >> 20,
                whole && small ? "ok" : "FAILED");

        ctx.setOutputLimit(limit);
        Digesting limited = new Digesting();
        start = System.nanoTime();
        boolean stopped = false;
        try (InputStream file = Files.newInputStream(message)) {
            ctx.decrypt(file, limited);
        } catch (OutputLimitException e) {
            stopped = e.getLimit() == limit && limited.count <= limit;
            System.out.printf("  with a limit of %d MiB: stopped after %d MiB in %.1f s: %s%n", limit >> 20,
                    limited.count >> 20, seconds(start), e.getMessage());
        } finally {
            ctx.setOutputLimit(0);
            Files.delete(message);
        }
        if (!stopped) {
            System.out.println("  with a limit: NOT STOPPED AS EXPECTED");
        }
        return whole && small && stopped;
    }

    private static double seconds(long since) {
        return (System.nanoTime() - since) / 1e9;
    }

    /** Resets the peak resident size of the process (VmHWM). */
    private static void resetPeak() throws IOException {
        Files.writeString(Paths.get("/proc/self/clear_refs"), "5");
    }

    private static long rss() throws IOException {
        return status("VmRSS:");
    }

    private static long peak() throws IOException {
        return status("VmHWM:");
    }

    private static long status(String field) throws IOException {
        List<String> lines = Files.readAllLines(Paths.get("/proc/self/status"));
        for (String line : lines) {
            if (line.startsWith(field)) {
                return Long.parseLong(line.substring(field.length()).trim().split("\\s+")[0]) << 10;
            }
        }
        throw new IOException(field + " missing");
    }

    /** size bytes of zeros, or of a pattern that does not compress, made as they are read. */
    static final class Generated extends InputStream {
        final MessageDigest digest = sha256();
        private final boolean zeros;
        private long left;
        private long state = 0x9E3779B97F4A7C15L;

        Generated(long size, boolean zeros) {
            this.left = size;
            this.zeros = zeros;
        }

        @Override
        public int read() {
            byte[] one = new byte[1];
            return read(one, 0, 1) < 0 ? -1 : one[0] & 0xFF;
        }

        @Override
        public int read(byte[] b, int off, int len) {
            if (left == 0) {
                return -1;
            }
            int n = (int) Math.min(len, left);
            if (zeros) {
                Arrays.fill(b, off, off + n, (byte) 0);
            } else {
                for (int i = 0; i < n; i++) {
                    state ^= state << 13;
                    state ^= state >>> 7;
                    state ^= state << 17;
                    b[off + i] = (byte) state;
                }
                digest.update(b, off, n);
            }
            left -= n;
            return n;
        }
    }

    /** Counts and digests what it is given, keeping nothing. */
    static final class Digesting extends OutputStream {
        final MessageDigest digest = sha256();
        long count;

        @Override
        public void write(int b) {
            write(new byte[] {(byte) b}, 0, 1);
        }

        @Override
        public void write(byte[] b, int off, int len) {
            digest.update(b, off, len);
            count += len;
        }
    }

    private static MessageDigest sha256() {
        try {
            return MessageDigest.getInstance("SHA-256");
        } catch (java.security.NoSuchAlgorithmException e) {
            throw new IllegalStateException(e);
        }
    }
}
