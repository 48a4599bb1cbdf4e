package com.quillmar.examples.encryptfile;

import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGKey;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

/**
 * Encrypts a file for the one key of the GnuPG home that matches a recipient (an e-mail
 * address, a name or a fingerprint), as an ASCII-armored message:
 * {@code EncryptFile RECIPIENT INPUT OUTPUT}.
 */
public final class EncryptFile {
    private EncryptFile() {
    }

    public static void main(String[] args) throws IOException {
        if (args.length != 3) {
            System.err.println("usage: EncryptFile RECIPIENT INPUT OUTPUT");
            System.exit(2);
        }
        Path input = Paths.get(args[1]);
        Path output = Paths.get(args[2]);
        Module bridge = GnuPGContext.class.getModule();
        System.out.println("gpgmebridge " + GnuPGContext.getLibraryVersion() + " from "
                + (bridge.isNamed() ? "module " + bridge.getName() : "the class path"));
        try (GnuPGContext ctx = new GnuPGContext()) {
            GnuPGKey[] keys = ctx.listKeys(args[0]);
            if (keys.length != 1) {
                System.err.println(keys.length + " keys match \"" + args[0] + "\": name exactly one recipient");
                System.exit(1);
            }
            GnuPGKey recipient = keys[0];
            try (InputStream in = Files.newInputStream(input); OutputStream out = Files.newOutputStream(output)) {
                ctx.encrypt(in, out, recipient);
            }
            System.out.println("encrypted " + input + " (" + Files.size(input) + " bytes) for "
                    + recipient.getUserId() + ", " + recipient.getFingerprint() + ", into " + output);
            recipient.close();
        }
    }
}
