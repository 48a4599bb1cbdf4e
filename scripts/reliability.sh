#!/usr/bin/env bash
# The long and large engine-fault cases, outside the test command: gpg killed during a large
# encryption and an import into a home on a full tmpfs (needs root to mount; skipped otherwise),
# each RUNS times (default 6). The payload size is PAYLOAD_MIB (default 100).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GPGMEBRIDGE_BUILD_DIR:-$root/build}
runs=${RUNS:-6}
mib=${PAYLOAD_MIB:-100}
"$root/scripts/build.sh" >/dev/null
home=$(mktemp -d /tmp/gbrXXXX)
cleanup() { gpgconf --homedir "$home" --kill all || true; rm -rf "$home"; }
trap cleanup EXIT
gpg --homedir "$home" --batch --import "$root/tests/fixtures/gpgme/pubdemo.asc" 2>/dev/null
java -Xcheck:jni -Xmx1g -Dgpgmebridge.library="$build/libgpgmebridge.so" -cp "$build/gpgmebridge.jar" \
  "$root/tests/reliability/EngineFaults.java" "$home" "$root/tests/fixtures" "$runs" "$mib"
