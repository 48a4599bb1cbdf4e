#!/usr/bin/env bash
# The classes refuse a native library of another build before any operation runs:
#   check_version.sh JAVA JAR PROBE_JAR VERSION OTHER_LIBRARY OTHER_VERSION UNVERSIONED_LIBRARY
# OTHER_LIBRARY reports OTHER_VERSION; UNVERSIONED_LIBRARY (GPGME's own, say) stands for a build
# older than the version function.
set -euo pipefail
java=$1 jar=$2 probe=$3 version=$4 other=$5 other_version=$6 unversioned=$7
work=$(mktemp -d /tmp/gbver.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

# library | what the error must say
cases=(
  "$other|gpgmebridge: $other (named by -Dgpgmebridge.library) is version $other_version but the classes are version $version: both must come from the same build"
  "$unversioned|gpgmebridge: $unversioned (named by -Dgpgmebridge.library) reports no version: it is older than these classes, version $version"
)
for c in "${cases[@]}"; do
  library=${c%%|*} expected=${c#*|}
  set +e
  LC_ALL=C.UTF-8 "$java" -Xcheck:jni -Dgpgmebridge.library="$library" -cp "$jar:$probe" \
    com.quillmar.gnupg.apitest.LoadProbe >"$work/out" 2>&1
  rc=$?
  set -e
  if [ "$rc" = 0 ] || ! grep -qF "java.lang.UnsatisfiedLinkError: $expected" "$work/out" \
      || grep -q '^engine ' "$work/out" || grep -Eq 'WARNING in native method|FATAL ERROR in native method' "$work/out"; then
    echo "FAIL: $library was not refused with: $expected" >&2
    cat "$work/out" >&2
    failures=$((failures + 1))
  else
    echo "refused $library: $(grep -m1 -o 'UnsatisfiedLinkError: .*' "$work/out")"
  fi
done
[ "$failures" = 0 ] || exit 1
