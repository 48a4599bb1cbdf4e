#!/usr/bin/env bash
# Builds the Maven artifact set of this version (the jar with the stripped natives of both widths,
# their debug information as -debug.jar, the jar's sources, its Javadoc and the pom) and installs
# it into a Maven repository in the repository's own layout, an MD5 and a SHA-1 checksum beside
# each file:
#   bash scripts/install-maven.sh [REPOSITORY]      (default: ~/.m2/repository)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
repo=${1:-$HOME/.m2/repository}
build=${GPGMEBRIDGE_BUILD_DIR:-$root/build}
build32=${GPGMEBRIDGE_I386_BUILD_DIR:-$root/build-i386}
mkdir -p "$build"
log=$build/install-maven.log
: >"$log"
run() {
  echo "$1"
  shift
  "$@" >>"$log" 2>&1 || { echo "failed; the end of $log:" >&2; tail -n 30 "$log" >&2; exit 1; }
}

# The 32-bit library first, so that the x86-64 build packs it into the jar beside its own.
run "building the 32-bit library into $build32 (output: $log)" \
  env GPGMEBRIDGE_I386_BUILD_DIR="$build32" "$root/scripts/build-i386.sh"
run "building the x86-64 library and the jar into $build" \
  env GPGMEBRIDGE_BUILD_DIR="$build" "$root/scripts/build.sh"
run "packaging the artifact set" cmake --build "$build" --target gpgmebridge_maven

version=$(head -n 1 "$root/VERSION")
pom=$(ls "$build"/maven/*-"$version".pom)
group=$(sed -n 's|^  <groupId>\(.*\)</groupId>$|\1|p' "$pom")
artifact=$(sed -n 's|^  <artifactId>\(.*\)</artifactId>$|\1|p' "$pom")
base=$build/maven/$artifact-$version
for folder in linux-x86_64 linux-x86; do
  if ! unzip -Z1 "$base.jar" | grep -x "com/quillmar/gnupg/native/$folder/libgpgmebridge.so" >/dev/null; then
    echo "$base.jar lacks the $folder library (is $build32 the 32-bit build?)" >&2
    exit 1
  fi
done

dir=$repo/${group//.//}/$artifact
mkdir -p "$dir/$version"
for suffix in .pom .jar -debug.jar -sources.jar -javadoc.jar; do
  target=$dir/$version/$artifact-$version$suffix
  cp "$base$suffix" "$target"
  md5sum <"$target" | cut -d' ' -f1 >"$target.md5"
  sha1sum <"$target" | cut -d' ' -f1 >"$target.sha1"
done

# The versions of the artifact the repository holds, this one added.
metadata=$dir/maven-metadata-local.xml
versions=$( { [ -f "$metadata" ] && sed -n 's|^ *<version>\(.*\)</version>$|\1|p' "$metadata"; echo "$version"; } | sort -uV)
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<metadata>'
  echo "  <groupId>$group</groupId>"
  echo "  <artifactId>$artifact</artifactId>"
  echo '  <versioning>'
  echo "    <release>$(tail -n 1 <<<"$versions")</release>"
  echo '    <versions>'
  sed 's|.*|      <version>&</version>|' <<<"$versions"
  echo '    </versions>'
  echo "    <lastUpdated>$(date -u +%Y%m%d%H%M%S)</lastUpdated>"
  echo '  </versioning>'
  echo '</metadata>'
} >"$metadata"
echo "installed $group:$artifact:$version into $repo"
