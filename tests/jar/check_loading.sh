#!/usr/bin/env bash
# How gpgmebridge.jar finds its natives, checked in fresh JVMs (each under -Xcheck:jni):
#   check_loading.sh JAR PROBE_JAR JAVA [JAVA_OF_THE_OTHER_WIDTH]
# JAR is the jar for users; PROBE_JAR holds com.quillmar.gnupg.apitest.LoadProbe. Every JVM
# given runs the probe from the jar alone; the first one also runs the failure and precedence
# cases.
set -euo pipefail
jar=$1 probe=$2
shift 2
javas=("$@")
work=$(mktemp -d /tmp/gbjar.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# run NAME JAVA ARGS...: runs the probe with its own temporary directory; output in $work/NAME.out
run() {
  local name=$1 java=$2
  shift 2
  mkdir -p "$work/$name.tmp"
  set +e
  LC_ALL=C.UTF-8 "$java" -Xcheck:jni -Djava.io.tmpdir="$work/$name.tmp" "$@" \
    -cp "$jar:$probe" com.quillmar.gnupg.apitest.LoadProbe >"$work/$name.out" 2>&1
  echo $? >"$work/$name.rc"
  set -e
  if grep -Eq 'WARNING in native method|FATAL ERROR in native method' "$work/$name.out"; then
    fail "$name: JNI warning"; cat "$work/$name.out" >&2
  fi
}
ok() { [ "$(cat "$work/$1.rc")" = 0 ] && grep -q '^engine [0-9]' "$work/$1.out"; }

contents=$(unzip -Z1 "$jar")
for folder in linux-x86_64 linux-x86; do
  if grep -qx "com/quillmar/gnupg/native/$folder/libgpgmebridge.so" <<<"$contents"; then
    echo "the jar carries $folder/libgpgmebridge.so"
  fi
done

# From the jar alone, in every JVM given: a private temporary copy, deleted once loaded.
for i in "${!javas[@]}"; do
  java=${javas[$i]}
  name=jar$i
  run "$name" "$java"
  width=$("$java" -XshowSettings:properties -version 2>&1 | sed -n 's/^ *os.arch = //p')
  if ! ok "$name"; then
    fail "$java ($width) could not run from the jar alone"; cat "$work/$name.out" >&2; continue
  fi
  mapped=$(sed -n 's/^mapped //p' "$work/$name.out")
  if [[ "$mapped" != "$work/$name.tmp/gpgmebridge"*"/libgpgmebridge.so (deleted)" ]]; then
    fail "$width: expected a deleted private copy, mapped: $mapped"
  fi
  if [ -n "$(ls -A "$work/$name.tmp")" ]; then
    fail "$width: left behind in the temporary directory: $(ls -A "$work/$name.tmp")"
  fi
  echo "$width JVM, from the jar alone: $(head -1 "$work/$name.out"), loaded from $mapped"
done

# The native folder of the jar that a JVM's os.arch selects.
folder_of() {
  case "$("$1" -XshowSettings:properties -version 2>&1 | sed -n 's/^ *os.arch = //p')" in
    amd64|x86_64) echo linux-x86_64 ;;
    *) echo linux-x86 ;;
  esac
}
java=${javas[0]}
own=$(folder_of "$java")
unzip -q -o "$jar" "com/quillmar/gnupg/native/*" -d "$work/lib"
native=$work/lib/com/quillmar/gnupg/native

# A library on java.library.path comes before the jar's copy.
run librarypath "$java" -Djava.library.path="$native/$own"
if ok librarypath && grep -qx "mapped $native/$own/libgpgmebridge.so" "$work/librarypath.out"; then
  echo "java.library.path: loaded $native/$own/libgpgmebridge.so"
else
  fail "java.library.path was not used"; cat "$work/librarypath.out" >&2
fi

# The system property comes first, and a failure names the file and the reason.
run named "$java" -Dgpgmebridge.library="$native/$own/libgpgmebridge.so" -Djava.library.path=/nonexistent
if ok named && grep -qx "mapped $native/$own/libgpgmebridge.so" "$work/named.out"; then
  echo "-Dgpgmebridge.library: loaded $native/$own/libgpgmebridge.so"
else
  fail "-Dgpgmebridge.library was not used"; cat "$work/named.out" >&2
fi
run missing "$java" -Dgpgmebridge.library=/nonexistent/libgpgmebridge.so
if [ "$(cat "$work/missing.rc")" != 0 ] && grep -q 'UnsatisfiedLinkError: gpgmebridge: could not load /nonexistent/libgpgmebridge.so (named by -Dgpgmebridge.library): no such file' "$work/missing.out"; then
  echo "a missing named file: $(grep -m1 UnsatisfiedLinkError "$work/missing.out")"
else
  fail "a missing named file did not fail clearly"; cat "$work/missing.out" >&2
fi
for folder in linux-x86_64 linux-x86; do
  other=$native/$folder/libgpgmebridge.so
  [ "$folder" != "$own" ] && [ -f "$other" ] || continue
  run wrongwidth "$java" -Dgpgmebridge.library="$other"
  if [ "$(cat "$work/wrongwidth.rc")" != 0 ] && grep -q "could not load $other (named by -Dgpgmebridge.library): .*wrong ELF class" "$work/wrongwidth.out"; then
    echo "a library of the other width: $(grep -m1 UnsatisfiedLinkError "$work/wrongwidth.out")"
  else
    fail "a library of the other width did not fail clearly"; cat "$work/wrongwidth.out" >&2
  fi
done

[ "$failures" = 0 ] || { echo "$failures loading check(s) failed" >&2; exit 1; }
echo "all loading checks passed"
