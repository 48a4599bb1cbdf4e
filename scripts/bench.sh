#!/usr/bin/env bash
# Runs the benchmarks: installs what they need, builds the library, the C reference program and
# the Java benchmark in their own build tree, makes the benchmark keyrings once (cached), then
# measures and writes build/bench/{report.txt,results.csv,samples.csv,throughput.png}.
# Arguments go to the driver (bench/run.py), e.g. --quick for a short smoke run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${GPGMEBRIDGE_BENCH_DIR:-$root/build/bench}
"$root/scripts/setup-deps.sh" "$root/scripts/deps/base.list" "$root/bench/deps.list"
cmake -S "$root" -B "$out/cmake" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGPGMEBRIDGE_TESTS=OFF -DGPGMEBRIDGE_BENCH=ON >/dev/null
cmake --build "$out/cmake" -j"$(nproc)" >/dev/null
bash "$root/bench/make-homes.sh" "$out/homes"
# On a shared machine a higher scheduling priority keeps other work from skewing the timings.
nice=()
if [ "$(id -u)" -eq 0 ]; then nice=(nice -n -10); fi
exec "${nice[@]}" python3 "$root/bench/run.py" --build "$out/cmake" --homes "$out/homes" --out "$out" "$@"
