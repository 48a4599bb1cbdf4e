#!/usr/bin/env bash
# The demonstration from the jar for users in the newest JDK of 22 or later installed (or in
# $GPGMEBRIDGE_NEW_JAVA), with native access enabled as the README says: its report checked, and
# no warning about a restricted method. Skipped, saying so, where no such JDK is installed.
# needs: 25-jar
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${GPGMEBRIDGE_BUILD_DIR:-$root/build}

java=${GPGMEBRIDGE_NEW_JAVA:-}
if [ -z "$java" ]; then
  # An x86-64 JDK's release file names its version and architecture.
  newest=0
  for release in /usr/lib/jvm/*/release; do
    [ -x "$(dirname "$release")/bin/java" ] || continue
    grep -qx 'OS_ARCH="x86_64"' "$release" || continue
    major=$(sed -n 's/^JAVA_VERSION="\([0-9]*\).*/\1/p' "$release")
    if [ -n "$major" ] && [ "$major" -ge 22 ] && [ "$major" -gt "$newest" ]; then
      newest=$major java=$(dirname "$release")/bin/java
    fi
  done
fi
if [ -z "$java" ]; then
  echo "skipped: no x86-64 JDK 22 or later in /usr/lib/jvm (GPGMEBRIDGE_NEW_JAVA names one elsewhere)"
  exit 77
fi

# The test command runs this stage after the jar stage has packed the jar: build here only when
# run alone on a build without its jars.
if [ ! -f "$build/gpgmebridge.jar" ] || [ ! -f "$build/gpgmebridge-demo.jar" ]; then
  GPGMEBRIDGE_BUILD_DIR=$build "$root/scripts/build.sh" >/dev/null
fi
echo "--- the demonstration from $build/gpgmebridge.jar in $java ($("$java" -version 2>&1 | head -n 1))"
"$root/tests/jar/check_demo.sh" "$java" "$build/gpgmebridge.jar" "$build/gpgmebridge-demo.jar" \
  "$root/tests/fixtures" --enable-native-access=ALL-UNNAMED
