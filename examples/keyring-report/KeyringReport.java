import com.quillmar.gnupg.*;
import java.io.IOException;
import java.nio.file.Path;

/** Imports a key file into the keyring, then reports every key of the keyring: KeyringReport KEYFILE */
public final class KeyringReport {
    public static void main(String[] args) throws IOException {
        if (args.length != 1) {
            System.err.println("usage: KeyringReport KEYFILE");
            System.exit(2);
        }
        try (GnuPGContext ctx = new GnuPGContext()) {
            ImportResult imported = ctx.importKeys(Path.of(args[0]));
            System.out.println(args[0] + ": " + imported.getConsidered() + " key(s), " + imported.getImported()
                    + " imported, " + imported.getUnchanged() + " unchanged");
            for (ImportStatus status : imported.getStatuses()) {
                String what = status.isNew() ? "new" : status.isUnchanged() ? "unchanged" : "updated";
                System.out.println("  " + status.getFingerprint() + " " + what);
            }
            for (KeyInfo key : ctx.listKeys(KeyListing.all())) {
                Subkey primary = key.getPrimaryKey();
                System.out.println(key.getFingerprint() + "  " + key.getValidity() + ", " + capabilities(key)
                        + (key.isRevoked() ? ", revoked" : "") + (key.isExpired() ? ", expired" : "")
                        + (primary.getExpires() == null ? ", no expiry" : ", expires " + primary.getExpires()));
                for (UserId uid : key.getUserIds()) {
                    System.out.println("  " + uid.getText() + "  [" + uid.getValidity() + "]");
                }
            }
        } catch (GnuPGException e) {
            System.out.println(args[0] + ": REFUSED: " + e.getMessage());
            System.exit(1);
        }
    }

    /** What the key can do now: none of it once it is revoked or expired. */
    static String capabilities(KeyInfo key) {
        String can = (key.canSign() ? " sign" : "") + (key.canCertify() ? " certify" : "")
                + (key.canEncrypt() ? " encrypt" : "") + (key.canAuthenticate() ? " authenticate" : "");
        return can.isEmpty() ? "usable for nothing" : "can" + can;
    }
}
