#!/usr/bin/env bash
# Rock Ridge and El Torito under Wine: the reference host, built as torva.exe
# against the torva.dll beside it, lists and extracts a genisoimage -R image
# (relocated folders, long and accented names) as this side wrote it, and
# shows the boot images of a bootable xorriso image and of Debian's ipxe
# image in [BOOT] with the sizes 7-Zip gives them; xorriso's zisofs files
# come out inflated.
# Usage: rock_ridge_under_wine.sh WINE_RUN TORVA_EXE
set -euo pipefail
wine_run=$1
torva=$2

. "$(dirname "$0")/reference_host.sh"

accented=$'\xc3\xa9t\xc3\xa9 caf\xc3\xa9.txt'  # UTF-8, as Rock Ridge records it and the host (by its manifest) shows it
long='A very long directory name for testing'
deep=d1/d2/d3/d4/d5/d6/d7/d8/d9/d10
src=$work/src
mkdir -p "$src/$long" "$src/$deep"
printf 'accented\n' >"$src/$accented"
printf 'long\n' >"$src/$long/a file with a long name.txt"
printf 'deep\n' >"$src/$deep/deep.txt"
genisoimage -quiet -R -o "$work/rr.iso" "$src" 2>/dev/null
image=$(windows_path "$work/rr.iso")

listing=$(host list "$image") || fail "list of the Rock Ridge image failed"
grep -q "  ${accented}\$" <<<"$listing" || fail "the listing lacks the accented name: $listing"
grep -q "  $long/a file with a long name\.txt\$" <<<"$listing" || fail "the listing lacks the long names: $listing"
grep -q "  $deep/deep\.txt\$" <<<"$listing" || fail "the relocated folder is not in place: $listing"
grep -qi 'rr_moved' <<<"$listing" && fail "rr_moved is shown: $listing"
host extract "$image" -o "$(windows_path "$work/all")" >/dev/null || fail "extract of the Rock Ridge image failed"
# Wine gives the file system the name in Unicode again.
diff -r "$src" "$work/all" >&2 || fail "the extracted volume differs from its source"

# Files stored compressed in zisofs blocks, with Rock Ridge alone and with
# a Joliet tree whose records say nothing of it: they come out inflated.
zsrc=$work/zsrc
mkdir -p "$zsrc/sub"
for n in 1 2 3 4 5 6 7 8 9; do echo "line $n of a text that deflates well"; done >"$zsrc/line"
for n in $(seq 1 20000); do echo "row $n of a longer text"; done >"$zsrc/sub/several blocks.txt"
for joliet in off on; do
  xorriso -outdev "$work/z-$joliet.iso" -joliet $joliet -map "$zsrc" / -set_filter_r --zisofs / -- -commit \
    >/dev/null 2>&1 || fail "xorriso failed to write the zisofs image"
  image=$(windows_path "$work/z-$joliet.iso")
  host extract "$image" -o "$(windows_path "$work/z-$joliet")" >/dev/null || fail "extract of zisofs files failed"
  diff -r "$zsrc" "$work/z-$joliet" >&2 || fail "zisofs files (Joliet $joliet) differ from their source"
done
size=$(stat -c %s "$zsrc/sub/several blocks.txt")
listing=$(host list "$(windows_path "$work/z-off.iso")") || fail "list of the zisofs image failed"
grep -Eq "^ +$size .*  sub/several blocks\.txt\$" <<<"$listing" || fail "not listed at the inflated size: $listing"

boot=$work/boot
mkdir -p "$boot/boot"
head -c 2048 /dev/urandom >"$boot/boot/bios.img"
head -c 6144 /dev/urandom >"$boot/boot/efi.img"
xorriso -as mkisofs -quiet -R -J -b boot/bios.img -no-emul-boot -boot-load-size 4 -eltorito-alt-boot \
  -e boot/efi.img -no-emul-boot -o "$work/boot.iso" "$boot" 2>/dev/null
image=$(windows_path "$work/boot.iso")
listing=$(host list "$image") || fail "list of the bootable image failed"
grep -Eq '^ +2048 .*  \[BOOT\]/1-BIOS-NoEmulation\.img$' <<<"$listing" || fail "no BIOS boot image: $listing"
grep -Eq '^ +6144 .*  \[BOOT\]/2-UEFI-NoEmulation\.img$' <<<"$listing" || fail "no EFI boot image: $listing"
# The host takes '[' as the start of a pattern; "[[]" is the bracket itself.
host extract "$image" '[[]BOOT]/2-UEFI-NoEmulation.img' -o "$(windows_path "$work/one")" >/dev/null ||
  fail "extract of a boot image failed"
cmp "$boot/boot/efi.img" "$work/one/2-UEFI-NoEmulation.img" || fail "the extracted boot image differs"

ipxe=$(dpkg -L ipxe 2>/dev/null | grep '\.iso$' | head -n 1 || true)
if [ -n "$ipxe" ]; then
  listing=$(host list "$(windows_path "$ipxe")") || fail "list of $ipxe failed"
  grep -Eq '^ +884736 .*  \[BOOT\]/2-UEFI-NoEmulation\.img$' <<<"$listing" || fail "ipxe's EFI image: $listing"
else
  fail "ipxe is not installed (scripts/setup installs it)"
fi
exit $status
