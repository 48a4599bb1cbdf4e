package com.quillmar.gnupg.keyinfo;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/** gpg's --with-colons key listing, parsed into keys, subkeys, user IDs and their signatures. */
final class ColonListing {
    static final class Sub {
        String[] line;
        String fingerprint;
        String keygrip;
    }

    static final class Uid {
        String[] line;
        final List<String[]> signatures = new ArrayList<>();
    }

    static final class Key {
        final List<Sub> subkeys = new ArrayList<>();
        final List<Uid> uids = new ArrayList<>();

        String fingerprint() {
            return subkeys.get(0).fingerprint;
        }
    }

    /** The keys by primary fingerprint, in gpg's order. */
    static Map<String, Key> parse(String output) {
        Map<String, Key> keys = new LinkedHashMap<>();
        Key key = null;
        Sub sub = null;
        Uid uid = null;
        for (String text : output.split("\n")) {
            String[] f = text.split(":", -1);
            if (f[0].equals("pub") || f[0].equals("sec")) {
                key = new Key();  // its primary key is its first subkey
            }
            switch (f[0]) {
                case "pub":
                case "sec":
                case "sub":
                case "ssb":
                    sub = new Sub();
                    sub.line = f;
                    key.subkeys.add(sub);
                    uid = null;
                    break;
                case "fpr":
                    if (sub != null && sub.fingerprint == null) {
                        sub.fingerprint = f[9];
                        if (key.subkeys.size() == 1) {
                            keys.put(sub.fingerprint, key);
                        }
                    }
                    break;
                case "grp":
                    if (sub != null && sub.keygrip == null) {
                        sub.keygrip = f[9];
                    }
                    break;
                case "uid":
                    uid = new Uid();
                    uid.line = f;
                    key.uids.add(uid);
                    sub = null;
                    break;
                case "sig":
                case "rev":
                    if (uid != null) {
                        uid.signatures.add(f);
                    }
                    break;
                default:
                    break;
            }
        }
        return keys;
    }

    private ColonListing() {
    }
}
