#!/usr/bin/env bash
# The demonstration on the 32-bit x86 library, in the i386 JVM: sets up and builds build-i386/
# (or $GPGMEBRIDGE_I386_BUILD_DIR) when needed, then runs the same demonstration program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GPGMEBRIDGE_I386_BUILD_DIR:-$root/build-i386}
GPGMEBRIDGE_I386_BUILD_DIR=$build "$root/scripts/build-i386.sh" >/dev/null
exec /usr/lib/jvm/java-17-openjdk-i386/bin/java -Xcheck:jni -Dgpgmebridge.library="$build/libgpgmebridge.so" \
  -cp "$build/gpgmebridge.jar:$build/gpgmebridge-demo.jar" com.quillmar.gnupg.demo.Demo "$@"
