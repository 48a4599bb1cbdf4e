import com.quillmar.gnupg.*;
import java.io.IOException;
import java.nio.file.Path;

/** Checks a release file against its detached signature and the pinned release key: VerifyRelease FILE SIGNATURE */
public final class VerifyRelease {
    /** The release key's fingerprint as the project publishes it: pinned here, never taken from a signature. */
    static final String RELEASE_KEY = "178CD416812D3BC0613D75CDDBF5A2E8723CFB85";

    public static void main(String[] args) throws IOException {
        if (args.length != 2) {
            System.err.println("usage: VerifyRelease FILE SIGNATURE");
            System.exit(2);
        }
        try (GnuPGContext ctx = new GnuPGContext()) {
            // Refuses a bad signature, one by another key, and one by the release key revoked or expired.
            Verification verification = ctx.verifyDetached(Path.of(args[1]), Path.of(args[0]),
                    VerifyOptions.signedBy(RELEASE_KEY));
            DataSignature by = verification.requireSignedBy(RELEASE_KEY); // the signature accepted
            System.out.println(args[0] + ": good signature by " + by.getUserId() + ", made " + by.getCreated());
        } catch (GnuPGException e) {
            System.out.println(args[0] + ": REFUSED: " + e.getMessage());
            System.exit(1);
        }
    }
}
