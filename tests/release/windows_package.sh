#!/usr/bin/env bash
# The Windows package: exactly its files; each DLL and program of the
# machine its folder names, without debug information or a link time, with
# its version resource, each DLL with the ten exports and its imports from
# KERNEL32 and msvcrt alone; each torva.exe under Wine lists a sample image
# through the torva.dll beside it; the text files with Windows line ends;
# the zip one fixed time throughout and made again the same from its files;
# the debug files in the zip beside it.
# Usage: windows_package.sh DIST VERSION WINE_RUN
set -euo pipefail
dist=$1
version=$2
wine_run=$3
. "$(dirname "$0")/common.sh"
make_sample
zip=$dist/torva-$version-windows.zip
debug_zip=$dist/torva-$version-windows-debug.zip
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# Unpacks a zip into a folder and prints the time of its entries, as a
# SOURCE_DATE_EPOCH, once for each distinct one.
unpack() {
  python3 - "$1" "$2" <<'PY'
import calendar, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    archive.extractall(sys.argv[2])
    for moment in sorted({calendar.timegm(i.date_time + (0, 0, 0)) for i in archive.infolist()}):
        print(moment)
PY
}

moments=$(unpack "$zip" "$work/package")
[ "$(wc -l <<<"$moments")" = 1 ] || fail "the zip's entries have more than one time: $moments"
names=$(cd "$work/package" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
expected="CHANGELOG.txt LICENSE.txt README.txt include/torva.h x64/torva.dll x64/torva.exe x86/torva.dll x86/torva.exe "
[ "$names" = "$expected" ] || fail "the package holds $names"
SOURCE_DATE_EPOCH=$moments "$here/../../scripts/make-zip" "$work/again.zip" "$work/package"
cmp -s "$zip" "$work/again.zip" || fail "the zip is not what its files and time give"
for text in README.txt LICENSE.txt CHANGELOG.txt; do
  [ "$(grep -c $'\r$' "$work/package/$text")" = "$(wc -l <"$work/package/$text")" ] ||
    fail "$text does not end its lines as Windows does"
done
grep -q "MIT License" "$work/package/LICENSE.txt" || fail "the licence is not in the package"
unpack "$debug_zip" "$work/debug" >/dev/null

# Whether a file holds a text in UTF-16, as a version resource's values are.
has_utf16() {
  python3 -c 'import sys; sys.exit(sys.argv[2].encode("utf-16-le") not in open(sys.argv[1], "rb").read())' "$1" "$2"
}

check_file() {
  local objdump=$1 format=$2 file=$3 name
  name=$(basename "$file")
  "$objdump" -f "$file" | grep "file format $format\$" >/dev/null || fail "$file is not $format"
  ! "$objdump" -h "$file" | grep '\.debug_' >/dev/null || fail "$file keeps debug information"
  "$objdump" -p "$file" | grep -E $'^Time/Date\t+Thu Jan  1 00:00:00 1970$' >/dev/null || fail "$file has a link time"
  "$objdump" -s -j .gnu_debuglink "$file" | grep "$name.deb" >/dev/null || fail "$file does not name its debug file"
  [ -f "$work/debug/$(basename "$(dirname "$file")")/$name.debug" ] || fail "no debug file for $file"
  for value in "$version" "$name" "Copyright" ; do
    has_utf16 "$file" "$value" || fail "the version resource of $file lacks $value"
  done
}

for pair in x86:i686:pei-i386 x64:x86_64:pei-x86-64; do
  IFS=: read -r folder arch format <<<"$pair"
  objdump=$arch-w64-mingw32-objdump
  check_file "$objdump" "$format" "$work/package/$folder/torva.dll"
  check_file "$objdump" "$format" "$work/package/$folder/torva.exe"
  bash "$here/../win32/check_exports.sh" "$objdump" "$work/package/$folder/torva.dll" || fail "$folder/torva.dll's tables"
done

# wine-run keeps its prefix beside itself.
mkdir -p "$(dirname "$wine_run")/wine-prefix"
if "$wine_run" --server -p; then
  trap '"$wine_run" --server -k || true; rm -rf "$work"' EXIT
fi
"$wine_run" wineboot --init </dev/null >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; exit 1; }
for folder in x86 x64; do
  exe=$(windows_path "$work/package/$folder/torva.exe")
  shown=$("$wine_run" "$exe" --version </dev/null | tr -d '\r') || fail "$folder/torva.exe does not run"
  [ "$shown" = "torva $version" ] || fail "$folder/torva.exe says $shown"
  listing=$("$wine_run" "$exe" list "$(windows_path "$work/sample.iso")" </dev/null | tr -d '\r') ||
    fail "$folder/torva.exe cannot list the sample"
  grep -q ' docs/a\.txt$' <<<"$listing" || fail "$folder/torva.exe's listing lacks docs/a.txt: $listing"
done
exit $status
