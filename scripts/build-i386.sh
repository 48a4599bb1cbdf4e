#!/usr/bin/env bash
# Prepares and builds the 32-bit x86 library, jars and tests into build-i386/ (or
# $GPGMEBRIDGE_I386_BUILD_DIR) with cmake/toolchain-i386.cmake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GPGMEBRIDGE_I386_BUILD_DIR:-$root/build-i386}
GPGMEBRIDGE_I386_BUILD_DIR=$build "$root/scripts/setup-i386.sh"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i386.cmake" \
  ${GPGMEBRIDGE_WERROR:+-DGPGMEBRIDGE_WERROR=$GPGMEBRIDGE_WERROR} >/dev/null
cmake --build "$build" -j"$(nproc)"
