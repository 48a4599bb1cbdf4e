package com.quillmar.gnupg;

import java.io.IOException;
import java.io.InputStream;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * The Java side of the benchmarks; speaks the protocol of the C reference program.
 *
 * <p>Usage: {@code BenchMain --home DIR --inputs DIR [--key FPR] [--binary] [--live-mib N] [--memory SIZE]
 * [--expect-keys N] CASE...} with CASE = OP/MODE/SIZE/ITERATIONS/WARMUP. OP is encrypt, decrypt,
 * sign, verify (MODE alone: the natives on filled buffers; e2e: the public API's byte[] forms), bc-encrypt, bc-decrypt, bc-sign, bc-verify (Bouncy Castle,
 * e2e), transfer-out, transfer-in (the stream transfer, alone), keylist (the native),
 * keylist-api (the public API's KeyInfo values without signatures) or keylist-keyinfo (the public API's KeyInfo values,
 * with signatures). Prints
 * {@code rss OP MODE SIZE VMRSS_KIB RSSANON_KIB} before each case and {@code sample OP MODE SIZE NANOS} per
 * timed run, followed for operations alone by {@code cpu OP MODE SIZE U S CU CS MINFLT CMINFLT VCSW IVCSW}:
 * what the operation cost the calling thread and the waited-for children, counted as the C program
 * counts it. {@code --memory SIZE} instead runs one byte[]-to-byte[] encrypt and decrypt round
 * trip and prints {@code memory SIZE RSS_BEFORE_KIB PEAK_KIB CIPHER_BYTES}. {@code --binary} runs
 * the operations binary (armor and text mode off, normal signatures, for the bridge and Bouncy
 * Castle alike) on the inputs KIND-bin-SIZE; without it armored, text mode on, clear-text
 * signatures, on KIND-SIZE. Whether the engine compresses is the home's setting.
 */
public final class BenchMain {
    /** Live data held for the whole run, to measure what a large heap costs each operation. */
    private static final List<byte[]> LIVE = new ArrayList<>();

    private final Path inputs;
    private final boolean binary;
    private final Map<String, byte[]> loaded = new HashMap<>();
    private final PrintStream out = System.out;

    private BenchMain(Path inputs, boolean binary) {
        this.inputs = inputs;
        this.binary = binary;
    }

    public static void main(String[] args) throws Exception {
        String home = null;
        String key = null;
        Path inputs = null;
        long liveMib = 0;
        int memorySize = -1;
        int expectKeys = 0;
        boolean binary = false;
        List<String> cases = new ArrayList<>();
        for (int i = 0; i < args.length; i++) {
            switch (args[i]) {
                case "--home" -> home = args[++i];
                case "--key" -> key = args[++i];
                case "--inputs" -> inputs = Path.of(args[++i]);
                case "--live-mib" -> liveMib = Long.parseLong(args[++i]);
                case "--memory" -> memorySize = Integer.parseInt(args[++i]);
                case "--expect-keys" -> expectKeys = Integer.parseInt(args[++i]);
                case "--binary" -> binary = true;
                default -> cases.add(args[i]);
            }
        }
        BenchMain bench = new BenchMain(inputs, binary);
        for (long m = 0; m < liveMib * 4; m++) {
            byte[] b = new byte[1 << 18]; // below G1's humongous size, so the heap holds it densely
            Arrays.fill(b, (byte) 0x5a);
            LIVE.add(b);
        }
        try (BridgeOps bridge = new BridgeOps(home, key, binary)) {
            if (memorySize >= 0) {
                bench.memory(bridge, memorySize);
                return;
            }
            BcOpenPgp bc = null;
            for (String c : cases) {
                if (c.startsWith("bc-") && bc == null) {
                    bc = new BcOpenPgp(inputs.resolve("key-pub"), inputs.resolve("key-sec"), binary);
                }
                bench.run(bridge, bc, c, expectKeys);
            }
        }
    }

