#!/usr/bin/env bash
# The Maven artifact set from the README's install command, and a project that takes it by its
# coordinates: installs the set into a fresh repository, checks its layout, checksums, pom and
# module descriptor, builds examples/encrypt-file there with Debian's Maven offline and runs it
# on the class path (through Maven) and on the module path in every JVM given:
#   check_consumer.sh JAVA [JAVA_OF_THE_OTHER_WIDTH]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
javas=("$@")
work=$(mktemp -d /tmp/gbmvn.XXXXXX)
home=$work/home
trap 'gpgconf --homedir "$home" --kill all >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

version=$(head -n 1 "$root/VERSION")
repo=$work/repo
bash "$root/scripts/install-maven.sh" "$repo"
dir=$repo/com/quillmar/gpgmebridge/$version
base=$dir/gpgmebridge-$version

for suffix in .pom .jar -debug.jar -sources.jar -javadoc.jar; do
  file=$base$suffix
  [ -f "$file" ] || { fail "the repository lacks $file"; continue; }
  [ "$(md5sum <"$file" | cut -d' ' -f1)" = "$(cat "$file.md5")" ] || fail "$file.md5 does not match"
  [ "$(sha1sum <"$file" | cut -d' ' -f1)" = "$(cat "$file.sha1")" ] || fail "$file.sha1 does not match"
done
grep -q "<version>$version</version>" "$dir/../maven-metadata-local.xml" || fail "the metadata lacks $version"
grep -q '<maven.compiler.release>11</maven.compiler.release>' "$base.pom" || fail "the pom names no Java release"
grep -q '<name>Apache-2.0</name>' "$base.pom" || fail "the pom does not name the license Apache-2.0"
grep -q '<dependencies/>' "$base.pom" || fail "the pom does not state that there are no dependencies"
"$root/tests/jar/check_natives_stripped.sh" "$base.jar" "$base-debug.jar" >/dev/null \
  || fail "the jar's natives are not stripped with their debug information in $base-debug.jar"
unzip -Z1 "$base-sources.jar" | grep -x 'com/quillmar/gnupg/GnuPGContext.java' >/dev/null || fail "the sources jar lacks GnuPGContext.java"
unzip -Z1 "$base-javadoc.jar" | grep -x 'com.quillmar.gnupg/com/quillmar/gnupg/GnuPGContext.html' >/dev/null || fail "the Javadoc jar lacks GnuPGContext.html"
unzip -p "$base.jar" META-INF/MANIFEST.MF | tr -d '\r' | grep -x "Implementation-Version: $version" >/dev/null \
  || fail "the jar's manifest does not name version $version"
for attribute in 'Bundle-License: Apache-2.0' 'SPDX-License-Identifier: Apache-2.0'; do
  unzip -p "$base.jar" META-INF/MANIFEST.MF | tr -d '\r' | grep -x "$attribute" >/dev/null \
    || fail "the jar's manifest lacks \"$attribute\""
done
unzip -p "$base.jar" META-INF/LICENSE | cmp -s - "$root/LICENSE" || fail "the jar does not carry LICENSE"
# The module exports its public package and nothing else.
module=$(jar --describe-module --file "$base.jar" | sed 1d | grep -v '^$' | grep -v '^contains ')
expected=$'exports com.quillmar.gnupg\nrequires java.base mandated'
[ "$module" = "$expected" ] || fail "the module descriptor is not as expected: $module"
jar --describe-module --file "$base.jar" | sed -n 1p | grep "^com.quillmar.gnupg@$version " >/dev/null \
  || fail "the module is not com.quillmar.gnupg@$version"

fingerprint=ADAB7FCC1F4DE2616ECFA402AF82244F9CD9FD55
# A keyring with the recipient's key, its own (ultimately trusted, so valid), and its secret part
# to check the messages with.
mkdir -m 700 "$home"
gpg --homedir "$home" --batch --quiet --import "$root/tests/fixtures/gpgme/pubkey-1.asc" \
  "$root/tests/fixtures/gpgme/seckey-1.asc" 2>/dev/null
echo "$fingerprint:6:" | gpg --homedir "$home" --batch --quiet --import-ownertrust 2>/dev/null
# Every byte value, and a line ending that text mode would change.
printf '%b' "$(printf '\\%03o' $(seq 0 255))" >"$work/plain"
printf 'last line\r\n' >>"$work/plain"
decrypts_to_plain() {
  gpg --homedir "$home" --batch --quiet --pinentry-mode loopback --passphrase abc \
    --output "$work/decrypted" --yes --decrypt "$1" 2>/dev/null && cmp -s "$work/plain" "$work/decrypted"
}

# The consumer built by Debian's Maven, offline, with the plugins of Debian's packages.
cp -r "$root/examples" "$work/examples"
mvn=(mvn -B -q -o -Dstyle.color=never -s "$work/examples/debian-offline-settings.xml"
  -Daether.offline.protocols=file -Dmaven.repo.local="$repo" -Dgpgmebridge.version="$version")
set +e
(cd "$work/examples/encrypt-file" && GNUPGHOME=$home LC_ALL=C.UTF-8 "${mvn[@]}" compile exec:exec \
  "-Dencrypt.args=joe@example.com $work/plain $work/maven.asc") >"$work/maven.out" 2>&1
rc=$?
set -e
# Debian's Maven writes colour resets even in batch mode.
sed -i 's/\x1b\[[0-9;]*m//g' "$work/maven.out"
if [ "$rc" != 0 ] || ! grep -q "^gpgmebridge $version from the class path\$" "$work/maven.out" \
    || ! grep -q "for Joe Random Hacker .*, $fingerprint, into $work/maven.asc\$" "$work/maven.out" \
    || ! decrypts_to_plain "$work/maven.asc"; then
  fail "the consumer built and run by Maven did not encrypt the file"; cat "$work/maven.out" >&2
else
  echo "Maven built the consumer offline; on the class path it encrypted $(stat -c %s "$work/plain") bytes for $fingerprint"
fi
grep -Eq 'WARNING in native method|FATAL ERROR in native method' "$work/maven.out" && fail "JNI warning under Maven"
# The settings make Maven take Debian's repository, which has no checksum files, without a warning.
if grep -Eq '^\[WARNING\]' "$work/maven.out"; then
  fail "Maven warned:"; grep -E '^\[WARNING\]' "$work/maven.out" | sort | uniq -c | head >&2
fi

# The same classes on the module path, the library's natives loaded from the module's jar.
classes=$work/examples/encrypt-file/target/classes
for i in "${!javas[@]}"; do
  java=${javas[$i]}
  out=$work/module$i
  set +e
  GNUPGHOME=$home LC_ALL=C.UTF-8 "$java" -Xcheck:jni -Djava.io.tmpdir="$work" -p "$base.jar:$classes" \
    -m com.quillmar.examples.encryptfile/com.quillmar.examples.encryptfile.EncryptFile \
    "$fingerprint" "$work/plain" "$out.asc" >"$out.out" 2>&1
  rc=$?
  set -e
  if [ "$rc" != 0 ] || ! grep -q "^gpgmebridge $version from module com.quillmar.gnupg\$" "$out.out" \
      || grep -Eq 'WARNING in native method|FATAL ERROR in native method' "$out.out" \
      || ! decrypts_to_plain "$out.asc"; then
    fail "on the module path in $java the consumer did not encrypt the file"; cat "$out.out" >&2
  else
    echo "on the module path in $java: encrypted for $fingerprint"
  fi
done

[ "$failures" = 0 ] || { echo "$failures Maven artifact check(s) failed" >&2; exit 1; }
echo "all Maven artifact checks passed"
