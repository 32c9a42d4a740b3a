#!/usr/bin/env bash
# The reference host, built as torva.exe, under Wine against the torva.dll
# beside it: it lists, sums up and extracts an image made here by
# genisoimage, names with an accent included, and gives the files and
# folders it writes the times the image records; asks nothing when
# standard input is NUL or a file; shows paths with '\' alone and takes '\'
# in paths inside the image; finds its own release in the DLL's version
# resource, and an older plug-in's in its own; ends quietly when the reader
# of its listing leaves; and names the file that a copy of the image cut
# short ends inside and a folder it cannot make; and reads the same tree
# through a cue sheet.
# Usage: reference_host_under_wine.sh WINE_RUN TORVA_EXE OLDER_DLL
# (OLDER_DLL: the plug-in with the version resource of release 0.9.0)
set -euo pipefail
wine_run=$1
torva=$2
older=$3

. "$(dirname "$0")/reference_host.sh"

accented=$'\xc3\xa9t\xc3\xa9.txt'   # "été.txt" in UTF-8, as this side and the host (by its manifest) name it
src=$work/src
mkdir -p "$src/A/B"
printf 'accented\n' >"$src/$accented"
printf 'deep\n' >"$src/A/B/deep.txt"
head -c 20000 /dev/urandom >"$src/A/blocks.bin"
TZ=America/New_York touch -d '2001-02-03 04:05:06' "$src/A/B/deep.txt"
TZ=America/New_York touch -d '1999-12-31 23:59:59' "$src/A/blocks.bin" "$src/A/B"
TZ=Asia/Tokyo genisoimage -quiet -J -input-charset UTF-8 -o "$work/image.iso" "$src" 2>/dev/null
image=$(windows_path "$work/image.iso")

