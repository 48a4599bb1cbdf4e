package com.quillmar.examples.encryptfile;

import com.quillmar.gnupg.EncryptOptions;
import com.quillmar.gnupg.EngineInfo;
import com.quillmar.gnupg.GnuPGContext;
import com.quillmar.gnupg.GnuPGException;
import com.quillmar.gnupg.KeyInfo;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

/**
 * Encrypts a file for the key of a recipient named by its full fingerprint or exact e-mail
 * address, which the keyring must hold valid, as an ASCII-armored message:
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
        System.out.println("gpgmebridge " + EngineInfo.libraryVersion() + " from "
                + (bridge.isNamed() ? "module " + bridge.getName() : "the class path"));
        try (GnuPGContext ctx = new GnuPGContext()) {
            KeyInfo recipient = ctx.getKey(args[0]);
            ctx.encrypt(input, output, EncryptOptions.to(recipient).armor());
            System.out.println("encrypted " + input + " (" + Files.size(input) + " bytes) for "
                    + recipient.getPrimaryUserId().getText() + ", " + recipient.getFingerprint() + ", into " + output);
        } catch (GnuPGException | IllegalArgumentException e) {
            System.err.println("refused: " + e.getMessage());
            System.exit(1);
        }
    }
}
