#!/usr/bin/env bash
# Runs the demonstration from the jar for users, with no library path, and checks its report:
#   check_demo.sh JAVA JAR DEMO_JAR FIXTURES_DIR [JVM_OPTION...]
# Then runs --my-keys on a keyring of demo keys and checks that it lists them and changes
# nothing. Both runs fail on a JNI warning and on the JVM's warning about a restricted method
# (JDK 22 and later, unless the options enable native access).
set -euo pipefail
java=$1 jar=$2 demo=$3 fixtures=$4
shift 4
options=("$@")
jvm_warnings='WARNING in native method|FATAL ERROR in native method|^WARNING: .*restricted method'
work=$(mktemp -d /tmp/gbdemo-check.XXXXXX)
trap 'gpgconf --homedir "$work/home" --kill all >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

set +e
LC_ALL=C.UTF-8 "$java" -Xcheck:jni "${options[@]}" -cp "$jar:$demo" com.quillmar.gnupg.demo.Demo >"$work/report" 2>&1
rc=$?
set -e
cat "$work/report"
[ "$rc" = 0 ] || fail "the demonstration exited with $rc"
grep -Eq "$jvm_warnings" "$work/report" && fail "the JVM warned: $(grep -E "$jvm_warnings" "$work/report" | head -n 1)"

# Each line the report must hold, as an extended regular expression.
expected=(
  '^gpgmebridge demonstration: GnuPG 2\.[0-9.]+ \(/usr/bin/gpg\) through GPGME$'
  '^   fingerprint [0-9A-F]{40}, primary key yes, subkey yes$'
  '^   1 key\(s\) match "demo@example.org"$'
  '^   Demo User <demo@example.org>, key ID [0-9A-F]{16}, same fingerprint as generated: yes$'
  '^     by [0-9A-F]{16} Demo User <demo@example.org> \(self-signature\), exportable yes, revoked no$'
  '^   decrypted: "Meet me at the old mill at nine.", equal to the original: yes, passphrase asked 1 time\(s\)$'
  '^   the 256 byte values 0\.\.255 through encrypt and decrypt: byte-exact yes$'
  '^     128 MiB read, +[0-9]+ KiB of compressed message written, [0-9.]+ s$'
  '^   128 MiB generated on the fly, encrypted into a pipe and decrypted from it at once in [0-9.]+ s: 128 MiB back, byte-exact yes$'
  '^   an RSA 2048 key in [0-9.]+ s; gpg reported its prime search [1-9][0-9]* times: [.+]+'
  '^   verified, signed text: "I owe Bob ten euros."$'
  '^   tampered \("ten" -> "ninety"\): refused with "Bad signature: signature by [0-9A-F]{16} \(Demo User <demo@example.org>\): Bad signature" \(code 8, source 7\)$'
  '^   signed by Demo User <demo@example.org> with key [0-9A-F]{40} \(EdDSA, SHA[0-9]+\), good: yes$'
  '^   a second key of this keyring signed a text: good signature: yes, by Mallory <mallory@example.org>$'
  '^   demanding Demo User.s key: refused with "Bad signature: not signed by [0-9A-F]{40} while the key was valid; found .*Mallory <mallory@example.org>.*" \(code 8, source 7\)$'
  '^   why: not signed by [0-9A-F]{40} while the key was valid; found .*Mallory <mallory@example.org>.*$'
  '^   detached signature of a 32-byte file: [0-9]+ bytes, starting "-----BEGIN PGP SIGNATURE-----"$'
  '^   verified beside the file: signed by Demo User <demo@example.org>$'
  '^   the file with one letter changed: refused with "Bad signature: signature by [0-9A-F]{16} \(Demo User <demo@example.org>\): Bad signature" \(code 8, source 7\)$'
  '^   made: DETACHED signature by [0-9A-F]{40} \([A-Za-z]+, SHA[0-9]+, class 0x00\)$'
  '^   read back: notation release@example.org = "1\.0", policy URL https://example\.org/signing-policy$'
  '^   imported into a second throwaway home: 1 key\(s\), same fingerprint: yes$'
  '^   there, encrypted a reply to it; decrypted here: "Got it."$'
  '^   the friend made "Friend <friend@example.org>" in the second home; imported here, its validity: UNKNOWN$'
  '^   encrypting to valid recipients only: refused with "Unusable public key: recipient [0-9A-F]{40} \(Friend <friend@example.org>\): .*"$'
  '^   certified its user ID with our key; its validity now: FULL$'
  '^   encrypting to valid recipients only: ok$'
  '^   the second home made "Carol <carol@example.org>" and put it on a keyserver at hkp://127\.0\.0\.1:[0-9]+$'
  '^   received here by fingerprint: 1 key\(s\) imported, Carol <carol@example.org>, same fingerprint: yes, origin KEYSERVER, keyserver look-ups [1-9][0-9]*$'
  '^   encrypted for a passphrase only, no key; decrypted in the second home with it: "The key is under the mat."$'
  '^   with a wrong old passphrase: refused with "Bad passphrase: .*Bad passphrase.*" \(code 11, source 4\)$'
  '^   changed with the right one$'
  '^   signing with the old passphrase: refused with "Bad passphrase" \(code 11, source 4\)$'
  '^   signing with the new passphrase: ok$'
  '^   deleted with its secret part; keys matching "demo@example.org" now: 0$'
  '^done: both throwaway homes removed, their agents stopped$'
)
for line in "${expected[@]}"; do
  grep -Eq "$line" "$work/report" || fail "the report lacks a line matching: $line"
done
grep -q 'correct horse\|a new passphrase\|open sesame' "$work/report" && fail "a passphrase appears in the output"
for home in $(sed -n 's/^throwaway home: \([^ ]*\) .*/\1/p' "$work/report"); do
  [ ! -e "$home" ] || fail "the throwaway home $home is still there"
done

# --my-keys lists the user's own keyring and leaves it as it was.
mkdir -m 700 "$work/home"
gpg --homedir "$work/home" --batch --quiet --import "$fixtures/gpgme/pubdemo.asc" 2>/dev/null
before=$(cd "$work/home" && find . -type f -newermt '1970-01-01' -exec sha256sum {} + | sort)
set +e
GNUPGHOME=$work/home LC_ALL=C.UTF-8 "$java" -Xcheck:jni "${options[@]}" -cp "$jar:$demo" \
  com.quillmar.gnupg.demo.Demo --my-keys >"$work/mine" 2>&1
rc=$?
set -e
[ "$rc" = 0 ] || { fail "--my-keys exited with $rc"; cat "$work/mine" >&2; }
grep -Eq "$jvm_warnings" "$work/mine" && fail "the JVM warned under --my-keys: $(grep -E "$jvm_warnings" "$work/mine" | head -n 1)"
grep -q '^26 public key(s) in your GnuPG home (read only):$' "$work/mine" || { fail "--my-keys did not list the 26 keys"; cat "$work/mine" >&2; }
grep -q '^  A0FF4590BB6122EDEF6E3C542D727CC768697734  Alfa Test (demo key) <alfa@example.net>  (' "$work/mine" \
  || fail "--my-keys lacks Alpha's key"
after=$(cd "$work/home" && find . -type f -newermt '1970-01-01' -not -name 'S.*' -exec sha256sum {} + | sort)
before=$(grep -v '/S\.' <<<"$before" || true)
[ "$before" = "$after" ] || fail "--my-keys changed the keyring"

[ "$failures" = 0 ] || { echo "$failures demonstration check(s) failed" >&2; exit 1; }
echo "the demonstration's report is complete and correct; --my-keys listed 26 keys and changed nothing"
