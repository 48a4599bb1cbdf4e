#!/usr/bin/env bash
# Builds the example programs of examples/ against the jar for users and runs each, in every
# JVM given, on throwaway GnuPG homes: the good case and the cases the program must refuse,
# saying why. Prints each program's line count. Every JVM runs with -Xcheck:jni; a JNI warning
# fails the case. Then checks the Java of README.md (check_readme.sh) in the first JVM. With
# GPGMEBRIDGE_RESULTS_DIR set, writes a JUnit report of the cases there.
#   run_examples.sh JAR JAVA [JAVA...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
jar=$1
shift
javas=("$@")
fixtures=$here/fixtures
source "$here/homes.sh"
new_dir work
# One program per folder; examples/encrypt-file, a Maven project, is built by the Maven check.
examples=("$root"/examples/*/*.java)

# The JDK of the first JVM compiles, for the library's oldest Java, and fails on any warning.
javac=$(dirname "$(readlink -f "${javas[0]}")")/javac
mkdir "$work/classes"
"$javac" --release 11 -Xlint:all -Werror -cp "$jar" -d "$work/classes" "${examples[@]}"
for example in "${examples[@]}"; do
  echo "$(wc -l <"$example") lines: ${example#"$root/"}"
done

failures=0 cases=() case_name='' case_failed=0 out=
fail() { echo "FAIL: $case_name: $*" >&2; case_failed=1; }
begin() { case_name="$jvm $1" case_failed=0 out=$work/case${#cases[@]}.out; }
end() {
  cases+=("$case_name:$case_failed")
  if [ "$case_failed" = 0 ]; then echo "ok: $case_name"; else failures=$((failures + 1)); fi
  sed 's/^/    /' "$out"
}
# run STATUS HOME CLASS ARG...: runs an example in $java with GNUPGHOME=HOME, its output in $out;
# checks its exit status and that the JVM did not warn.
run() {
  local expected=$1 home=$2 status=0
  shift 2
  GNUPGHOME=$home TEAM_PASSPHRASE=$fixture_passphrase LC_ALL=C.UTF-8 "$java" -Xcheck:jni \
    -Djava.io.tmpdir="$work" -cp "$jar:$work/classes" "$@" >"$out" 2>&1 || status=$?
  [ "$status" = "$expected" ] || fail "exited with $status, not $expected"
  ! grep -Eq 'WARNING in native method|FATAL ERROR in native method' "$out" || fail "the JVM warned"
}
# expect ERE...: each pattern matches a line of the output; reject ERE: none does.
expect() { local re; for re in "$@"; do grep -Eq -- "$re" "$out" || fail "no line matches: $re"; done; }
reject() { ! grep -Eq -- "$1" "$out" || fail "a line matches: $1"; }

verify_release() {
  local file=$fixtures/release-1.0.txt good=$fixtures/release-1.0.txt.asc trusting revoked expired
  local key='178CD416812D3BC0613D75CDDBF5A2E8723CFB85'
  new_home trusting
  in_home "$trusting" --import "$fixtures/release-key.asc" "$fixtures/mallory-key.asc" 2>/dev/null
  new_home revoked
  in_home "$revoked" --import "$fixtures/release-key.asc" "$fixtures/release-revocation.asc" 2>/dev/null
  new_home expired
  in_home "$expired" --import "$fixtures/release-expiry.asc" 2>/dev/null
  cp "$file" "$work/tampered.txt"
  sed -i 's/1.0/1.1/' "$work/tampered.txt"

  begin "VerifyRelease: the release key's signature"
  run 0 "$trusting" VerifyRelease "$file" "$good"
  expect '^.*release-1\.0\.txt: good signature by Example Releases <release@example\.org>, made 2020-03-01T00:00:00Z$'
  end
  begin "VerifyRelease: a good signature by another key of the keyring"
  run 1 "$trusting" VerifyRelease "$file" "$fixtures/release-1.0.txt.mallory.asc"
  expect 'REFUSED: Bad signature: not signed by '"$key"' while the key was valid; found good signature by [0-9A-F]{40} \(Mallory <mallory@example\.org>\)$'
  end
  begin "VerifyRelease: a changed release file"
  run 1 "$trusting" VerifyRelease "$work/tampered.txt" "$good"
  expect 'tampered\.txt: REFUSED: .*Bad signature'
  end
  begin "VerifyRelease: the release key revoked"
  run 1 "$revoked" VerifyRelease "$file" "$good"
  expect 'REFUSED: .*'"$key"'.*revoked'
  end
  begin "VerifyRelease: the release key expired since it signed"
  run 1 "$expired" VerifyRelease "$file" "$good"
  expect 'REFUSED: .*'"$key"'.*expired'
  end
  begin "VerifyRelease: a signature made after the release key expired"
  run 1 "$expired" VerifyRelease "$file" "$fixtures/release-1.0.txt.late.asc"
  expect 'REFUSED: .*'"$key"'.*expired'
  end
}

# The long key IDs that an encrypted file names as its recipients, sorted.
recipients_of() {
  in_home "$1" --status-fd 1 --list-only --decrypt "$2" 2>/dev/null | awk '$2 == "ENC_TO" { print $3 }' | sort
}
# The long key ID of a key's encryption subkey.
encryption_key_id() {
  in_home "$1" --with-colons --list-keys "$2" | awk -F: '$1 == "sub" && $12 ~ /e/ { print $5; exit }'
}

encrypt_folder() {
  local maker team folder to alice bob uid
  new_home maker
  for uid in "Bob <bob@example.org>" "Big Bob <bigbob@example.org>" "Steve <steve@example.org>" \
      "Carol <carol@example.org>"; do
    make_key "$maker" "$uid" >/dev/null
  done
  new_home team
  alice=$(make_key "$team" "Alice <alice@example.org>")
  in_home "$maker" --export --armor | in_home "$team" --import 2>/dev/null
  # Alice has checked Bob's, Big Bob's and Steve's keys, not Carol's.
  for uid in bob bigbob steve; do
    in_home "$team" --quick-lsign-key "$(fingerprint "$team" $uid@example.org)" >/dev/null 2>&1
  done
  bob=$(fingerprint "$team" bob@example.org)
  new_dir folder
  mkdir "$folder/plans"
  printf 'the plan\n' >"$folder/notes.txt"
  head -c 1000000 /dev/urandom >"$folder/plans/budget.bin"
  : >"$folder/plans/empty"

  new_dir to
  begin "EncryptFolder: a team of two, by exact address"
  run 0 "$team" EncryptFolder "$folder" "$to/encrypted" "$to/decrypted" alice@example.org bob@example.org
  expect "^recipient $alice Alice <alice@example.org>\$" "^recipient $bob Bob <bob@example.org>\$" \
    '^encrypted plans/budget.bin: 25%$' '^encrypted plans/budget.bin: 100%$' '^decrypted plans/budget.bin: 75%$' \
    '^3 file\(s\) encrypted for 2 recipients, decrypted again$'
  reject 'bigbob'
  diff -r "$folder" "$to/decrypted" >&2 || fail "the decrypted folder differs from the original"
  local expected
  expected=$(printf '%s\n' "$(encryption_key_id "$team" "$alice")" "$(encryption_key_id "$team" "$bob")" | sort)
  for message in notes.txt.gpg plans/budget.bin.gpg plans/empty.gpg; do
    [ "$(recipients_of "$team" "$to/encrypted/$message")" = "$expected" ] \
      || fail "$message is not encrypted for Alice and Bob alone"
  done
  end
  begin "EncryptFolder: an address that is only part of a key's address"
  run 1 "$team" EncryptFolder "$folder" "$to/encrypted2" "$to/decrypted2" alice@example.org eve@example.org
  expect 'REFUSED: .*eve@example\.org'
  reject steve
  [ ! -e "$to/encrypted2" ] || fail "it wrote $to/encrypted2"
  end
  begin "EncryptFolder: a team member whose key is not valid"
  run 1 "$team" EncryptFolder "$folder" "$to/encrypted3" "$to/decrypted3" alice@example.org carol@example.org
  expect "REFUSED: Unusable public key: recipient $(fingerprint "$team" carol@example.org) \\(Carol <carol@example.org>\\): Public key not trusted\$"
  [ -z "$(find "$to/encrypted3" -type f 2>/dev/null)" ] || fail "it wrote a message"
  end
}

keyring_report() {
  local maker report owner frank old gone
  new_home maker
  frank=$(make_key "$maker" "Frank <frank@example.org>")
  in_home "$maker" --quick-set-expire "$frank" 2040-01-01 2>/dev/null
  new_home report
  owner=$(make_key "$report" "Owner <owner@example.org>")
  in_home "$report" --faked-system-time 20200101T000000 --quick-gen-key "Old <old@example.org>" ed25519 \
    sign,cert 2021-01-01 2>/dev/null
  old=$(fingerprint "$report" old@example.org)
  gone=$(make_key "$report" "Gone <gone@example.org>")
  sed 's/^:-----BEGIN/-----BEGIN/' "$report/openpgp-revocs.d/$gone.rev" | in_home "$report" --import 2>/dev/null
  { in_home "$maker" --export --armor; in_home "$report" --export --armor "$owner"; } >"$work/keys.asc"

  begin "KeyringReport: an import of a new and a known key, and the keyring"
  run 0 "$report" KeyringReport "$work/keys.asc"
  expect 'keys\.asc: 2 key\(s\), 1 imported, 1 unchanged$' "^  $frank new\$" "^  $owner unchanged\$" \
    "^$owner  ULTIMATE, can sign certify encrypt, no expiry\$" '^  Owner <owner@example.org>  \[ULTIMATE\]$' \
    "^$frank  UNKNOWN, can sign certify encrypt, expires 2040-01-0[12]T" '^  Frank <frank@example.org>  \[UNKNOWN\]$' \
    "^$old  [A-Z]+, usable for nothing, expired, expires 2021-01-0[12]T" \
    "^$gone  [A-Z]+, usable for nothing, revoked, no expiry\$"
  end
  begin "KeyringReport: a file that holds no key"
  run 1 "$report" KeyringReport "$fixtures/release-1.0.txt"
  expect 'release-1\.0\.txt: REFUSED: Unusable public key: the data holds no OpenPGP key$'
  reject '^[0-9A-F]{40} '
  end
}

for java in "${javas[@]}"; do
  jvm=$(basename "$(dirname "$(dirname "$(readlink -f "$java")")")")
  verify_release
  encrypt_folder
  keyring_report
done

java=${javas[0]}
jvm=README.md
begin "its Java compiles, its examples are the example files, its usage example runs"
"$here/check_readme.sh" "$jar" "$java" >"$out" 2>&1 || fail "the README check failed"
end

if [ -n "${GPGMEBRIDGE_RESULTS_DIR:-}" ]; then
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo "<testsuite name=\"examples\" tests=\"${#cases[@]}\" failures=\"$failures\">"
    for entry in "${cases[@]}"; do
      name=${entry%:*}
      name=${name//&/&amp;} name=${name//</&lt;} name=${name//>/&gt;} name=${name//\"/&quot;}
      if [ "${entry##*:}" = 0 ]; then echo "  <testcase classname=\"examples\" name=\"$name\"/>"
      else echo "  <testcase classname=\"examples\" name=\"$name\"><failure/></testcase>"; fi
    done
    echo '</testsuite>'
  } >"$GPGMEBRIDGE_RESULTS_DIR/${GPGMEBRIDGE_EXAMPLES_REPORT:-examples}.xml"
fi
[ "$failures" = 0 ] || { echo "$failures of ${#cases[@]} example case(s) failed" >&2; exit 1; }
echo "all ${#cases[@]} example cases passed"
