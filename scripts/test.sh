#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine if needed, builds everything and runs every test: each
# stage of scripts/test.d runs in name order and any failure fails the whole run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
for stage in "$root"/scripts/test.d/*.sh; do
  echo "=== $(basename "$stage")"
  bash "$stage"
done
