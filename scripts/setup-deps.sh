#!/usr/bin/env bash
# Installs the Debian packages named in the given lists, by default scripts/deps/*.list (one a
# line, # for comments), skipping those already present.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# Two checkouts set up at once would race for apt's locks: one setup at a time.
exec 9>/tmp/gpgmebridge-setup.lock
flock 9

lists=("$@")
[ ${#lists[@]} -gt 0 ] || lists=("$root"/scripts/deps/*.list)
mapfile -t packages < <(cat "${lists[@]}" | sed 's/#.*//' | awk 'NF {print $1}' | sort -u)

missing=()
for p in "${packages[@]}"; do
  # One status line per installed architecture: a name without one (openjdk-17-jdk-headless)
  # may be there for amd64 and for i386.
  if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -qx 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  # Packages named with an architecture (libfoo:i386) need that architecture enabled first.
  for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/^[^:]*:\([a-z0-9]*\)$/\1/p' | sort -u); do
    if [ "$arch" != "$(dpkg --print-architecture)" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      $sudo dpkg --add-architecture "$arch"
    fi
  done
  # Another setup (a second checkout's test run) may hold the package locks: wait for it.
  lock=(-o DPkg::Lock::Timeout=900)
  $sudo apt-get "${lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "${lock[@]}" install -y -qq "${missing[@]}"
fi
