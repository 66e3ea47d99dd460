#!/usr/bin/env bash
# The legibility bench: synthetic booklet and A5 scans with known text made
# into pages by the clean print (the limit), an ImageMagick one-liner (the
# peer) and quorvel-cli with the preparation steps it offers, each page read
# back by tesseract; prints a Markdown table of character error rates, bytes,
# pages, split decisions, build times and peak memory. See bench/README.md.
#
# Usage: bench/legibility.sh [--quorvel PATH] [--before PATH] [--keep DIR] [--runs N] [--no-memory]
#                            [--figure FILE]
#   --quorvel    quorvel-cli to measure (default: _build/bin/quorvel-cli, built
#                as RelWithDebInfo when missing)
#   --before     a second quorvel-cli run with the same steps, e.g. a build of
#                the main branch before a change
#   --keep       folder for the scans (written once, reused) and the pages
#                (default: a temporary folder, removed at the end)
#   --runs       timed builds of the whole set per configuration (default 3)
#   --no-memory  skip the 48-megapixel spread
#   --figure     write the guide's before/after picture (the first spread's left
#                page as scanned and as made by the last configuration) as JPEG
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
quorvel=""
passed=()
while [ $# -gt 0 ]; do
  case "$1" in
    --quorvel) quorvel=$2; shift 2 ;;
    --before|--keep|--runs|--psm|--jobs|--seed|--figure) passed+=("$1" "$2"); shift 2 ;;
    --no-memory) passed+=("$1"); shift ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    *) echo "legibility.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

# --- tools -----------------------------------------------------------------
packages=(imagemagick tesseract-ocr tesseract-ocr-eng python3-pil python3-numpy python3-levenshtein
  fonts-dejavu-core fonts-liberation time)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
    "${missing[@]}" >&2
fi

# --- Quorvel -----------------------------------------------------------------
if [ -z "$quorvel" ]; then
  build_dir="$repo/_build"
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$build_dir" --target quorvel-cli -j2 >"$build_dir/legibility-build.log" 2>&1 \
    || { cat "$build_dir/legibility-build.log" >&2; exit 1; }
  quorvel="$build_dir/bin/quorvel-cli"
fi
[ -x "$quorvel" ] || { echo "legibility.sh: $quorvel is not a program" >&2; exit 2; }
quorvel=$(realpath "$quorvel")

# Debian's Python, which has the packages above, not whatever else is first on the PATH.
exec /usr/bin/python3 "$repo/bench/legibility.py" --quorvel "$quorvel" ${passed[@]+"${passed[@]}"}
