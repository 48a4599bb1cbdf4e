#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan+UBSan) into build-fuzz/ and runs each of them
# for the given number of seconds (default 600), all at once, keeping their corpora in
# build-fuzz/tests/fuzz/corpus/. Crashing inputs land in build-fuzz/tests/fuzz/.
#   bash scripts/fuzz.sh [seconds] [target...]     targets: data_transfer check_result edit_fnc utf8 stream_buffer
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GPGMEBRIDGE_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(data_transfer check_result edit_fnc utf8 stream_buffer)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 \
  -DGPGMEBRIDGE_FUZZ=ON -DGPGMEBRIDGE_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

cd "$build/tests/fuzz"
# The sanitizers' options that the build wrote for the fuzz tests.
while read -r setting; do export "$setting"; done <sanitizer-environment
pids=()
for t in "${targets[@]}"; do
  mkdir -p "corpus/$t"
  "./fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "corpus/$t" >"fuzz_$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  if wait "${pids[$i]}"; then r=ok; else r=FAILED; status=1; fi
  echo "${targets[$i]}: $r, $(grep -m1 -o 'number_of_executed_units: [0-9]*' "fuzz_${targets[$i]}.log" | cut -d' ' -f2) executions (log: $PWD/fuzz_${targets[$i]}.log)"
done
exit $status
