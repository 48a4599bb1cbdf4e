#!/usr/bin/env bash
# Configures and builds the library, the jars and the tests into build/. GPGMEBRIDGE_TESTS=OFF
# (or ON) sets whether the tests are built, GPGMEBRIDGE_WERROR=ON (or OFF) whether warnings fail
# the build; unset, the build keeps its setting (tests on, warnings not fatal at first).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GPGMEBRIDGE_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja ${GPGMEBRIDGE_TESTS:+-DGPGMEBRIDGE_TESTS=$GPGMEBRIDGE_TESTS} \
  ${GPGMEBRIDGE_WERROR:+-DGPGMEBRIDGE_WERROR=$GPGMEBRIDGE_WERROR} >/dev/null
cmake --build "$build" -j"$(nproc)"
