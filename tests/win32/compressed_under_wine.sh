#!/usr/bin/env bash
# Compressed images under Wine: the reference host, built as torva.exe
# against the torva.dll beside it, lists and extracts CHD images that
# chdman makes here of an xorriso image (a CD with each CD codec, DVD-like
# and hard-disk units with the others) as this side wrote the tree, and
# names each image's format.
# Usage: compressed_under_wine.sh WINE_RUN TORVA_EXE
set -euo pipefail
wine_run=$1
torva=$2

. "$(dirname "$0")/reference_host.sh"

command -v chdman >/dev/null || exit 77
src=$work/src
mkdir -p "$src/docs"
printf 'small\n' >"$src/docs/small.txt"
head -c 300000 /dev/urandom >"$src/random.bin"
for n in $(seq 1 20000); do echo "row $n of a text that compresses"; done >"$src/rows.txt"
xorriso -as mkisofs -quiet -J -o "$work/plain.iso" "$src" 2>/dev/null

make_chd() {
  chdman "$1" -f -c "$2" -i "$work/plain.iso" -o "$work/$3" $4 >/dev/null 2>&1 || fail "chdman $1 -c $2 failed"
}
make_chd createcd cdlz,cdzl,cdfl cd.chd ""
make_chd createraw lzma,zlib,huff,flac dvd.chd "-hs 8192 -us 2048"
make_chd createhd zlib hd.chd ""

info=$(host info "$(windows_path "$work/cd.chd")") || fail "info of cd.chd failed"
grep -q '^container  CHD version 5, CD: 1 track, cdlz cdzl cdfl$' <<<"$info" || fail "info does not name the CHD: $info"

for name in cd.chd dvd.chd hd.chd; do
  image=$(windows_path "$work/$name")
  host extract "$image" -o "$(windows_path "$work/out-$name")" >/dev/null || fail "extract of $name failed"
  diff -r "$src" "$work/out-$name" >&2 || fail "what $name extracts differs from its source"
done
exit $status