listing=$(host list "$image") || fail "list failed"
grep -q "${accented}\$" <<<"$listing" || fail "the listing lacks the accented name: $listing"
utc=$(host list --utc "$image" A/B/deep.txt) || fail "list --utc failed"
grep -q '  2001-02-03 09:05:06  ----  A/B/deep\.txt$' <<<"$utc" || fail "the listing lacks A/B/deep.txt: $utc"
json=$(host list --json "$image" "$accented") || fail "list --json failed"
grep -q "\"name\":\"$accented\"" <<<"$json" || fail "the JSON does not give the accented name in UTF-8: $json"
info=$(host info "$image") || fail "info failed"
grep -Eq '^files +3$' <<<"$info" || fail "info does not count 3 files: $info"
# The DLL's version resource names the program's own release, so neither
# shows the plug-in's apart.
grep -Eq '^torva +[0-9]+\.[0-9]+\.[0-9]+$' <<<"$info" || fail "info does not show one release: $info"
version=$(host --version)
[[ $version =~ ^torva\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version shows $version"
version=$(host --plugin "$(windows_path "$older")" --version)
[[ $version =~ ^torva\ [0-9]+\.[0-9]+\.[0-9]+\ \(plug-in\ 0\.9\.0\)$ ]] ||
  fail "--version with an older plug-in shows $version"

host extract "$image" -o "$(windows_path "$work/all")" >/dev/null || fail "extract of the volume failed"
diff -r "$src" "$work/all" >&2 || fail "the extracted volume differs from its source"
for item in A/B/deep.txt A/blocks.bin A/B; do
  [ "$(stat -c %Y "$src/$item")" = "$(stat -c %Y "$work/all/$item")" ] ||
    fail "$item has not the time of its source: $(stat -c %y "$src/$item" "$work/all/$item")"
done
# A device name is written in its safe form, which gets the time as well.
mkdir -p "$work/device"
printf 'aux\n' >"$work/device/aux.h"
TZ=America/New_York touch -d '2003-04-05 06:07:08' "$work/device/aux.h"
TZ=Asia/Tokyo genisoimage -quiet -J -o "$work/device.iso" "$work/device" 2>/dev/null
host extract "$(windows_path "$work/device.iso")" -o "$(windows_path "$work/device-out")" >/dev/null ||
  fail "extract of aux.h failed"
[ "$(stat -c %Y "$work/device/aux.h")" = "$(stat -c %Y "$work/device-out/_aux.h" 2>/dev/null)" ] ||
  fail "_aux.h has not the time of aux.h: $(ls -l --full-time "$work/device-out")"
host extract "$image" "$accented" -o "$(windows_path "$work/one")" >/dev/null || fail "extract of one file failed"
cmp "$src/$accented" "$work/one/$accented" || fail "the file extracted on its own differs"

# No console: existing files (deep.txt and blocks.bin) are kept and
# reported, the rest is extracted,
# and nothing is asked, whether input is NUL or a file that says yes.
printf 'y\ny\ny\n' >"$work/answers"
for input in NUL file; do
  printf 'old\n' >"$work/all/A/B/deep.txt"
  rm "$work/all/$accented"
  run_status=0
  if [ "$input" = NUL ]; then
    "$wine_run" cmd /c "$(windows_path "$torva") extract $image -o $(windows_path "$work/all") < NUL" \
      >/dev/null 2>"$work/err" || run_status=$?
  else
    "$wine_run" "$(windows_path "$torva")" extract "$image" -o "$(windows_path "$work/all")" \
      <"$work/answers" >/dev/null 2>"$work/err" || run_status=$?
  fi
  [ "$run_status" -eq 1 ] || fail "input from $input: status $run_status, not 1"
  ! grep -q Overwrite "$work/err" || fail "input from $input: a question was asked: $(cat "$work/err")"
  grep -q 'kept 2 existing file' "$work/err" || fail "input from $input: no report of the kept file: $(cat "$work/err")"
  [ "$(cat "$work/all/A/B/deep.txt")" = old ] || fail "input from $input: the existing file was replaced"
  cmp -s "$src/$accented" "$work/all/$accented" || fail "input from $input: the missing file was not extracted"
done

# One separator in what the host shows; '\' between the components of a
# path inside the image.
shown=$(host extract -v "$image" -o "$(windows_path "$work/shown")" 2>/dev/null) || fail "extract -v failed"
grep -qxF "$(windows_path "$work/shown")\A\B\deep.txt" <<<"$shown" || fail "a path shown with mixed separators: $shown"
! grep -q / <<<"$shown" || fail "a '/' in the paths shown: $shown"
host extract "$image" 'A\B\deep.txt' -o "$(windows_path "$work/named")" >/dev/null || fail "extract of A\B\deep.txt failed"
cmp "$src/A/B/deep.txt" "$work/named/deep.txt" || fail "the file named with backslashes differs"

# A listing far longer than a pipe holds, and a reader that leaves after
# its first line.
mkdir -p "$work/many"
for n in $(seq 1 3000); do : >"$work/many/file-with-a-long-name-that-fills-the-pipe-quickly-$n.txt"; done
xorriso -as mkisofs -quiet -J -joliet-long -input-charset UTF-8 -o "$work/many.iso" "$work/many" 2>/dev/null
{
  listed=0
  "$wine_run" "$(windows_path "$torva")" list "$(windows_path "$work/many.iso")" 2>"$work/err" || listed=$?
  echo "$listed" >"$work/status"
} | head -n 1 >/dev/null
pipe_status=$(cat "$work/status")
[ ! -s "$work/err" ] || fail "the host spoke when its reader left: $(cat "$work/err")"
[ "$pipe_status" -eq 141 ] || fail "the host ended with status $pipe_status when its reader left, not 141"

# Cut 10000 bytes into blocks.bin's data.
at=$(python3 -c 'import sys; print(open(sys.argv[1], "rb").read().find(open(sys.argv[2], "rb").read()))' \
  "$work/image.iso" "$src/A/blocks.bin")
head -c $((at + 10000)) "$work/image.iso" >"$work/cut.iso"
cut_status=0
"$wine_run" "$(windows_path "$torva")" extract "$(windows_path "$work/cut.iso")" -o "$(windows_path "$work/cut")" \
  >/dev/null 2>"$work/cut.err" || cut_status=$?
[ "$cut_status" -eq 1 ] || fail "extract of the cut image exited with $cut_status, not 1"
tr -d '\r' <"$work/cut.err" | grep -q 'blocks\.bin: the image ends inside this file: 9\.8 KiB of 19\.5 KiB written$' ||
  fail "the cut file is not named: $(cat "$work/cut.err")"
cmp -n 10000 "$src/A/blocks.bin" "$work/cut/A/blocks.bin" || fail "the cut file does not hold what the image does"

# A file where the folder A goes: the folder is named once, with its cause.
mkdir -p "$work/blocked"
: >"$work/blocked/A"
blocked_status=0
"$wine_run" "$(windows_path "$torva")" extract "$image" -o "$(windows_path "$work/blocked")" \
  >/dev/null 2>"$work/blocked.err" || blocked_status=$?
[ "$blocked_status" -eq 1 ] || fail "extract over a blocked folder exited with $blocked_status, not 1"
[ "$(tr -d '\r' <"$work/blocked.err" | grep -c 'blocked\\A: cannot create the folder: ')" -eq 1 ] ||
  fail "the blocked folder is not named once: $(cat "$work/blocked.err")"

# A cue sheet passed by its Windows path: an audio track first, the data
# track in a second file whose volume starts where the sheet puts it, named
# with a folder of another machine that is dropped.
disc="$work/My Disc"
mkdir -p "$disc"
head -c $((300 * 2352)) /dev/zero >"$disc/Track 01.bin"
genisoimage -quiet -J -input-charset UTF-8 -C 0,300 -o "$disc/Track 02.iso" "$src" 2>/dev/null
printf 'FILE "Track 01.bin" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n' >"$disc/disc.cue"
printf 'FILE "D:\\rips\\Track 02.iso" BINARY\r\n  TRACK 02 MODE1/2048\r\n    INDEX 01 00:00:00\r\n' >>"$disc/disc.cue"
sheet=$(windows_path "$disc/disc.cue")
info=$(host info "$sheet") || fail "info of the cue sheet failed"
grep -q 'cue sheet, track 2: MODE1/2048' <<<"$info" || fail "info does not name the sheet's track: $info"
host extract "$sheet" -o "$(windows_path "$work/sheet")" >/dev/null || fail "extract through the cue sheet failed"
diff -r "$src" "$work/sheet" >&2 || fail "the volume extracted through the cue sheet differs from its source"
exit $status
