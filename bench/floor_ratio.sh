#!/usr/bin/env bash
# Times quorvel-cli --pages-only against the floor of a picture build (decode,
# crop, encode in the page format, two threads; see floor.c's README) on the
# same pictures, alternating the two so that a passing load hits both alike,
# and prints the medians and their ratio. Then encodes both sets of pages with
# the floor's own encoder, which shows how much of the gap is deflate's cost
# on resampled pages against cropped ones.
#
# Usage: bench/floor_ratio.sh FLOOR_C BUILD_DIR RUNS PICTURE...
#   FLOOR_C    path of floor.c (compiled into a temporary folder, not kept)
#   BUILD_DIR  Quorvel build folder with bin/quorvel-cli
#   RUNS       runs of each side (the median counts)
set -euo pipefail
[ $# -ge 4 ] || { sed -n '2,13p' "$0"; exit 2; }
floor_c=$1 build_dir=$2 runs=$3
shift 3
work=$(mktemp -d "${TMPDIR:-/tmp}/floor-ratio.XXXXXX")
trap 'rm -rf "$work"' EXIT
cc -O2 "$floor_c" -o "$work/floor" -ljpeg -lpng -lgif -lz -lpthread
cli="$build_dir/bin/quorvel-cli"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

seconds() { # command...: wall seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/floor.times"
: >"$work/quorvel.times"
for ((run = 1; run <= runs; run++)); do
  rm -rf "$work/floor-out" "$work/quorvel-out"
  mkdir -p "$work/floor-out"
  seconds "$work/floor" pages 2 6 8 "$work/floor-out" "$@" >>"$work/floor.times"
  seconds "$cli" --config "$work/absent.dat" --compression 6 --pages-only "$work/quorvel-out" "$@" >>"$work/quorvel.times"
done
floor=$(median <"$work/floor.times")
quorvel=$(median <"$work/quorvel.times")
printf 'pictures %d, runs %d (medians), load average %s\n' $# "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'floor   %.3f s  (%s)\n' "$floor" "$(tr '\n' ' ' <"$work/floor.times")"
printf 'quorvel %.3f s  (%s)\n' "$quorvel" "$(tr '\n' ' ' <"$work/quorvel.times")"
printf 'quorvel / floor = %.3f\n' "$(echo "$quorvel / $floor" | bc -l)"

# Deflate alone, one thread, on each side's pages (as PPM through ImageMagick).
if command -v /usr/bin/convert >/dev/null; then
  for side in floor quorvel; do
    mkdir -p "$work/$side-ppm"
    for page in "$work/$side-out"/*.png; do
      /usr/bin/convert "$page" "$work/$side-ppm/$(basename "$page" .png).ppm"
    done
    ms=$("$work/floor" encode 1 "$work/$side-ppm"/*.ppm | awk -F'\t' '$1 == 6 { print $3 }')
    printf 'encode of the %s pages at level 6, one thread: %s ms\n' "$side" "$ms"
  done
fi
