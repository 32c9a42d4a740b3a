#!/usr/bin/env bash
# The reference host under Wine with names that no legacy code page holds:
# Greek, Japanese and emoji in the image's path, in the destination and in
# the items, two items whose names a best-fit mapping would join, and a
# path of more than 400 characters, each listed, named and extracted
# exactly. The same program without its manifest runs in code page 1252:
# it hands the plug-in the short forms of such paths, and a name that the
# code page cannot hold takes no other item.
# Usage: unicode_under_wine.sh WINE_RUN TORVA_EXE TORVA_LEGACY_EXE
set -euo pipefail
wine_run=$1
torva=$2
legacy=$3

. "$(dirname "$0")/reference_host.sh"

# The path column of a listing.
paths() { sed -E 's/^ *[^ ]+  [0-9-]+ [0-9:]+  [-dham]{4}  //'; }

place="$work/Ωμέγα 日本 😀"
src="$place/src"
mkdir -p "$src/日本"
printf 'omega\n' >"$src/Ωmega.txt"
printf 'O\n' >"$src/Omega.txt"
printf 'emoji\n' >"$src/日本/ファイル😀.txt"
xorriso -as mkisofs -quiet -J -joliet-utf16 -o "$place/six.iso" "$src" 2>/dev/null
image=$(windows_path "$place/six.iso")

listing=$(host list "$image" | paths) || fail "list failed"
[ "$listing" = $'Omega.txt\nΩmega.txt\n日本/\n日本/ファイル😀.txt' ] || fail "the listing differs: $listing"
json=$(host list --json "$image" '日本/*') || fail "list --json of a pattern failed"
grep -qF '"path":"日本/ファイル😀.txt","name":"ファイル😀.txt"' <<<"$json" || fail "the JSON lacks the name: $json"
info=$(host info "$image" 'Ωmega.txt' '日本') || fail "info of two items failed"
grep -qx 'item       /Ωmega.txt' <<<"$info" && grep -qx 'item       /日本' <<<"$info" || fail "info lacks an item: $info"
grep -Eqx 'files +2' <<<"$info" || fail "info does not count 2 files: $info"

# A console (Wine makes one for a terminal) takes the text as UTF-16; the
# totals line shows that it is one. Wine's console shows characters beyond
# U+FFFF as U+FFFD, so only those below are looked for.
console=$(script -qec "$(printf '%q ' "$wine_run" "$(windows_path "$torva")" list "$image")" /dev/null </dev/null |
  tr -d '\r')
for name in 'Ωmega.txt' '日本/ファイル'; do
  grep -qF "  $name" <<<"$console" || fail "the console lacks $name: $console"
done
grep -q '^3 files, 1 folder, 14 bytes$' <<<"$console" || fail "the console shows no totals line: $console"

out="$place/out Ω"
host extract "$image" -o "$(windows_path "$out")" >/dev/null || fail "extract into $out failed"
diff -r "$src" "$out" >&2 || fail "the volume extracted into $out differs from its source"
# Each name takes its own item, and only that one.
for item in Omega.txt Ωmega.txt; do
  host extract "$image" "$item" -o "$(windows_path "$place/one-$item")" >/dev/null || fail "extract of $item failed"
  [ "$(ls "$place/one-$item")" = "$item" ] || fail "naming $item gave: $(ls "$place/one-$item")"
  cmp "$src/$item" "$place/one-$item/$item" || fail "naming $item gave another file"
done
host extract "$image" '日本' -o "$(windows_path "$place/named 日本")" >/dev/null || fail "extract of 日本 failed"
cmp "$src/日本/ファイル😀.txt" "$place/named 日本/日本/ファイル😀.txt" || fail "the named folder differs"

# Deep folders: the file's Windows path is more than 400 characters long,
# its deepest folders' more than 260. Its time is set as well.
deep="$work/deep"
folder="$deep/src"
for n in 1 2 3 4 5 6 7; do folder="$folder/folder $n with a long name to make a deep path, Ωμέγα 日本"; done
mkdir -p "$folder"
printf 'deep\n' >"$folder/the file at the bottom 😀.txt"
TZ=America/New_York touch -d '2001-02-03 04:05:06' "$folder/the file at the bottom 😀.txt"
xorriso -as mkisofs -quiet -J -joliet-long -joliet-utf16 -o "$deep/deep.iso" "$deep/src" 2>/dev/null
host extract "$(windows_path "$deep/deep.iso")" -o "$(windows_path "$deep/out")" >/dev/null || fail "extract of deep.iso failed"
deepest=$(cd "$deep/out" && find . -type f)
length=$(python3 -c 'import sys; print(len(sys.argv[1].encode("utf-16-le")) // 2)' "$(windows_path "$deep/out/${deepest#./}")")
[ "$length" -gt 400 ] || fail "the deepest path has $length characters, not more than 400"
diff -r "$deep/src" "$deep/out" >&2 || fail "the deep tree extracted differs from its source"
[ "$(stat -c %Y "$folder/the file at the bottom 😀.txt")" = "$(stat -c %Y "$deep/out/$deepest")" ] ||
  fail "the deepest file has not the time of its source"

# Standard output NUL takes the listing as a file does.
"$wine_run" cmd /c "$(windows_path "$torva") list $(windows_path "$deep/deep.iso") > NUL" || fail "list into NUL failed"

# The legacy code page: short forms for the image and the destination, '?'
# for what the code page lacks, and no best fit between Omega and Ωmega.
legacy() { "$wine_run" "$(windows_path "$legacy")" "$@" | tr -d '\r'; }
listing=$(legacy list "$image" | paths) || fail "list in code page 1252 failed"
[ "$listing" = $'??/\n??/??????.txt\n?mega.txt\nOmega.txt' ] || fail "the listing in code page 1252 differs: $listing"
legacy extract "$image" Omega.txt -o "$(windows_path "$place/legacy Ω")" >/dev/null || fail "extract in 1252 failed"
cmp "$src/Omega.txt" "$place/legacy Ω/Omega.txt" || fail "naming Omega.txt in code page 1252 gave another file"
legacy_status=0
legacy extract "$image" Ωmega.txt -o "$(windows_path "$place/legacy Ω")" >/dev/null 2>"$work/err" || legacy_status=$?
[ "$legacy_status" -eq 2 ] || fail "naming Ωmega.txt in code page 1252 exited with $legacy_status, not 2"
grep -q 'the code page cannot hold that name' "$work/err" || fail "no word on the name: $(cat "$work/err")"
# A path outside the code page without a short form (there is no such file).
legacy_status=0
legacy list "$(windows_path "$place/Ωnone.iso")" >/dev/null 2>"$work/err" || legacy_status=$?
[ "$legacy_status" -eq 2 ] || fail "a missing image outside code page 1252 exited with $legacy_status, not 2"
grep -q 'cannot be handed to the plug-in: .* it has no short name' "$work/err" ||
  fail "no word on the path without a short form: $(cat "$work/err")"
exit $status
