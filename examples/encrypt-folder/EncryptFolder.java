import com.quillmar.gnupg.*;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.Stream;

/**
 * Encrypts every file of a folder for a team given by e-mail addresses, then decrypts the messages
 * again, reporting progress: EncryptFolder FOLDER ENCRYPTED DECRYPTED EMAIL...
 */
public final class EncryptFolder {
    public static void main(String[] args) throws IOException {
        if (args.length < 4) {
            System.err.println("usage: EncryptFolder FOLDER ENCRYPTED DECRYPTED EMAIL...");
            System.exit(2);
        }
        Path folder = Path.of(args[0]), encrypted = Path.of(args[1]), decrypted = Path.of(args[2]);
        List<Path> files;
        try (Stream<Path> walk = Files.walk(folder)) {
            files = walk.filter(Files::isRegularFile).map(folder::relativize).collect(Collectors.toList());
        }
        try (GnuPGContext ctx = new GnuPGContext(ContextOptions.defaultHome()
                .passphraseProvider((hint, info) -> System.getenv("TEAM_PASSPHRASE")))) {
            // The keys of exactly these addresses, never one whose address merely contains one of them.
            KeyInfo[] team = Arrays.stream(args, 3, args.length).map(ctx::getKey).toArray(KeyInfo[]::new);
            for (KeyInfo key : team) {
                System.out.println("recipient " + key.getFingerprint() + " " + key.getPrimaryUserId().getText());
            }
            EncryptOptions forTeam = EncryptOptions.to(team); // refuses a key that the keyring does not hold valid
            for (Path file : files) {
                Path plain = folder.resolve(file), message = encrypted.resolve(file + ".gpg");
                Files.createDirectories(message.getParent());
                ctx.encrypt(plain, message, forTeam.progress(progress("encrypted " + file, plain)));
            }
            for (Path file : files) {
                Path message = encrypted.resolve(file + ".gpg"), plain = decrypted.resolve(file);
                Files.createDirectories(plain.getParent());
                ctx.decrypt(message, plain, DecryptOptions.defaults().progress(progress("decrypted " + file, message)));
            }
            System.out.println(files.size() + " file(s) encrypted for " + team.length + " recipients, decrypted again");
        } catch (GnuPGException | IllegalArgumentException e) {
            System.out.println("REFUSED: " + e.getMessage());
            System.exit(1);
        }
    }

    /** Reports each further quarter of its input that an operation has read. */
    static ProgressListener progress(String what, Path input) throws IOException {
        long size = Math.max(1, Files.size(input));
        long[] quarters = {0};
        return (read, written) -> {
            for (; quarters[0] < read * 4 / size; quarters[0]++) {
                System.out.println(what + ": " + (quarters[0] + 1) * 25 + "%");
            }
        };
    }
}
