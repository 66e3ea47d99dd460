#!/usr/bin/env bash
# Times quorvel-cli --pages-only against ImageMagick and libvips making
# 480-wide PNG pages from the same pictures, and checks that Quorvel's peak
# memory does not grow with the number of files. See bench/README.md.
#
# Usage: bench/compare.sh [BUILD_DIR] [--corpus DIR] [--runs N]
#   BUILD_DIR  Quorvel build folder (default _build; configured as
#              RelWithDebInfo when it has no cache yet)
#   --corpus   folder for the generated pictures, kept between runs
#              (default: a temporary folder, removed at the end)
#   --runs     runs of each configuration; the fastest counts (default 3)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$repo/_build"
corpus=""
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --corpus) corpus=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    -*) echo "compare.sh: unknown option $1" >&2; exit 2 ;;
    *) build_dir=$1; shift ;;
  esac
done
case "$build_dir" in /*) ;; *) build_dir="$PWD/$build_dir" ;; esac

# --- tools -----------------------------------------------------------------
packages=(imagemagick libvips-tools time)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The real programs, not whatever else is called convert on the PATH.
export CONVERT=/usr/bin/convert MOGRIFY=/usr/bin/mogrify VIPSTHUMBNAIL=/usr/bin/vipsthumbnail
GNU_TIME=/usr/bin/time

# --- Quorvel -----------------------------------------------------------------
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
case "$build_type" in
  Release|RelWithDebInfo) ;;
  *) echo "compare.sh: warning: $build_dir is a '$build_type' build; times mean little" >&2 ;;
esac
cmake --build "$build_dir" --target quorvel-cli -j2 >"$build_dir/compare-build.log" 2>&1 \
  || { cat "$build_dir/compare-build.log" >&2; exit 1; }
export QUORVEL="$build_dir/bin/quorvel-cli"

# --- corpus ------------------------------------------------------------------
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
[ -n "$corpus" ] || corpus="$work/corpus"
echo "Corpus in $corpus (written once, takes a minute) ..."
python3 "$repo/bench/corpus.py" "$corpus" --convert "$CONVERT"

export PICTURES="$work/pictures.list" TEXTS="$work/texts.list"
find "$corpus" -maxdepth 1 -type f \( -name '*.jpg' -o -name '*.png' -o -name '*.bmp' -o -name '*.gif' \) | sort >"$PICTURES"
find "$corpus" -maxdepth 1 -type f -name '*.txt' | sort >"$TEXTS"
picture_count=$(wc -l <"$PICTURES")
export NO_CONFIG="$work/no-config.dat" # absent: Quorvel's default settings
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# --- configurations ----------------------------------------------------------
# Each takes the output folder; the file list comes from $PICTURES.
quorvel_pages() {
  mapfile -t files <"${2:-$PICTURES}"
  "$QUORVEL" --config "$NO_CONFIG" --compression 6 --pages-only "$1" "${files[@]}"
}
# jpeg:size lets libjpeg decode the 4000x3000 photos at 1/8 scale (500x375),
# the same DCT scale Quorvel picks. -quality 61 writes PNG with deflate level 6
# and the Sub filter, as Quorvel's pages; ImageMagick's default (75: level 7,
# adaptive filters) takes half as long again.
im_mogrify() {
  local im_options=(-format png -quality 61 -define jpeg:size=480x360 -filter Lanczos -resize 480x)
  mapfile -t files <"$PICTURES"
  "$MOGRIFY" -path "$1" "${im_options[@]}" "${files[@]}"
}
im_mogrify_parallel() {
  local im_options=(-format png -quality 61 -define jpeg:size=480x360 -filter Lanczos -resize 480x)
  xargs -d '\n' -a "$PICTURES" -P 2 -n 4 "$MOGRIFY" -limit thread 1 -path "$1" "${im_options[@]}"
}
# vipsthumbnail shrinks JPEGs on load by itself. Its PNGs: deflate level 6;
# [filter=none] is its fastest setting (the Sub filter makes it slower).
vips_thumbnail() {
  mapfile -t files <"$PICTURES"
  "$VIPSTHUMBNAIL" --size 480x -o "$1/%s.png" "${files[@]}"
}
vips_thumbnail_parallel() {
  VIPS_CONCURRENCY=1 xargs -d '\n' -a "$PICTURES" -P 2 -n 4 "$VIPSTHUMBNAIL" --size 480x -o "$1/%s.png${2:-}"
}
vips_thumbnail_parallel_unfiltered() {
  vips_thumbnail_parallel "$1" "[compression=6,filter=none]"
}
export -f quorvel_pages im_mogrify im_mogrify_parallel vips_thumbnail vips_thumbnail_parallel \
  vips_thumbnail_parallel_unfiltered

configs=(quorvel_pages im_mogrify im_mogrify_parallel vips_thumbnail vips_thumbnail_parallel
  vips_thumbnail_parallel_unfiltered)
declare -A label=(
  [quorvel_pages]="quorvel-cli --pages-only (threads: 1 per core)"
  [im_mogrify]="ImageMagick mogrify -quality 61, 1 process, OpenMP"
  [im_mogrify_parallel]="  the same, xargs -P2 -n4, 1 thread each"
  [vips_thumbnail]="vipsthumbnail, 1 process, own threads"
  [vips_thumbnail_parallel]="vipsthumbnail, xargs -P2 -n4, VIPS_CONCURRENCY=1"
  [vips_thumbnail_parallel_unfiltered]="  the same, PNG [filter=none]"
)

# Runs one configuration into a fresh folder; prints "wall cpu peakKiB files".
measure() {
  local config=$1 list=${2:-}
  local out="$work/out" times="$work/times"
  rm -rf "$out" && mkdir "$out"
  if ! "$GNU_TIME" -o "$times" -f '%e %U %S %M' bash -c "$config \"\$1\" $list" _ "$out" >"$work/log" 2>&1; then
    echo "compare.sh: $config failed:" >&2
    cat "$work/log" >&2
    exit 1
  fi
  read -r wall user system peak <"$times"
  echo "$wall $(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }') $peak $(find "$out" -name '*.png' | wc -l)"
}

# Numeric helpers (awk, so the script needs no calculator package).
less_than() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
quotient() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mebibytes() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

declare -A best_wall best_cpu peak_rss outputs
# Other work on the machine slows every tool; the load shows how quiet it was.
echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((run = 1; run <= runs; ++run)); do
  echo "Run $run of $runs ..."
  for config in "${configs[@]}"; do
    read -r wall cpu peak count < <(measure "$config")
    if [ -z "${best_wall[$config]:-}" ] || less_than "$wall" "${best_wall[$config]}"; then
      best_wall[$config]=$wall
      best_cpu[$config]=$cpu
    fi
    if ((peak > ${peak_rss[$config]:-0})); then peak_rss[$config]=$peak; fi
    outputs[$config]=$count
  done
done
echo "Load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"

echo
kinds=$(sed 's/.*\.//' "$PICTURES" | sort | uniq -c | awk '{ printf "%s%d %s", (NR > 1 ? ", " : ""), $1, $2 }')
echo "$picture_count pictures ($kinds) on $(nproc) cores, best of $runs:"
printf '%-52s %8s %8s %10s %6s %12s\n' configuration "wall s" "cpu s" "peak MiB" pages "wall ratio"
fastest_other=""
for config in "${configs[@]}"; do
  printf '%-52s %8.2f %8.2f %10.1f %6d %11sx\n' "${label[$config]}" "${best_wall[$config]}" "${best_cpu[$config]}" \
    "$(mebibytes "${peak_rss[$config]}")" "${outputs[$config]}" "$(quotient "${best_wall[$config]}" "${best_wall[quorvel_pages]}")"
  if [ "$config" != quorvel_pages ]; then
    if [ -z "$fastest_other" ] || less_than "${best_wall[$config]}" "${best_wall[$fastest_other]}"; then
      fastest_other=$config
    fi
  fi
done
echo
echo "Fastest other: ${label[$fastest_other]}: $(quotient "${best_wall[$fastest_other]}" "${best_wall[quorvel_pages]}")x Quorvel's wall time."

# --- text pages (Quorvel only) -------------------------------------------------
text_best=""
for ((run = 1; run <= runs; ++run)); do
  read -r wall cpu peak count < <(measure quorvel_pages "\"$TEXTS\"")
  if [ -z "$text_best" ] || less_than "$wall" "$text_best"; then text_best=$wall; fi
done
echo "Text files ($(wc -l <"$TEXTS"), Quorvel only): ${text_best} s wall, $count pages."

# --- memory against list length -------------------------------------------------
# Pictures and texts once, three times and six times over.
for times in 1 3 6; do
  for ((copy = 0; copy < times; ++copy)); do cat "$PICTURES" "$TEXTS"; done >"$work/list$times"
  read -r wall cpu peak count < <(measure quorvel_pages "\"$work/list$times\"")
  echo "Quorvel, corpus x$times: $(mebibytes "$peak") MiB peak, $count pages, ${wall} s."
done
