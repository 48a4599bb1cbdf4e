#!/usr/bin/env bash
# Large payloads through the stream forms, outside the test command: a round trip of PAYLOAD_MIB
# (default 4096) whose peak resident memory must stay within 64 MiB of the memory before it, and
# a message expanding to EXPAND_MIB (default 8192) decrypted without a limit and with a limit of
# LIMIT_MIB (default 100). CHUNK sets the bytes per upcall into the streams (default the
# library's); the messages go to a directory under TMPDIR (default /tmp).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GPGMEBRIDGE_BUILD_DIR:-$root/build}
"$root/scripts/build.sh" >/dev/null
home=$(mktemp -d /tmp/gbsXXXX)
work=$(mktemp -d "${TMPDIR:-/tmp}/gbsdXXXX")
cleanup() { gpgconf --homedir "$home" --kill all || true; rm -rf "$home" "$work"; }
trap cleanup EXIT
for keys in pubdemo.asc secdemo.asc; do
  gpg --homedir "$home" --batch --import "$root/tests/fixtures/gpgme/$keys" 2>/dev/null
done
echo "allow-loopback-pinentry" >"$home/gpg-agent.conf"
chunk=()
if [ -n "${CHUNK:-}" ]; then chunk=(-Dgpgmebridge.streamChunk="$CHUNK"); fi
java -Xcheck:jni -Xmx256m "${chunk[@]}" -Dgpgmebridge.library="$build/libgpgmebridge.so" \
  -cp "$build/gpgmebridge.jar" "$root/tests/reliability/Streaming.java" "$home" "$work" \
  "${PAYLOAD_MIB:-4096}" "${EXPAND_MIB:-8192}" "${LIMIT_MIB:-100}"
