#!/usr/bin/env bash
# Every class file of a jar is of one Java release, so that the jar runs on that release:
#   check_class_release.sh JAR RELEASE        (class file major version = RELEASE + 44)
set -euo pipefail
jar=$1 release=$2
want=$((release + 44))
count=0
while read -r entry; do
  # Bytes 7 and 8 of a class file hold its major version.
  read -r hi lo < <(unzip -p "$jar" "$entry" | head -c 8 | od -An -tu1 -j6)
  major=$((hi * 256 + lo))
  if [ "$major" != "$want" ]; then
    echo "FAIL: $entry is of class file version $major (Java $((major - 44))), not $want (Java $release)" >&2
    exit 1
  fi
  count=$((count + 1))
done < <(unzip -Z1 "$jar" | grep '\.class$')
[ "$count" -gt 0 ] || { echo "FAIL: $jar holds no class files" >&2; exit 1; }
echo "all $count class files of $jar are of Java $release (class file version $want)"
