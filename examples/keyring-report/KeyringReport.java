import com.quillmar.gnupg.*;
import java.nio.file.Path;

/** Imports a key file into the keyring, then reports every key of the keyring: KeyringReport KEYFILE */
public final class KeyringReport {
    public static void main(String[] args) {
        if (args.length != 1) {
            System.err.println("usage: KeyringReport KEYFILE");
            System.exit(2);
        }
        try (GnuPGContext ctx = new GnuPGContext()) {
            ImportResult imported = ctx.importKeys(Path.of(args[0]));
            System.out.println(args[0] + ": " + imported.getConsidered() + " key(s), " + imported.getImported()
                    + " imported, " + imported.getUnchanged() + " unchanged");
            for (ImportStatus status : imported.getStatuses()) {
                System.out.println("  " + status.getFingerprint() + (status.isNew() ? " new" : status.isUnchanged() ? " unchanged" : " updated"));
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

    /** The key's capabilities as gpg shows them: S(ign), C(ertify), E(ncrypt), A(uthenticate). */
    static String capabilities(KeyInfo key) {
        return (key.canSign() ? "S" : "") + (key.canCertify() ? "C" : "") + (key.canEncrypt() ? "E" : "")
                + (key.canAuthenticate() ? "A" : "");
    }
}
