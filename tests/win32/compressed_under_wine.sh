#!/usr/bin/env bash
# Compressed images under Wine: the reference host, built as torva.exe
# against the torva.dll beside it, lists and extracts CHD images that
# chdman makes here of an xorriso image (a CD with each CD codec, DVD-like
# and hard-disk units with the others) and, where python3 is at hand, a CSO
# image and an ECM image of literal records written here, as this side
# wrote the tree, and names each image's format.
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

names="cd.chd dvd.chd hd.chd"
if command -v python3 >/dev/null; then
  python3 - "$work/plain.iso" "$work" <<'PYTHON' || fail "writing the CSO and ECM images failed"
import struct, sys, zlib
plain = open(sys.argv[1], "rb").read()
# CSO version 1: an index of block positions, each block deflated without a
# header, or stored with the index's top bit where that is no smaller.
blocks = [plain[i:i + 2048] for i in range(0, len(plain), 2048)]
data, index, at = b"", [], 24 + 4 * (len(blocks) + 1)
for block in blocks:
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = packer.compress(block) + packer.flush()
    stored = packed if len(packed) < len(block) else block
    index.append(at | (0 if stored is packed else 0x80000000))
    data += stored
    at += len(stored)
index.append(at)
head = b"CISO" + struct.pack("<IQIBB2x", 24, len(plain), 2048, 1, 0)
open(sys.argv[2] + "/image.cso", "wb").write(head + struct.pack("<%dI" % len(index), *index) + data)
# ECM: records of literal bytes, the end, and the EDC of the whole image.
def record(kind, count):
    n = count - 1
    out = bytes([((n & 31) << 2) | kind | (0x80 if n >> 5 else 0)])
    n >>= 5
    while n:
        out += bytes([(n & 127) | (0x80 if n >> 7 else 0)])
        n >>= 7
    return out
table = []
for i in range(256):
    edc = i
    for _ in range(8):
        edc = (edc >> 1) ^ (0xD8018001 if edc & 1 else 0)
    table.append(edc)
edc = 0
for b in plain:
    edc = (edc >> 8) ^ table[(edc ^ b) & 0xFF]
ecm = b"ECM\0"
for i in range(0, len(plain), 1 << 20):
    piece = plain[i:i + (1 << 20)]
    ecm += record(0, len(piece)) + piece
ecm += record(0, 1 << 32) + struct.pack("<I", edc)
open(sys.argv[2] + "/image.ecm", "wb").write(ecm)
PYTHON
  names="$names image.cso image.ecm"
fi

info=$(host info "$(windows_path "$work/cd.chd")") || fail "info of cd.chd failed"
grep -q '^container  CHD version 5, CD: 1 track, cdlz cdzl cdfl$' <<<"$info" || fail "info does not name the CHD: $info"

for name in $names; do
  image=$(windows_path "$work/$name")
  host extract "$image" -o "$(windows_path "$work/out-$name")" >/dev/null || fail "extract of $name failed"
  diff -r "$src" "$work/out-$name" >&2 || fail "what $name extracts differs from its source"
done
exit $status