    private void run(BridgeOps bridge, BcOpenPgp bc, String testCase, int expectKeys) throws Exception {
        String[] p = testCase.split("/");
        String op = p[0];
        String mode = p[1];
        int size = Integer.parseInt(p[2]);
        int iterations = Integer.parseInt(p[3]);
        int warmup = Integer.parseInt(p[4]);
        byte[] input = op.startsWith("keylist") ? null : inputFor(op, size);
        if (warmup > 0) {
            check(bridge, bc, op, size, input);
        }
        for (int w = 1; w < warmup; w++) {
            once(bridge, bc, op, mode, input, expectKeys);
        }
        out.printf("rss %s %s %d %d %d%n", op, mode, size, status("VmRSS:"), status("RssAnon:"));
        for (int k = 0; k < iterations; k++) {
            long ns = once(bridge, bc, op, mode, input, expectKeys);
            out.printf("sample %s %s %d %d%n", op, mode, size, ns);
            if (bridge.lastCpu != null) {
                StringBuilder line = new StringBuilder("cpu " + op + " " + mode + " " + size);
                for (long v : bridge.lastCpu) {
                    line.append(' ').append(v);
                }
                out.println(line);
                bridge.lastCpu = null;
            }
        }
        out.flush();
    }

    private long once(BridgeOps bridge, BcOpenPgp bc, String op, String mode, byte[] input, int expectKeys)
            throws Exception {
        switch (op) {
            case "keylist":
                return bridge.keylist(expectKeys);
            case "keylist-api":
                return bridge.keylistApi(expectKeys);
            case "keylist-keyinfo":
                return bridge.keyInfoApi(expectKeys);
            case "transfer-out":
                return bridge.transferOut(input);
            case "transfer-in":
                return bridge.transferIn(input);
            case "bc-encrypt":
            case "bc-decrypt":
            case "bc-sign":
            case "bc-verify": {
                long t0 = System.nanoTime();
                byte[] r = bcOperate(bc, op, input);
                long t = System.nanoTime() - t0;
                if (r.length == 0) {
                    throw new IllegalStateException(op + " gave no output");
                }
                return t;
            }
            default:
                return mode.equals("alone") ? bridge.alone(op, input) : bridge.endToEnd(op, input);
        }
    }

    private static byte[] bcOperate(BcOpenPgp bc, String op, byte[] input) throws Exception {
        return switch (op) {
            case "bc-encrypt" -> bc.encrypt(input);
            case "bc-decrypt" -> bc.decrypt(input);
            case "bc-sign" -> bc.sign(input);
            default -> bc.verify(input);
        };
    }

    /**
     * Makes sure, once per case and outside the clock, that each side does the real work: what
     * one side encrypts or signs the other side decrypts or verifies back to the plain text.
     */
    private void check(BridgeOps bridge, BcOpenPgp bc, String op, int size, byte[] input) throws Exception {
        if (input == null || size > (1 << 20)) {
            return;
        }
        byte[] plain = inputFor("encrypt", size);
        byte[] back = switch (op) {
            case "encrypt" -> bridge.transform("decrypt", bridge.transform("encrypt", plain));
            case "decrypt" -> bridge.transform("decrypt", input);
            case "sign" -> bridge.transform("verify", bridge.transform("sign", plain));
            case "verify" -> bridge.transform("verify", input);
            case "bc-encrypt" -> bridge.api("decrypt", bc.encrypt(plain));
            case "bc-decrypt" -> bc.decrypt(input);
            case "bc-sign" -> bridge.api("verify", bc.sign(plain));
            case "bc-verify" -> bc.verify(bridge.api("sign", plain));
            default -> plain;
        };
        if (!Arrays.equals(binary ? back : withoutCarriageReturns(back), plain)) {
            throw new IllegalStateException(op + ": the round trip does not give the plain text back");
        }
        back = switch (op) {
            case "encrypt" -> bridge.api("decrypt", bridge.api("encrypt", plain));
            case "decrypt" -> bridge.api("decrypt", input);
            case "sign" -> bridge.api("verify", bridge.api("sign", plain));
            case "verify" -> bridge.api("verify", input);
            default -> plain;
        };
        if (!Arrays.equals(binary ? back : withoutCarriageReturns(back), plain)) {
            throw new IllegalStateException(op + ": the round trip does not give the plain text back");
        }
    }

