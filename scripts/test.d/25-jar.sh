#!/usr/bin/env bash
# The jar for users, with both natives: repackaged now that the earlier stages have built the
# x86-64 and the 32-bit library, then checked: both natives stripped with their debug
# information beside them, and in both JVMs with no library path how it finds its natives, and
# the demonstration with its report.
# needs: 10-x86_64 20-i386
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${GPGMEBRIDGE_BUILD_DIR:-$root/build}
build32=${GPGMEBRIDGE_I386_BUILD_DIR:-$root/build-i386}

GPGMEBRIDGE_BUILD_DIR=$build "$root/scripts/build.sh" >/dev/null
java64=$(sed -n 's/^GPGMEBRIDGE_TEST_JAVA:FILEPATH=//p' "$build/CMakeCache.txt")
# Stage 20 has built the 32-bit library: the jar must carry it.
[ -f "$build32/libgpgmebridge.so" ] || { echo "no $build32/libgpgmebridge.so to package" >&2; exit 1; }
javas=("$java64" /usr/lib/jvm/java-17-openjdk-i386/bin/java)

"$root/tests/jar/check_natives_stripped.sh" "$build/gpgmebridge.jar" "$build/gpgmebridge-debug.jar"
"$root/tests/jar/check_loading.sh" "$build/gpgmebridge.jar" "$build/tests/gpgmebridge-junit.jar" "${javas[@]}"
for java in "${javas[@]}"; do
  echo "--- the demonstration from $build/gpgmebridge.jar in $java"
  "$root/tests/jar/check_demo.sh" "$java" "$build/gpgmebridge.jar" "$build/gpgmebridge-demo.jar" "$root/tests/fixtures"
done
