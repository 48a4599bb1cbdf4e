#!/usr/bin/env bash
# The 32-bit x86 library: its native tests and the Java suite in the i386 JVM, the handle tests
# that only the 32-bit build runs, and a comparison with the x86-64 library of stage 10.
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

log=$build/ctest.log
ctest --test-dir "$build" --output-on-failure -j6 2>&1 | tee "$log"

# Tests named Width32Bit are the 32-bit handle rules: they must have run here, not been skipped.
if ! grep -Eq 'Width32Bit[A-Za-z0-9_]* \.+ +Passed' "$log" || grep -Eq 'Width32Bit[A-Za-z0-9_]* \.+\*+Skipped' "$log"; then
  echo "the 32-bit handle tests (Width32Bit*) did not all run and pass on the 32-bit build" >&2
  exit 1
fi

# The x86-64 library of the same sources (stage 10 has built it; nothing to do then).
GPGMEBRIDGE_BUILD_DIR=$build64 "$root/scripts/build.sh" >/dev/null
"$root/tests/compare_widths.sh" "$build64/libgpgmebridge.so" "$build/libgpgmebridge.so"
