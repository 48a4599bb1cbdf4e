#!/usr/bin/env bash
# The large stream and file cases, outside the test command: the benchmark's streaming section
# (see README, "Benchmarks"). Arguments go to the driver, e.g. --quick for small sizes or
# --stream-chunk BYTES for the bytes per upcall into the streams.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec bash "$root/scripts/bench.sh" --sections streaming "$@"
