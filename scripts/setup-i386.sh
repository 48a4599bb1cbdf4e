#!/usr/bin/env bash
# Prepares the 32-bit x86 build: the Debian packages of scripts/deps (with the i386 ones), and the
# i386 development files of GPGME, libgpg-error and libassuan unpacked into the build tree
# ($GPGMEBRIDGE_I386_BUILD_DIR, default build-i386/, under i386-dev/). Quick when all is there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GPGMEBRIDGE_I386_BUILD_DIR:-$root/build-i386}
dev=$build/i386-dev
libdir=/usr/lib/i386-linux-gnu

"$root/scripts/setup-deps.sh"

# Each development package at the exact version of its installed i386 runtime.
version() { dpkg-query -W -f='${Version}' "$1:i386"; }
wanted=(
  "libgpgme-dev:i386=$(version libgpgme11)"
  "libgpg-error-dev:i386=$(version libgpg-error0)"
  "libassuan-dev:i386=$(version libassuan0)"
)
stamp=$dev/.unpacked
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${wanted[*]}" ]; then
  exit 0
fi

echo "unpacking into $dev: ${wanted[*]}"
rm -rf "$dev"
mkdir -p "$dev/debs"
download() {
  (cd "$dev/debs" && apt-get -q -o APT::Sandbox::User=root download "${wanted[@]}" >/dev/null)
}
if ! download; then
  # The package lists may predate the installed runtimes.
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  download
fi
for deb in "$dev"/debs/*.deb; do
  dpkg-deb -x "$deb" "$dev"
done

# The unpacked libgpgme.so points at a file that only the runtime package has: link the
# installed runtime by its full name. libgpg-error.so already points at /lib/i386-linux-gnu.
ln -sfn "$libdir/libgpgme.so.11" "$dev/usr/lib/i386-linux-gnu/libgpgme.so"
ln -sfn "$libdir/libassuan.so.0" "$dev/usr/lib/i386-linux-gnu/libassuan.so"
for lib in libgpgme.so libgpg-error.so libassuan.so; do
  [ -e "$dev/usr/lib/i386-linux-gnu/$lib" ] || { echo "$lib: dangling link in $dev" >&2; exit 1; }
done

echo "${wanted[*]}" > "$stamp"
