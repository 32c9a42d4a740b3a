#!/usr/bin/env bash
# cmake --install into a DESTDIR: the library with its soname and links, the
# header, pkg-config and CMake package files, the command and its manual;
# a small host built against it once with pkg-config and once with
# find_package lists a sample image, and so does the installed command.
# Usage: install.sh LINUX_BUILD VERSION
set -euo pipefail
build=$1
version=$2
. "$(dirname "$0")/common.sh"
make_sample

root=$work/root
DESTDIR=$root cmake --install "$build" >/dev/null
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
library=$(find "$root" -name "libtorva.so.$version")
[ -n "$library" ] || fail "no libtorva.so.$version installed"
libdir=$(dirname "$library")
major=${version%%.*}
readelf -d "$library" | grep "SONAME.*\[libtorva.so.$major\]" >/dev/null || fail "the library's soname is not libtorva.so.$major"
[ "$(readlink "$libdir/libtorva.so.$major")" = "libtorva.so.$version" ] || fail "no link libtorva.so.$major"
# The ten exports and the version string, nothing else.
symbols=$(nm -D --defined-only "$library" | awk '{ print $3 }' | LC_ALL=C sort | tr '\n' ' ')
expected="TORVA_CloseFile TORVA_DeleteNode TORVA_ExpandTree TORVA_ExtractISO TORVA_GetFirstChild TORVA_GetFullPath \
TORVA_GetItemInfo TORVA_GetNextSibling TORVA_GetRootItem TORVA_OpenFile torva_version "
[ "$symbols" = "$expected" ] || fail "the library defines $symbols"
[ "$(readlink "$libdir/libtorva.so")" = "libtorva.so.$major" ] || fail "no link libtorva.so"
for file in include/torva.h bin/torva share/man/man1/torva.1 share/doc/torva/copyright; do
  [ -f "$root$prefix/$file" ] || fail "$file is not installed"
done
[ -f "$libdir/cmake/torva/torvaConfig.cmake" ] || fail "no CMake package"
for command in list info extract; do
  grep -q "^\\.SH \"TORVA $command\"" "$root$prefix/share/man/man1/torva.1" || fail "the manual lacks $command"
done

export PKG_CONFIG_PATH=$libdir/pkgconfig PKG_CONFIG_SYSROOT_DIR=$root
# The prefix's own folders too: they lie in the DESTDIR here.
export PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 PKG_CONFIG_ALLOW_SYSTEM_LIBS=1
[ "$(pkg-config --modversion torva)" = "$version" ] || fail "pkg-config gives version $(pkg-config --modversion torva)"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror -o "$work/pkg-config-host" "$here/small_host.c" $(pkg-config --cflags --libs torva) ||
  fail "the host does not build with pkg-config"
LD_LIBRARY_PATH=$libdir check_host "pkg-config" "$work/pkg-config-host"

if cmake -S "$here/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$root$prefix" -DTORVA_VERSION="$version" \
  >"$work/consumer.log" 2>&1 && cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1; then
  # The build keeps the library's folder in the program's run path.
  check_host "find_package" "$work/consumer/small_host"
else
  cat "$work/consumer.log" >&2
  fail "the host does not build with find_package(torva)"
fi

[ "$("$root$prefix/bin/torva" --version)" = "torva $version" ] || fail "the installed torva is not $version"
"$root$prefix/bin/torva" list "$work/sample.iso" | grep ' docs/a\.txt$' >/dev/null ||
  fail "the installed torva does not list the sample through the installed library"
exit $status
