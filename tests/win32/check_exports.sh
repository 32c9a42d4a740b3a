#!/usr/bin/env bash
# Reads the export and import tables of the DLL: exactly the ten exports
# under their plain names with ordinals 1 to 10 in alphabetical order, and
# imports from KERNEL32 and msvcrt only (no runtime DLL of the compiler).
# Usage: check_exports.sh OBJDUMP DLL
set -euo pipefail
objdump=$1
dll=$2
table=$("$objdump" -p "$dll")

expected="1 TORVA_CloseFile
2 TORVA_DeleteNode
3 TORVA_ExpandTree
4 TORVA_ExtractISO
5 TORVA_GetFirstChild
6 TORVA_GetFullPath
7 TORVA_GetItemInfo
8 TORVA_GetNextSibling
9 TORVA_GetRootItem
10 TORVA_OpenFile"

# The name table lists each name with its ordinal less the ordinal base.
exports=$(awk '
  /^Ordinal Base/ { base = $3 }
  /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
  names && /^$/ { names = 0 }
  names { gsub(/[][]/, " "); print $1 + base, $2 }
' <<<"$table" | sort -n)
slots=$(printf '%d' "0x$(awk '/^\tExport Address Table/ { print $4; exit }' <<<"$table")")

status=0
if [ "$exports" != "$expected" ]; then
  echo "exports differ from the expected ten:" >&2
  diff <(echo "$expected") <(echo "$exports") >&2 || true
  status=1
fi
if [ "$slots" != 10 ]; then
  echo "the export address table has $slots entries, not 10" >&2
  status=1
fi

imports=$(awk '/DLL Name:/ { print $3 }' <<<"$table")
allowed='^(kernel32|msvcrt)\.dll$'
while read -r name; do
  if ! [[ ${name,,} =~ $allowed ]]; then
    echo "imports from $name, which is not a system DLL" >&2
    status=1
  fi
done <<<"$imports"
[ -n "$imports" ] || { echo "no import table found" >&2; status=1; }
exit $status
