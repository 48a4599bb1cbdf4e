package com.quillmar.gnupg;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;

/**
 * The bridge side of the benchmarks: the operations alone through the package's natives on
 * buffers filled beforehand; the same operations from a Java byte[] to a Java byte[] through the
 * public API; the stream transfer; and the key listing, through the natives and through the public
 * API. Armored: armor and text mode on for the natives, {@code armor()} and clear-text signatures
 * in the public API. Binary: armor and text mode off, normal signatures (the natives that sign in
 * a given mode and verify without a signed-text buffer), the public API's defaults.
 */
final class BridgeOps implements AutoCloseable {
    private final GnuPGContext ctx;
    private final GnuPGData data = GnuPGData.PEER;
    private GnuPGKey key;
    private long[] recipients = new long[0];
    private final boolean binary;
    private EncryptOptions encryption;
    private SignOptions signing;

    BridgeOps(String home, String fingerprint, boolean binary) {
        this.binary = binary;
        ctx = new GnuPGContext(java.nio.file.Path.of(home));
        ctx.gpgmeSetArmor(ctx.handle, binary ? 0 : 1);
        ctx.gpgmeSetTextmode(ctx.handle, binary ? 0 : 1);
        if (fingerprint != null) {
            key = ctx.callOperation(c -> GnuPGKey.lookUp(c, fingerprint));
            ctx.gpgmeAddSigners(ctx.handle, key.handle);
            recipients = new long[] {key.handle};
            // The natives trust every recipient; so does the public API's call, for the same work.
            encryption = EncryptOptions.to(fingerprint).alwaysTrust();
            signing = binary ? SignOptions.normal().by(fingerprint) : SignOptions.clear().by(fingerprint);
            if (!binary) {
                encryption = encryption.armor();
            }
        }
    }

    /** What the last timed operation alone cost, in the counters of BenchMain.cpuCounters. */
    long[] lastCpu;

    /** Times one operation on buffers filled before the clock starts. */
    long alone(String op, byte[] input) throws IOException {
        long in = data.gpgmeDataNewFromMem(input);
        long out = data.gpgmeDataNew();
        long empty = data.gpgmeDataNew();
        try {
            long[] before = BenchMain.cpuCounters();
            long t0 = System.nanoTime();
            operate(op, in, out, empty);
            long t = System.nanoTime() - t0;
            lastCpu = BenchMain.cpuCounters();
            for (int i = 0; i < lastCpu.length; i++) {
                lastCpu[i] -= before[i];
            }
            return t;
        } finally {
            data.gpgmeDataRelease(in);
            data.gpgmeDataRelease(out);
            data.gpgmeDataRelease(empty);
        }
    }

    /** Times one operation from a Java byte[] to a Java byte[] through the public API. */
    long endToEnd(String op, byte[] input) {
        long t0 = System.nanoTime();
        byte[] result = api(op, input);
        long t = System.nanoTime() - t0;
        if (result.length == 0) {
            throw new IllegalStateException(op + " gave no output");
        }
        return t;
    }

    /** One operation through the public API's byte[] form. */
    byte[] api(String op, byte[] input) {
        return switch (op) {
            case "encrypt" -> ctx.encrypt(input, encryption).getData();
            case "decrypt" -> ctx.decrypt(input, DecryptOptions.defaults()).getData();
            case "sign" -> ctx.sign(input, signing).getData();
            case "verify" -> ctx.verify(input, VerifyOptions.any()).getData();
            default -> throw new IllegalArgumentException("unknown operation " + op);
        };
    }

    /** One operation from a byte[] to a byte[], the way a Java caller does it with the natives. */
    byte[] transform(String op, byte[] input) {
        long in = data.gpgmeDataNewFromMem(input);
        long out = data.gpgmeDataNew();
        long empty = data.gpgmeDataNew();
        try {
            operate(op, in, out, empty);
            ByteArrayOutputStream sink = new ByteArrayOutputStream();
            data.gpgmeDataWrite(out, sink);
            return sink.toByteArray();
        } finally {
            data.gpgmeDataRelease(in);
            data.gpgmeDataRelease(out);
            data.gpgmeDataRelease(empty);
        }
    }

