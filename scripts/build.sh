#!/usr/bin/env bash
# Configures and builds the library, the jars and the tests into build/. GPGMEBRIDGE_TESTS=OFF
# (or ON) sets whether the tests are built; unset, the build keeps its setting (on at first).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GPGMEBRIDGE_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja ${GPGMEBRIDGE_TESTS:+-DGPGMEBRIDGE_TESTS=$GPGMEBRIDGE_TESTS} >/dev/null
cmake --build "$build" -j"$(nproc)"
