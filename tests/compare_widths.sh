#!/usr/bin/env bash
# Checks the x86-64 and the 32-bit x86 library against each other: each is an ELF shared object
# of its width and machine, and both export the same names.
set -euo pipefail
lib64=$1 lib32=$2

expect_file() {
  local lib=$1 wanted=$2 kind
  kind=$(file -bL "$lib")
  case "$kind" in
    *"$wanted"*) echo "$lib: $kind" ;;
    *) echo "$lib: expected $wanted, file reports: $kind" >&2; return 1 ;;
  esac
}
expect_file "$lib64" "ELF 64-bit LSB shared object, x86-64"
expect_file "$lib32" "ELF 32-bit LSB shared object, Intel 80386"

names() { nm -D --defined-only --format=posix "$1" | awk '{print $1}' | sort -u; }
if ! diff <(names "$lib64") <(names "$lib32") >/dev/null; then
  echo "exported names differ (< x86-64, > 32-bit x86):" >&2
  diff <(names "$lib64") <(names "$lib32") >&2 || true
  exit 1
fi
echo "both libraries export the same $(names "$lib64" | wc -l) names"