    /** Times a buffer holding {@code bytes} written out into a Java stream. */
    long transferOut(byte[] bytes) {
        long buffer = data.gpgmeDataNewFromMem(bytes);
        ByteArrayOutputStream sink = new ByteArrayOutputStream(bytes.length);
        try {
            long t0 = System.nanoTime();
            data.gpgmeDataWrite(buffer, sink);
            long t = System.nanoTime() - t0;
            if (sink.size() != bytes.length) {
                throw new IllegalStateException("transfer out moved " + sink.size() + " bytes");
            }
            return t;
        } finally {
            data.gpgmeDataRelease(buffer);
        }
    }

    /** Times a Java stream over {@code bytes} read into an empty buffer. */
    long transferIn(byte[] bytes) {
        long buffer = data.gpgmeDataNew();
        ByteArrayInputStream source = new ByteArrayInputStream(bytes);
        try {
            long t0 = System.nanoTime();
            data.gpgmeDataRead(buffer, source);
            long t = System.nanoTime() - t0;
            if (source.available() != 0) {
                throw new IllegalStateException("transfer in left " + source.available() + " bytes");
            }
            return t;
        } finally {
            data.gpgmeDataRelease(buffer);
        }
    }

    /** Times one listing of every key as KeyInfo values without signatures through the public API. */
    long keylistApi(int expected) {
        long t0 = System.nanoTime();
        java.util.List<KeyInfo> keys = ctx.listKeys(KeyListing.all());
        long t = System.nanoTime() - t0;
        if (expected > 0 && keys.size() != expected) {
            throw new IllegalStateException("listed " + keys.size() + " keys, expected " + expected);
        }
        return t;
    }

    /** Times one listing of every key with its signatures as KeyInfo values through the public API. */
    long keyInfoApi(int expected) {
        long t0 = System.nanoTime();
        java.util.List<KeyInfo> keys = ctx.listKeys(KeyListing.all().withSignatures());
        long t = System.nanoTime() - t0;
        if (expected > 0 && keys.size() != expected) {
            throw new IllegalStateException("listed " + keys.size() + " keys, expected " + expected);
        }
        return t;
    }

    /** Times one listing of every key through the native, each key released afterwards. */
    long keylist(int expected) {
        long t0 = System.nanoTime();
        GnuPGKey[] keys = ctx.gpgmeKeylist(ctx.handle, "");
        int n = 0;
        for (GnuPGKey k : keys) {
            if (k != null) {
                k.gpgmeKeyUnref(k.handle);
                n++;
            }
        }
        long t = System.nanoTime() - t0;
        if (expected > 0 && n != expected) {
            throw new IllegalStateException("listed " + n + " keys, expected " + expected);
        }
        return t;
    }

    private void operate(String op, long in, long out, long empty) {
        switch (op) {
            case "encrypt" -> ctx.gpgmeOpEncrypt(ctx.handle, recipients, in, out);
            case "decrypt" -> ctx.gpgmeOpDecrypt(ctx.handle, in, out);
            case "sign" -> {
                if (binary) {
                    SignNative.sign(ctx, ctx.handle, new long[0], NORMAL_SIGNATURE, null, null, null, null, in, out);
                } else {
                    ctx.gpgmeOpSign(ctx.handle, in, out);
                }
            }
            case "verify" -> {
                if (binary) {
                    MessageNative.verify(ctx, ctx.handle, in, 0, out, true);
                } else {
                    ctx.gpgmeOpVerify(ctx.handle, in, empty, out);
                }
            }
            default -> throw new IllegalArgumentException("unknown operation " + op);
        }
    }

    /** GPGME's mode of a normal (not clear-text, not detached) signature. */
    private static final int NORMAL_SIGNATURE = 0;

    @Override
    public void close() {
        if (key != null) {
            key.close();
        }
        ctx.close();
    }
}
