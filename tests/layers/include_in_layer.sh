#!/usr/bin/env bash
# include_in_layer.sh COMPILER LAYERS INCLUDE: compiles one include in each
# layer's view of the sources; fails when a layer misses a folder below it
# or sees one above it.
set -euo pipefail
compiler=$1 layers=$2 include=$3
order=(text platform image tree iso9660 udf extract plugin)
header() {
  case $1 in
    text) echo text/Utf8.h ;;
    platform) echo platform/File.h ;;
    image) echo image/Disc.h ;;
    tree) echo tree/Node.h ;;
    iso9660) echo iso9660/IsoReader.h ;;
    udf) echo udf/UdfReader.h ;;
    extract) echo extract/Extraction.h ;;
    plugin) echo plugin/FileISO.h ;;
  esac
}
compiles() {
  echo "#include \"$2\"" | "$compiler" -std=c++17 -fsyntax-only -I "$layers/$1" -I "$include" -x c++ - 2>/dev/null
}
# Whether the header can be found at all, whatever it includes in turn.
finds() {
  printf '#if !__has_include("%s")\n#error\n#endif\n' "$2" |
    "$compiler" -std=c++17 -fsyntax-only -I "$layers/$1" -I "$include" -x c++ - 2>/dev/null
}
status=0
for ((i = 0; i < ${#order[@]}; ++i)); do
  layer=${order[i]}
  for ((j = 0; j < ${#order[@]}; ++j)); do
    # iso9660 and udf stand side by side: neither sees the other.
    if ((j <= i)) && ! { [ "$layer" = udf ] && [ "${order[j]}" = iso9660 ]; }; then
      compiles "$layer" "$(header "${order[j]}")" || { echo "$layer does not see ${order[j]}"; status=1; }
    elif finds "$layer" "$(header "${order[j]}")"; then
      echo "$layer sees ${order[j]}, which lies above it"
      status=1
    fi
  done
done
exit $status
