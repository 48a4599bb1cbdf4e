#!/usr/bin/env bash
# The x86-64 library with its native, Java and symbol tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${GPGMEBRIDGE_BUILD_DIR:-$root/build}
GPGMEBRIDGE_TESTS=ON GPGMEBRIDGE_BUILD_DIR=$build "$root/scripts/build.sh"
source "$root/scripts/lib/ctest.sh"
run_ctest "$build" 10-x86_64
