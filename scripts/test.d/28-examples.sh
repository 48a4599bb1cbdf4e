#!/usr/bin/env bash
# The example programs of examples/ built against the jar for users and run on throwaway homes,
# each in its good case and in the cases it must refuse, in both JVMs; and the Java of README.md
# compiled, its example blocks compared with the example files, its usage example run.
# needs: 25-jar
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${GPGMEBRIDGE_BUILD_DIR:-$root/build}
source "$root/scripts/lib/jvms.sh"
# Run alone on a build without its jar, this stage builds it (with the natives built so far).
[ -f "$build/gpgmebridge.jar" ] || GPGMEBRIDGE_BUILD_DIR=$build "$root/scripts/build.sh" >/dev/null

GPGMEBRIDGE_EXAMPLES_REPORT=28-examples "$root/tests/examples/run_examples.sh" "$build/gpgmebridge.jar" "${javas[@]}"
