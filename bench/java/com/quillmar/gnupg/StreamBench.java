package com.quillmar.gnupg;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;

/**
 * The Java side of the streaming section: the public API's stream and file forms on large
 * payloads, binary (armor off), normal signatures.
 *
 * <p>Usage: {@code StreamBench --home DIR --key FPR --dir DIR CASE...} with CASE =
 * OP/MODE/SIZE/ITERATIONS/WARMUP, OP encrypt, decrypt, sign, verify, encsign or decverify, MODE
 * stream (files through {@code Files.newInputStream}/{@code newOutputStream} into the stream forms)
 * or file (the {@code Path} forms), reading DIR/KIND-SIZE and writing DIR/out-bridge-MODE; prints
 * {@code sample OP MODE SIZE NANOS} per timed run.
 *
 * <p>{@code --roundtrip SIZE}: a generated payload encrypted through the stream forms into a file
 * and decrypted into a digest, nothing else stored; prints {@code roundtrip SIZE SAME ENC_NS DEC_NS
 * BEFORE_ENC PEAK_ENC BEFORE_DEC PEAK_DEC MESSAGE_BYTES} (resident sizes in KiB, the peak reset
 * before each operation).
 *
 * <p>{@code --expand SIZE LIMIT}: a message of SIZE zeros (it compresses to little) decrypted into a
 * counting stream without a limit, then with the output limit LIMIT; prints {@code expand SIZE
 * MESSAGE_BYTES OUT_BYTES NANOS BEFORE PEAK} and {@code limited LIMIT OUT_BYTES NANOS STOPPED
 * ENGINES CHILDREN MESSAGE...}: whether OutputLimitException came, and how many gpg engines of the
 * home (any process) and gpg children of this JVM were left once the wait for them ended.
 */
public final class StreamBench {
    private final PrintStream out = System.out;
    private final GnuPGContext ctx;
    private final String home;
    private final Path dir;
    /** To the home's key, which also signs where a form signs; binary, as the options' default. */
    private final EncryptOptions encryption;
    private final EncryptOptions signedEncryption;
    private final SignOptions signing;
    private final DecryptOptions decryption = DecryptOptions.defaults();
    private final DecryptOptions verifiedDecryption;
    private final VerifyOptions verification;

    private StreamBench(String home, String fingerprint, Path dir) {
        this.home = home;
        this.dir = dir;
        ctx = new GnuPGContext(Path.of(home));
        encryption = EncryptOptions.to(fingerprint);
        signedEncryption = encryption.signBy(fingerprint);
        signing = SignOptions.normal().by(fingerprint);
        verifiedDecryption = decryption.requireSigner(SignerPolicy.signedBy(fingerprint));
        verification = VerifyOptions.signedBy(fingerprint);
    }

    public static void main(String[] args) throws Exception {
        String home = null;
        String fingerprint = null;
        Path dir = null;
        long roundTrip = -1;
        long expand = -1;
        long limit = 0;
        List<String> cases = new ArrayList<>();
        for (int i = 0; i < args.length; i++) {
            switch (args[i]) {
                case "--home":
                    home = args[++i];
                    break;
                case "--key":
                    fingerprint = args[++i];
                    break;
                case "--dir":
                    dir = Path.of(args[++i]);
                    break;
                case "--roundtrip":
                    roundTrip = Long.parseLong(args[++i]);
                    break;
                case "--expand":
                    expand = Long.parseLong(args[++i]);
                    limit = Long.parseLong(args[++i]);
                    break;
                default:
                    cases.add(args[i]);
            }
        }
        StreamBench bench = new StreamBench(home, fingerprint, dir);
        try {
            if (roundTrip >= 0) {
                bench.roundTrip(roundTrip);
            }
            if (expand >= 0) {
                bench.expansion(expand, limit);
            }
            for (String c : cases) {
                bench.run(c);
            }
        } finally {
            bench.ctx.close();
        }
    }

    private void run(String testCase) throws IOException {
        String[] p = testCase.split("/");
        String op = p[0];
        String mode = p[1];
        long size = Long.parseLong(p[2]);
        int iterations = Integer.parseInt(p[3]);
        int warmup = Integer.parseInt(p[4]);
        Path input = dir.resolve(kind(op) + "-" + size);
        Path output = dir.resolve("out-bridge-" + mode);
        for (int w = 0; w < warmup; w++) {
            once(op, mode, input, output);
        }
        for (int k = 0; k < iterations; k++) {
            long t0 = System.nanoTime();
            once(op, mode, input, output);
            long ns = System.nanoTime() - t0;
            // Whatever gives the payload back must give all of it.
            if (!kind(op).equals("plain") && Files.size(output) != size) {
                throw new IllegalStateException(op + " " + mode + " gave " + Files.size(output) + " bytes of " + size);
            }
            out.printf("sample %s %s %d %d%n", op, mode, size, ns);
        }
        out.flush();
    }

    private static String kind(String op) {
        switch (op) {
            case "encrypt":
            case "sign":
            case "encsign":
                return "plain";
            case "decrypt":
                return "cipher";
            case "verify":
                return "signed";
            default:
                return "encsigned";
        }
    }

