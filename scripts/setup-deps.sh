#!/usr/bin/env bash
# Installs the Debian packages named in the given lists, by default scripts/deps/*.list (one a
# line, # for comments), skipping those already present. apt's output goes to a log
# ($GPGMEBRIDGE_SETUP_LOG, default build/setup-deps.log); each step prints one line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# Two checkouts set up at once would race for apt's locks: one setup at a time. The holder
# removes the lock file before it lets go of the lock; a caller that was waiting on the removed
# file then locks the file now at that path instead, so that no two callers ever hold a lock at once.
lockfile=/tmp/gpgmebridge-setup.lock
while :; do
  exec 9>>"$lockfile"
  flock 9
  [ "$(stat -L -c %d:%i /proc/self/fd/9)" = "$(stat -c %d:%i "$lockfile" 2>/dev/null)" ] && break
  exec 9>&-
done
trap 'rm -f "$lockfile"' EXIT

lists=("$@")
[ ${#lists[@]} -gt 0 ] || lists=("$root"/scripts/deps/*.list)
mapfile -t packages < <(cat "${lists[@]}" | sed 's/#.*//' | awk 'NF {print $1}' | sort -u)

missing=()
for p in "${packages[@]}"; do
  # One status line per installed architecture: a name without one (openjdk-17-jdk-headless)
  # may be there for amd64 and for i386.
  if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -x 'install ok installed' >/dev/null; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  log=${GPGMEBRIDGE_SETUP_LOG:-$root/build/setup-deps.log}
  mkdir -p "$(dirname "$log")"
  : >"$log"
  # One line per step; on a failure, the end of apt's output and where the rest is.
  step() {
    local what=$1
    shift
    echo "setup: $what"
    if ! "$@" >>"$log" 2>&1; then
      echo "setup: failed: $what; the end of $log:" >&2
      tail -n 20 "$log" >&2
      exit 1
    fi
  }
  echo "setup: ${#missing[@]} Debian package(s) to install: ${missing[*]} (apt's output: $log)"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  # Packages named with an architecture (libfoo:i386) need that architecture enabled first.
  for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/^[^:]*:\([a-z0-9]*\)$/\1/p' | sort -u); do
    if [ "$arch" != "$(dpkg --print-architecture)" ] && ! dpkg --print-foreign-architectures | grep -x "$arch" >/dev/null; then
      step "adding the $arch architecture" $sudo dpkg --add-architecture "$arch"
    fi
  done
  # Another setup (a second checkout's test run) may hold the package locks: wait for it.
  lock=(-o DPkg::Lock::Timeout=900)
  step "updating the package lists" $sudo apt-get "${lock[@]}" update
  step "installing the packages" $sudo env DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" install -y "${missing[@]}"
  echo "setup: done"
fi
