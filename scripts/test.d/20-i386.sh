#!/usr/bin/env bash
# The 32-bit x86 library: its native tests and the Java suite in the i386 JVM, the handle tests
# that only the 32-bit build runs (label width32), and a comparison with the x86-64 library of
# stage 10.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${GPGMEBRIDGE_I386_BUILD_DIR:-$root/build-i386}
build64=${GPGMEBRIDGE_BUILD_DIR:-$root/build}

GPGMEBRIDGE_I386_BUILD_DIR=$build "$root/scripts/build-i386.sh"

# The x86-64 gpgme.h, compiled -m32, declares a 4-byte off_t: no 32-bit object may include it
# or the x86-64 libgpg-error headers (ninja records every header each object read).
x86_64_headers='^ +/usr/include/(x86_64-linux-gnu/)?(gpgme|gpg-error|gpgrt)\.h$'
deps=$(ninja -C "$build" -t deps)
if grep -Eq "$x86_64_headers" <<<"$deps"; then
  echo "the 32-bit build included the x86-64 GPGME headers:" >&2
  grep -E "^[^ ]|$x86_64_headers" <<<"$deps" >&2
  exit 1
fi
if ! grep -q "^ *$build/i386-dev/usr/include/gpgme.h\$" <<<"$deps"; then
  echo "no 32-bit object of $build records the i386 gpgme.h" >&2
  exit 1
fi

source "$root/scripts/lib/ctest.sh"
run_ctest "$build" 20-i386 -LE width32
# The 32-bit handle rules (label width32) skip themselves on x86-64: here each must run and pass.
report=$build/width32-tests.xml
ctest --test-dir "$build" --output-on-failure -L width32 --no-tests=error --output-junit "$report"
if ! grep -Eq '^[[:space:]]*skipped="0"$' "$report"; then
  echo "the 32-bit handle tests (label width32) did not all run on the 32-bit build (see $report)" >&2
  exit 1
fi
[ -z "${GPGMEBRIDGE_RESULTS_DIR:-}" ] || cp "$report" "$GPGMEBRIDGE_RESULTS_DIR/20-i386-width32.xml"

# The x86-64 library of the same sources (stage 10 has built it; nothing to do then).
GPGMEBRIDGE_BUILD_DIR=$build64 "$root/scripts/build.sh" >/dev/null
"$root/tests/compare_widths.sh" "$build64/libgpgmebridge.so" "$build/libgpgmebridge.so"
