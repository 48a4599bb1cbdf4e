#!/usr/bin/env bash
# Configures and builds the library, the jars and the tests into build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GPGMEBRIDGE_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j"$(nproc)"
