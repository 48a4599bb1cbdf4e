#!/usr/bin/env bash
# The library and every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ (the JVM settings for ASan are in cmake/Sanitizers.cmake). Any sanitizer
# finding, a leak of the library's own allocations in the native tests included, fails a test.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${GPGMEBRIDGE_ASAN_BUILD_DIR:-$root/build-asan}
cmake -S "$root" -B "$build" -G Ninja -DGPGMEBRIDGE_SANITIZE=ON \
  ${GPGMEBRIDGE_WERROR:+-DGPGMEBRIDGE_WERROR=$GPGMEBRIDGE_WERROR} >/dev/null
cmake --build "$build" -j"$(nproc)"
source "$root/scripts/lib/ctest.sh"
run_ctest "$build" 30-sanitizers
