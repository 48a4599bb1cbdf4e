#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine if needed, builds the library and runs the demonstration.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh" >/dev/null
build=${GPGMEBRIDGE_BUILD_DIR:-$root/build}
exec java -Xcheck:jni -Dgpgmebridge.library="$build/libgpgmebridge.so" \
  -cp "$build/gpgmebridge.jar:$build/gpgmebridge-demo.jar" com.quillmar.gnupg.demo.Demo "$@"
