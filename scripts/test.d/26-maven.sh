#!/usr/bin/env bash
# The Maven artifact set installed by the README's command into a throwaway repository, and the
# example consumer project built against it by Debian's Maven offline, run on the class path and
# (in both JVMs) on the module path.
# needs: 25-jar
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${GPGMEBRIDGE_BUILD_DIR:-$root/build}
source "$root/scripts/lib/jvms.sh"
"$root/tests/maven/check_consumer.sh" "${javas[@]}"
