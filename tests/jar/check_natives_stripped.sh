#!/usr/bin/env bash
# The natives in the jar for users are stripped, and the debug jar holds the debug information of
# each, matched by build ID, enough to name the function at an address of a crash report:
#   check_natives_stripped.sh JAR DEBUG_JAR
set -euo pipefail
jar=$1 debug_jar=$2
work=$(mktemp -d /tmp/gbstrip.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
build_id() { readelf -n "$1" | sed -n 's/^ *Build ID: \([0-9a-f]*\)$/\1/p'; }
has_section() { readelf -S -W "$1" | grep -Eq "\] $2 "; }

mkdir "$work/jar" "$work/debug"
(cd "$work/jar" && unzip -q "$jar" 'com/quillmar/gnupg/native/*' 2>/dev/null) || true
(cd "$work/debug" && unzip -q "$debug_jar")
natives=$(cd "$work/jar" && find . -name libgpgmebridge.so | sed 's|^\./||' | sort)
[ -n "$natives" ] || fail "$jar carries no native library"
for native in $natives; do
  lib=$work/jar/$native debug=$work/debug/$native.debug before=$failures
  [ -f "$debug" ] || { fail "$debug_jar lacks $native.debug"; continue; }
  for section in .debug_info .symtab; do
    has_section "$lib" "$section" && fail "$native in the jar still has $section"
  done
  link=$(readelf -W --string-dump=.gnu_debuglink "$lib" 2>/dev/null | sed -n 's/^ *\[ *0\] *//p')
  [ "$link" = libgpgmebridge.so.debug ] || fail "$native links to debug file \"$link\""
  id=$(build_id "$lib")
  [ -n "$id" ] || fail "$native has no build ID"
  [ "$id" = "$(build_id "$debug")" ] || fail "$native.debug has build ID $(build_id "$debug"), the library $id"
  has_section "$debug" .symtab || fail "$native.debug has no symbol table"
  # An exported native's address, as a crash report gives it (offset in the library), named
  # from the debug file; with DWARF (builds with -g) also its source file.
  read -r address name < <(nm -D --defined-only "$lib" | awk '$2 == "T" && $3 ~ /^Java_/ {print $1, $3; exit}')
  resolved=$(addr2line -f -e "$debug" "0x$address")
  [ "$(sed -n 1p <<<"$resolved")" = "$name" ] || fail "$native.debug names 0x$address \"$(sed -n 1p <<<"$resolved")\", not $name"
  if has_section "$debug" .debug_info; then
    sed -n 2p <<<"$resolved" | grep -Eq '/native/([a-z]+/)?[A-Za-z_]+\.(cpp|h):[0-9]+' \
      || fail "$native.debug gives no source line for $name: $(sed -n 2p <<<"$resolved")"
  fi
  [ "$failures" = "$before" ] && echo "$native: stripped ($(stat -c %s "$lib") bytes), build ID $id; debug file $(stat -c %s "$debug") bytes names $name"
done

[ "$failures" = 0 ] || { echo "$failures check(s) of the stripped natives failed" >&2; exit 1; }
echo "the jar's natives are stripped and their debug information matches"