    private void once(String op, String mode, Path input, Path output) throws IOException {
        if (mode.equals("file")) {
            switch (op) {
                case "encrypt":
                    ctx.encrypt(input, output, encryption);
                    break;
                case "encsign":
                    ctx.encrypt(input, output, signedEncryption);
                    break;
                case "decrypt":
                    ctx.decrypt(input, output, decryption);
                    break;
                case "decverify":
                    ctx.decrypt(input, output, verifiedDecryption);
                    break;
                case "sign":
                    ctx.sign(input, output, signing);
                    break;
                default:
                    ctx.verify(input, output, verification);
            }
            return;
        }
        try (InputStream in = Files.newInputStream(input); OutputStream o = Files.newOutputStream(output)) {
            switch (op) {
                case "encrypt":
                    ctx.encrypt(in, o, encryption);
                    break;
                case "encsign":
                    ctx.encrypt(in, o, signedEncryption);
                    break;
                case "decrypt":
                    ctx.decrypt(in, o, decryption);
                    break;
                case "decverify":
                    ctx.decrypt(in, o, verifiedDecryption);
                    break;
                case "sign":
                    ctx.sign(in, o, signing);
                    break;
                default:
                    ctx.verify(in, o, verification);
            }
        }
    }

    /** Encrypts generated bytes into a file and decrypts the file into a digest; compares digests. */
    private void roundTrip(long size) throws IOException {
        Path message = dir.resolve("round-trip.gpg");
        Generated plain = new Generated(size, false);
        resetPeak();
        long beforeEncrypt = status("VmRSS:");
        long t0 = System.nanoTime();
        try (OutputStream file = Files.newOutputStream(message)) {
            ctx.encrypt(plain, file, encryption);
        }
        long encrypted = System.nanoTime() - t0;
        long peakEncrypt = status("VmHWM:");
        long messageBytes = Files.size(message);
        Digesting back = new Digesting();
        resetPeak();
        long beforeDecrypt = status("VmRSS:");
        t0 = System.nanoTime();
        try (InputStream file = Files.newInputStream(message)) {
            ctx.decrypt(file, back, decryption);
        }
        long decrypted = System.nanoTime() - t0;
        long peakDecrypt = status("VmHWM:");
        Files.delete(message);
        boolean same = back.count == size && Arrays.equals(plain.digest.digest(), back.digest.digest());
        out.printf("roundtrip %d %d %d %d %d %d %d %d %d%n", size, same ? 1 : 0, encrypted, decrypted,
                beforeEncrypt, peakEncrypt, beforeDecrypt, peakDecrypt, messageBytes);
    }

    /** A message of zeros that expands to size bytes, decrypted without a limit and with one. */
    private void expansion(long size, long limit) throws IOException, InterruptedException {
        Path message = dir.resolve("expanding.gpg");
        try (OutputStream file = Files.newOutputStream(message)) {
            ctx.encrypt(new Generated(size, true), file, encryption);
        }
        Digesting whole = new Digesting();
        resetPeak();
        long before = status("VmRSS:");
        long t0 = System.nanoTime();
        try (InputStream file = Files.newInputStream(message)) {
            ctx.decrypt(file, whole, decryption);
        }
        long ns = System.nanoTime() - t0;
        out.printf("expand %d %d %d %d %d %d%n", size, Files.size(message), whole.count, ns, before,
                status("VmHWM:"));

        Digesting limited = new Digesting();
        String message0 = "none";
        boolean stopped = false;
        t0 = System.nanoTime();
        try (InputStream file = Files.newInputStream(message)) {
            ctx.decrypt(file, limited, decryption.outputLimit(limit));
        } catch (OutputLimitException e) {
            stopped = e.getLimit() == limit && limited.count <= limit;
            message0 = e.getMessage();
        }
        ns = System.nanoTime() - t0;
        // GPGME starts gpg through an intermediate process that exits at once, so the engine is not
        // the JVM's child: look for the home's engines among all processes as well.
        long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(20);
        while ((engines() > 0 || children() > 0) && System.nanoTime() < end) {
            Thread.sleep(10);
        }
        out.printf("limited %d %d %d %d %d %d %s%n", limit, limited.count, ns, stopped ? 1 : 0, engines(), children(),
                message0.replace('\n', ' '));
        Files.delete(message);
    }

    private long engines() {
        return ProcessHandle.allProcesses().filter(p -> {
            ProcessHandle.Info info = p.info();
            String args = info.arguments().map(a -> String.join(" ", a)).orElse("");
            return info.command().map(c -> c.endsWith("/gpg")).orElse(false) && args.contains(home)
                    && args.contains("--status-fd");
        }).count();
    }

    private static long children() {
        return ProcessHandle.current().descendants()
                .filter(p -> p.info().command().map(c -> c.endsWith("/gpg")).orElse(false)).count();
    }

    private static void resetPeak() throws IOException {
        Files.writeString(Path.of("/proc/self/clear_refs"), "5");
    }

    private static long status(String field) throws IOException {
        return BenchMain.status(field);
    }

    /** size bytes of zeros, or of a pattern that does not compress, made and digested as they are read. */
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
                for (int i = 0; i < n; i += 8) {
                    state ^= state << 13;
                    state ^= state >>> 7;
                    state ^= state << 17;
                    for (int j = 0; j < 8 && i + j < n; j++) {
                        b[off + i + j] = (byte) (state >>> (8 * j));
                    }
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
        } catch (NoSuchAlgorithmException e) {
            throw new IllegalStateException(e);
        }
    }
}