    /** Text-mode literal data may come back with canonical CR LF line ends. */
    private static byte[] withoutCarriageReturns(byte[] b) {
        byte[] r = new byte[b.length];
        int n = 0;
        for (byte x : b) {
            if (x != '\r') {
                r[n++] = x;
            }
        }
        return Arrays.copyOf(r, n);
    }

    /**
     * One byte[] round trip through the public API in a fresh JVM. The payload is read first, in
     * small reads so that no large native read buffer stays behind; then the peak resident size is
     * reset (/proc/self/clear_refs) and the round trip runs: the growth up to the peak is what the
     * round trip costs, the caller's message and result arrays included.
     */
    private void memory(BridgeOps bridge, int size) throws IOException {
        byte[] warm = inputFor("encrypt", 1024);
        bridge.api("decrypt", bridge.api("encrypt", warm));
        loaded.clear();
        byte[] plain = new byte[size];
        try (InputStream in = Files.newInputStream(inputs.resolve("plain-" + size))) {
            for (int at = 0; at < size;) {
                int n = in.read(plain, at, Math.min(8192, size - at));
                if (n < 0) {
                    throw new IOException("payload file too short");
                }
                at += n;
            }
        }
        System.gc();
        Files.writeString(Path.of("/proc/self/clear_refs"), "5");
        long before = status("VmRSS:");
        byte[] cipher = bridge.api("encrypt", plain);
        byte[] back = bridge.api("decrypt", cipher);
        long peak = status("VmHWM:");
        if (!Arrays.equals(back, plain)) {
            throw new IllegalStateException("the round trip does not give the plain text back");
        }
        out.printf("memory %d %d %d %d%n", size, before, peak, (long) cipher.length);
    }

    private byte[] inputFor(String op, int size) throws IOException {
        String kind = switch (op) {
            case "encrypt", "sign", "bc-encrypt", "bc-sign", "transfer-out", "transfer-in" -> "plain";
            case "decrypt", "bc-decrypt" -> "cipher";
            default -> "signed";
        };
        String name = kind + (binary ? "-bin-" : "-") + size;
        byte[] b = loaded.get(name);
        if (b == null) {
            b = Files.readAllBytes(inputs.resolve(name));
            loaded.put(name, b);
        }
        return b;
    }

    /**
     * What this thread and the waited-for children (gpg) have spent so far, as the C program
     * counts it: thread user and system ticks, children's user and system ticks, thread and
     * children minor faults, thread voluntary and involuntary context switches.
     */
    static long[] cpuCounters() throws IOException {
        long[] t = statFields("/proc/thread-self/stat");
        long[] p = statFields("/proc/self/stat");
        long vcsw = 0;
        long ivcsw = 0;
        for (String line : Files.readAllLines(Path.of("/proc/thread-self/status"))) {
            if (line.startsWith("voluntary_ctxt_switches:")) {
                vcsw = Long.parseLong(line.substring(24).trim());
            } else if (line.startsWith("nonvoluntary_ctxt_switches:")) {
                ivcsw = Long.parseLong(line.substring(27).trim());
            }
        }
        return new long[] {t[11], t[12], p[13], p[14], t[7], p[8], vcsw, ivcsw};
    }

    /** The first numeric fields of a /proc stat file after the command name; index 0 is the state. */
    private static long[] statFields(String path) throws IOException {
        String text = Files.readString(Path.of(path));
        String[] f = text.substring(text.lastIndexOf(')') + 2).trim().split("\\s+");
        long[] out = new long[15];
        for (int i = 1; i < out.length; i++) {
            out[i] = Long.parseLong(f[i]);
        }
        return out;
    }

    /** A size line of /proc/self/status, in KiB. */
    static long status(String field) throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith(field)) {
                return Long.parseLong(line.substring(field.length()).trim().split("\\s+")[0]);
            }
        }
        return 0;
    }
}
