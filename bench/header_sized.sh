#!/bin/sh
# Peak memory of page making for pictures whose headers declare 16384 x 16384
# while their files hold a few bytes (bench/header_sized.py).
# Usage: bench/header_sized.sh [BUILD_DIR] [COUNT] [--interlaced]
set -eu
build=${1:-_build}
count=${2:-8}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$(dirname "$0")/header_sized.py" "$work/in" --count "$count" ${3:-}
/usr/bin/time -v "$build/bin/quorvel-cli" --config "$work/absent.dat" --pages-only "$work/out" "$work"/in/* \
  2>"$work/time.txt" >/dev/null
grep -E "Maximum resident set size|Elapsed \(wall clock\)" "$work/time.txt"
echo "pages: $(ls "$work/out" | wc -l)"
