# Sourced by the release checks: a work folder, failures that let the check
# go on, and a sample image with the listing a host gives of it.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

status=0
fail() {
  echo "$1" >&2
  status=1
}

# $work/sample.iso, and in $work/sample.txt what small_host prints of it.
make_sample() {
  mkdir -p "$work/sample/docs"
  printf 'hello\n' >"$work/sample/readme.txt"
  printf 'ab\n' >"$work/sample/docs/a.txt"
  xorriso -as mkisofs -quiet -R -J -o "$work/sample.iso" "$work/sample" 2>/dev/null
  printf '%s\n' 'docs/ dir' 'docs\a.txt 3' 'readme.txt 6' >"$work/sample.txt"
}

# Runs a host built against the library on the sample and compares.
check_host() {
  local what=$1
  shift
  local out
  out=$("$@" "$work/sample.iso") || fail "$what: the host failed"
  [ "$(head -n 1 <<<"$out")" = "torva $version" ] || fail "$what: the library says it is $(head -n 1 <<<"$out")"
  diff "$work/sample.txt" <(tail -n +2 <<<"$out" | LC_ALL=C sort) >&2 || fail "$what: the host's listing differs"
}
