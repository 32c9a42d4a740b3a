#!/usr/bin/env bash
# The Debian package: its fields and files, and installed by dpkg into a
# root of its own, its torva command lists a sample image through the
# library it installed; removed, it leaves nothing behind.
# Usage: debian_package.sh DIST VERSION
set -euo pipefail
dist=$1
version=$2
. "$(dirname "$0")/common.sh"
make_sample

deb=$dist/torva_${version}_$(dpkg --print-architecture).deb
[ "$(dpkg-deb -f "$deb" Package)" = torva ] || fail "the package is not named torva"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
dpkg-deb -f "$deb" Depends | grep libc6 >/dev/null || fail "the package names no dependency on the C library"
contents=$(dpkg-deb -c "$deb")
major=${version%%.*}
for file in usr/bin/torva "libtorva.so.$version" "libtorva.so.$major " include/torva.h pkgconfig/torva.pc \
  cmake/torva/torvaConfig.cmake man1/torva.1 doc/torva/copyright; do
  grep -qF "$file" <<<"$contents" || fail "the package lacks $file"
done

# dpkg with a root and a database of its own; only the ldconfig of the
# package's scripts runs on this system (and finds nothing new there).
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
dpkg_root() { dpkg --root="$root" --log=/dev/null --force-depends --force-script-chrootless "$@"; }
if dpkg_root -i "$deb" >"$work/dpkg.log" 2>&1; then
  [ "$("$root/usr/bin/torva" --version)" = "torva $version" ] || fail "the installed torva is not $version"
  "$root/usr/bin/torva" list "$work/sample.iso" | grep ' docs/a\.txt$' >/dev/null ||
    fail "the installed torva does not list the sample"
  dpkg_root -r torva >>"$work/dpkg.log" 2>&1 || fail "dpkg cannot remove the package"
  left=$(find "$root" -path "$root/var" -prune -o -type f -print)
  [ -z "$left" ] || fail "removing the package left $left"
else
  cat "$work/dpkg.log" >&2
  fail "dpkg cannot install the package"
fi
exit $status
