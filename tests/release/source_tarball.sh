#!/usr/bin/env bash
# The source tarball holds the sources under torva-VERSION/, with the
# licence and the changelog, at the version released.
# Usage: source_tarball.sh DIST VERSION
set -euo pipefail
dist=$1
version=$2
. "$(dirname "$0")/common.sh"

tar -xzf "$dist/torva-$version.tar.gz" -C "$work" || fail "the tarball does not unpack"
top=$work/torva-$version
for file in CMakeLists.txt LICENSE README.md CHANGELOG.md include/torva.h scripts/release; do
  [ -f "$top/$file" ] || fail "the tarball lacks $file"
done
grep -q "project(torva VERSION $version " "$top/CMakeLists.txt" || fail "the tarball's CMakeLists.txt is not $version"
exit $status
