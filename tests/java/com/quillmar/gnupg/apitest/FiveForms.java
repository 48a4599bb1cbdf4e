package com.quillmar.gnupg.apitest;

import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGData;
import com.quillmar.gnupg.GnuPGException;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * One call of the public API in its five forms (String, byte[], streams, Path, GnuPGData), run
 * over the same inputs, so that a test can demand the same outcome from every form. An operation
 * takes one or two inputs (a detached verification takes the signature and the data) and may
 * write one output; each form returns what it wrote (empty for none).
 */
final class FiveForms {
    private FiveForms() {
    }

    @FunctionalInterface
    interface TextForm {
        String run(GnuPGContext ctx, String[] in) throws IOException;
    }

    @FunctionalInterface
    interface BytesForm {
        byte[] run(GnuPGContext ctx, byte[][] in) throws IOException;
    }

    @FunctionalInterface
    interface StreamForm {
        void run(GnuPGContext ctx, InputStream[] in, OutputStream out) throws IOException;
    }

    @FunctionalInterface
    interface FileForm {
        void run(GnuPGContext ctx, Path[] in, Path out) throws IOException;
    }

    @FunctionalInterface
    interface DataForm {
        void run(GnuPGContext ctx, GnuPGData[] in, GnuPGData out) throws IOException;
    }

    /** One operation in its five forms. */
    record Operation(String name, TextForm text, BytesForm bytes, StreamForm streams, FileForm files,
            DataForm data) {
        @Override
        public String toString() {
            return name;
        }
    }

    /** What one form gave: its output, or the exception it raised. */
    record Outcome(byte[] output, RuntimeException failure) {
        boolean ok() {
            return failure == null;
        }

        GnuPGException gnupgFailure() {
            return failure instanceof GnuPGException ? (GnuPGException) failure : null;
        }

        /** "ok", or the exception's class, code and message. */
        @Override
        public String toString() {
            if (ok()) {
                return "ok";
            }
            GnuPGException e = gnupgFailure();
            return failure.getClass().getSimpleName() + (e == null ? "" : " code " + e.getCode()) + ": "
                    + failure.getMessage();
        }
    }

    /** Makes the context each form runs on: a fresh one per form, closed afterwards. */
    @FunctionalInterface
    interface Contexts {
        GnuPGContext open();
    }

    /** The outcome of every form, by the form's name, each on a context of its own. */
    static Map<String, Outcome> run(Contexts contexts, Path scratch, Operation op, byte[]... inputs)
            throws IOException {
        Map<String, Outcome> outcomes = new LinkedHashMap<>();
        String[] texts = new String[inputs.length];
        for (int i = 0; i < texts.length; i++) {
            texts[i] = new String(inputs[i], StandardCharsets.UTF_8);
        }
        outcomes.put("String", outcome(contexts, ctx -> op.text().run(ctx, texts).getBytes(StandardCharsets.UTF_8)));
        outcomes.put("byte[]", outcome(contexts, ctx -> op.bytes().run(ctx, inputs.clone())));
        outcomes.put("streams", outcome(contexts, ctx -> {
            InputStream[] in = new InputStream[inputs.length];
            for (int i = 0; i < in.length; i++) {
                in[i] = new ByteArrayInputStream(inputs[i]);
            }
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            op.streams().run(ctx, in, out);
            return out.toByteArray();
        }));
        outcomes.put("Path", outcome(contexts, ctx -> {
            Path[] in = new Path[inputs.length];
            for (int i = 0; i < in.length; i++) {
                in[i] = Files.write(scratch.resolve("in" + i), inputs[i]);
            }
            Path out = scratch.resolve("out");
            Files.deleteIfExists(out);
            op.files().run(ctx, in, out);
            return Files.exists(out) ? Files.readAllBytes(out) : new byte[0];
        }));
        outcomes.put("GnuPGData", outcome(contexts, ctx -> {
            List<GnuPGData> in = new ArrayList<>();
            try (GnuPGData out = GnuPGData.create()) {
                for (byte[] input : inputs) {
                    in.add(GnuPGData.of(input));
                }
                op.data().run(ctx, in.toArray(new GnuPGData[0]), out);
                return out.toByteArray();
            } finally {
                for (GnuPGData d : in) {
                    d.close();
                }
            }
        }));
        return outcomes;
    }

    @FunctionalInterface
    private interface Call {
        byte[] run(GnuPGContext ctx) throws IOException;
    }

    private static Outcome outcome(Contexts contexts, Call call) throws IOException {
        try (GnuPGContext ctx = contexts.open()) {
            return new Outcome(call.run(ctx), null);
        } catch (RuntimeException e) {
            return new Outcome(null, e);
        }
    }

    /** Whether the bytes begin as an ASCII-armored block does. */
    static boolean isArmored(byte[] output) {
        return new String(output, StandardCharsets.US_ASCII).startsWith("-----BEGIN PGP ");
    }
}
