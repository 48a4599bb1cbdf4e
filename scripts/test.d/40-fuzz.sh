#!/usr/bin/env bash
# The fuzz targets, each for a short bounded run (GPGMEBRIDGE_FUZZ_SECONDS, default 20) as a
# test of the clang build in build-fuzz/. Longer runs: scripts/fuzz.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${GPGMEBRIDGE_FUZZ_BUILD_DIR:-$root/build-fuzz}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DGPGMEBRIDGE_FUZZ=ON \
  -DGPGMEBRIDGE_TESTS=OFF -DGPGMEBRIDGE_FUZZ_SECONDS="${GPGMEBRIDGE_FUZZ_SECONDS:-20}" \
  ${GPGMEBRIDGE_WERROR:+-DGPGMEBRIDGE_WERROR=$GPGMEBRIDGE_WERROR} >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_data_transfer fuzz_check_result fuzz_edit_fnc fuzz_utf8 fuzz_stream_buffer
source "$root/scripts/lib/ctest.sh"
GPGMEBRIDGE_TEST_JOBS=3 run_ctest "$build" 40-fuzz
# How much each target ran.
awk '/^[0-9]+\/[0-9]+ Test: /{t=$3} /stat::number_of_executed_units/{print t ": " $2 " executions"}' \
  "$build/Testing/Temporary/LastTest.log"
