#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine if needed (only what building the library and running the
# demonstration takes), builds the library and runs the demonstration from the jar, which
# carries the native library itself. Arguments go to the demonstration
# (--my-keys lists the keys of your own GnuPG home, reading only).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GPGMEBRIDGE_BUILD_DIR:-$root/build}
"$root/scripts/setup-deps.sh" "$root/scripts/deps/base.list"
# A first build made here leaves the tests out: their packages are not installed yet.
tests=""
[ -f "$build/CMakeCache.txt" ] || tests=OFF
mkdir -p "$build"
log=$build/demo-build.log
echo "building the library and the demonstration into $build (output: $log)"
GPGMEBRIDGE_TESTS=$tests "$root/scripts/build.sh" >"$log" 2>&1 || { tail -n 30 "$log" >&2; exit 1; }
java=${GPGMEBRIDGE_JAVA:-java}
exec "$java" -Xcheck:jni -cp "$build/gpgmebridge.jar:$build/gpgmebridge-demo.jar" com.quillmar.gnupg.demo.Demo "$@"
