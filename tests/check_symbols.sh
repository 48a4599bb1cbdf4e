#!/usr/bin/env bash
# Compares the defined dynamic symbols of a shared library with a list of expected names.
set -euo pipefail
lib=$1 expected=$2
actual=$(nm -D --defined-only --format=posix "$lib" | awk '{print $1}' | sort -u)
wanted=$(grep -v '^#' "$expected" | sed '/^$/d' | sort -u)
if [ "$actual" != "$wanted" ]; then
  echo "exported symbols of $lib differ from $expected:"
  diff <(echo "$wanted") <(echo "$actual") || true
  exit 1
fi
echo "$(echo "$actual" | wc -l) exported symbols match"
