#!/usr/bin/env bash
# torva.exe under Wine changes nothing but its own output: a hard link to a
# file outside the destination keeps its content when its name there is
# replaced; the image, extracted into its own folder with --overwrite, is
# refused by name and stays whole; a link where a folder goes (a POSIX
# link, which Wine shows as a reparse point) is named and never followed,
# nor does its target get a folder's date.
# Usage: safe_extract_under_wine.sh WINE_RUN TORVA_EXE
set -euo pipefail
wine_run=$1
torva=$2

. "$(dirname "$0")/reference_host.sh"

src=$work/src
mkdir -p "$src/docs/sub" "$work/elsewhere"
printf 'top\n' >"$src/top.txt"
printf 'a\n' >"$src/docs/a.txt"
printf 'b\n' >"$src/docs/sub/b.txt"
printf 'victim\n' >"$work/elsewhere/victim"
touch -d '2020-01-01 00:00:00' "$work/elsewhere"
genisoimage -quiet -J -input-charset UTF-8 -o "$work/image.iso" "$src" 2>/dev/null
image=$(windows_path "$work/image.iso")

# A hard link of a file outside.
mkdir -p "$work/hard"
printf 'mine\n' >"$work/keep.txt"
ln "$work/keep.txt" "$work/hard/top.txt"
host extract "$image" -o "$(windows_path "$work/hard")" --overwrite >/dev/null 2>"$work/hard.err" ||
  fail "extract over a hard link failed: $(cat "$work/hard.err")"
[ "$(cat "$work/keep.txt")" = mine ] || fail "the file outside was written through its hard link"
[ "$(cat "$work/hard/top.txt")" = top ] || fail "the hard link's name was not replaced"
ls -A "$work/hard" | grep -q '^\.torva-' && fail "a temporary file was left: $(ls -A "$work/hard")"

# The image in its own folder, holding itself.
mkdir -p "$work/self/src"
printf 'inner\n' >"$work/self/src/self.iso"
printf 'z\n' >"$work/self/src/z.txt"
genisoimage -quiet -J -o "$work/self/self.iso" "$work/self/src" 2>/dev/null
cp "$work/self/self.iso" "$work/self.copy"
self_status=0
"$wine_run" "$(windows_path "$torva")" extract "$(windows_path "$work/self/self.iso")" \
  -o "$(windows_path "$work/self")" --overwrite >/dev/null 2>"$work/self.err" || self_status=$?
[ "$self_status" -eq 1 ] || fail "extract onto the image exited with $self_status, not 1"
tr -d '\r' <"$work/self.err" | grep -q 'self\.iso: refusing to overwrite the image being read$' ||
  fail "the image is not named: $(cat "$work/self.err")"
cmp -s "$work/self/self.iso" "$work/self.copy" || fail "the image was changed"
[ "$(cat "$work/self/z.txt")" = z ] || fail "the file after the image was not extracted"

# A link where the folder docs goes.
mkdir -p "$work/linked"
ln -s ../elsewhere "$work/linked/docs"
link_status=0
"$wine_run" "$(windows_path "$torva")" extract "$image" -o "$(windows_path "$work/linked")" \
  >/dev/null 2>"$work/linked.err" || link_status=$?
[ "$link_status" -eq 1 ] || fail "extract over a linked folder exited with $link_status, not 1"
[ "$(ls -A "$work/elsewhere")" = victim ] || fail "files were made through the link: $(ls -A "$work/elsewhere")"
[ "$(stat -c %Y "$work/elsewhere")" = "$(date -d '2020-01-01 00:00:00' +%s)" ] ||
  fail "the link's target got a folder's date"
tr -d '\r' <"$work/linked.err" | grep -q 'linked\\docs is a link: not followed$' ||
  fail "the link is not named: $(cat "$work/linked.err")"
[ "$(cat "$work/linked/top.txt")" = top ] || fail "the file beside the link was not extracted"
exit $status
