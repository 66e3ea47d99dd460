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

# Deflate alone, one thread, on both sides' pages of the pictures that
# Quorvel encodes (the ones it copies unchanged are left out on both sides),
# as PPM through ImageMagick: the cost of the pages' content, apart from
# everything else. Quorvel's page N comes from the Nth picture; the floor
# names its page after the picture.
if command -v /usr/bin/convert >/dev/null; then
  mkdir -p "$work/floor-ppm" "$work/quorvel-ppm" "$work/copied-ppm"
  copied=0 n=0
  for picture in "$@"; do
    page=$(printf '%s/%04d.png' "$work/quorvel-out" "$n")
    n=$((n + 1))
    name=$(basename "${picture%.*}")
    if cmp -s "$page" "$picture"; then
      copied=$((copied + 1))
      /usr/bin/convert "$work/floor-out/$name.png" "$work/copied-ppm/$name.ppm"
      continue
    fi
    /usr/bin/convert "$page" "$work/quorvel-ppm/$name.ppm"
    /usr/bin/convert "$work/floor-out/$name.png" "$work/floor-ppm/$name.ppm"
  done
  declare -A deflate_ms
  for side in floor quorvel; do
    deflate_ms[$side]=$("$work/floor" encode 3 "$work/$side-ppm"/*.ppm | awk -F'\t' '$1 == 6 { print $3 }')
    printf 'deflate at level 6, one thread, %d encoded pages of the %s: %s ms\n' "$((n - copied))" "$side" \
      "${deflate_ms[$side]}"
  done
  copied_ms=0
  if [ "$copied" -gt 0 ]; then
    copied_ms=$("$work/floor" encode 3 "$work/copied-ppm"/*.ppm | awk -F'\t' '$1 == 6 { print $3 }')
  fi
  printf 'the floor also encodes the %d pages Quorvel copies: %s ms\n' "$copied" "$copied_ms"
  # Were everything else exactly as cheap as the floor's, Quorvel would still
  # deflate its own pages and not the copies: half of that difference per
  # core on two cores.
  printf 'bound from deflate alone: %.3f x the floor\n' \
    "$(echo "($floor + (${deflate_ms[quorvel]} - ${deflate_ms[floor]} - $copied_ms) / 2000) / $floor" | bc -l)"
fi
