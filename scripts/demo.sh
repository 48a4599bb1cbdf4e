#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine if needed, builds the library and runs the demonstration
# from the jar, which carries the native library itself. Arguments go to the demonstration
# (--my-keys lists the keys of your own GnuPG home, reading only).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh" >/dev/null
build=${GPGMEBRIDGE_BUILD_DIR:-$root/build}
java=${GPGMEBRIDGE_JAVA:-java}
exec "$java" -Xcheck:jni -cp "$build/gpgmebridge.jar:$build/gpgmebridge-demo.jar" com.quillmar.gnupg.demo.Demo "$@"
