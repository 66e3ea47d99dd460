#!/usr/bin/env bash
# Peak memory and time of folvane.exe --list and --extract on a sparse
# document whose header declares more pages than any real one holds: the
# reader's memory must not follow the declared count.
#
#   bench/packer_memory.sh [BUILD_DIR] [SIZE_GIB] [PAGES]
#
# Defaults: _build, a 1 GiB file declaring 50 000 000 pages (the table fills
# it, and its CRC does not match, so both commands refuse it).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-_build}
gib=${2:-1}
pages=${3:-50000000}
packer=$build/bin/folvane.exe
[ -x "$packer" ] || cmake --build "$build" --target folvane
[ -x /usr/bin/time ] || { echo "needs GNU time (apt-get install time)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/DOCUMENT.DAT" "$gib" "$pages" <<'PY'
import struct, sys
path, gib, pages = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
header = b"FVDOC\r\n\x1a" + struct.pack("<II", 1, pages) + b"SLUS00594\0\0\0" + struct.pack("<I", 0x12345678)
with open(path, "wb") as f:
    f.write(header)
    f.truncate(gib << 30)
PY
for command in --list --extract; do
  args=("$command" "$work/DOCUMENT.DAT")
  [ "$command" = --extract ] && args+=("$work/out")
  /usr/bin/time -f "$command: peak %M KiB, %e s wall, %U s user, %S s system" \
    "$packer" "${args[@]}" >/dev/null 2>"$work/err" || true
  grep -v -e "^folvane.exe: " -e "^Command exited" "$work/err" || true
  grep '^folvane.exe: ' "$work/err" | sed 's/^/  /'
done
