#!/usr/bin/env bash
# Takes the first C block of the README and compiles it with every warning
# as an error, so the example a host author copies keeps working.
# Usage: compile_example.sh README INCLUDE_DIR C_COMPILER
set -euo pipefail
readme=$1
include=$2
cc=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk '/^```c$/ { inside = 1; next } /^```$/ && inside { exit } inside { print }' "$readme" >"$work/example.c"
[ -s "$work/example.c" ] || { echo "no C example in $readme" >&2; exit 1; }
"$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror -I"$include" -c "$work/example.c" -o "$work/example.o"
