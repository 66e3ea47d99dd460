#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for SECONDS each, at most JOBS
# at a time, from the unit tests' seeds, and prints one line per target:
# name, seconds, executions per second (of wall time and of the target's CPU
# time), peak RSS and result. Each log stays in
# $FUZZ_LOGS; a finding's input lands beside it. Exits non-zero on any
# finding (crash, leak, timeout, out of memory).
#
#   fuzz/run-all.sh SECONDS [JOBS] [fuzz_name ...]
#
# FUZZ_BUILD (default _build-fuzz), FUZZ_SEEDS (_build/fuzz-seeds),
# FUZZ_CORPUS ($FUZZ_BUILD/corpus) and FUZZ_LOGS ($FUZZ_BUILD/fuzz-logs)
# change the folders; paths are relative to the source tree.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: fuzz/run-all.sh SECONDS [JOBS] [fuzz_name ...]}
jobs=${2:-1}
shift $(($# < 2 ? $# : 2))

build=${FUZZ_BUILD:-_build-fuzz}
seeds_root=${FUZZ_SEEDS:-_build/fuzz-seeds}
corpus_root=${FUZZ_CORPUS:-$build/corpus}
logs=${FUZZ_LOGS:-$build/fuzz-logs}
mkdir -p "$logs"

# A small quarantine keeps freed memory warm: a target that allocates much
# (the settings file) needs a quarter less CPU than with the
# default 256 MB, and a use after free within one input is still caught.
# Options the caller sets come later and win.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

if [ $# -gt 0 ]; then
  names=("$@")
else
  names=()
  for fuzzer in "$build"/fuzzers/fuzz_*; do
    [ -f "$fuzzer" ] && [ -x "$fuzzer" ] && names+=("$(basename "$fuzzer")")
  done
fi
[ ${#names[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzzers" >&2; exit 2; }

# Runs one target and prints its line; returns non-zero on a finding.
run_one() {
  local name=$1 log=$logs/$1.log corpus=$corpus_root/$1 seeds=$seeds_root/${1#fuzz_}
  mkdir -p "$corpus"
  [ -d "$seeds" ] || seeds=""
  local start end rc
  start=$(date +%s.%N)
  /usr/bin/time -f '%U %S' -o "$logs/$name.cpu" "$build/fuzzers/$name" -max_total_time="$seconds" -rss_limit_mb=512 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$logs/$name-" "$corpus" $seeds >"$log" 2>&1
  rc=$?
  end=$(date +%s.%N)
  local units rss result
  units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -n 1)
  if [ $rc -eq 0 ]; then
    result=ok
  elif grep -q 'libFuzzer: out-of-memory' "$log"; then
    result=out-of-memory
  elif grep -q 'libFuzzer: timeout' "$log"; then
    result=timeout
  elif grep -q 'LeakSanitizer' "$log"; then
    result=leak
  else
    result="crash (exit $rc)"
  fi
  local took rate cpu
  took=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.0f", e - s }')
  rate=$(awk -v u="${units:-}" -v s="$start" -v e="$end" 'BEGIN { if (u == "") print "-"; else printf "%.0f", u / (e - s) }')
  # On a shared machine the wall-clock rate follows the load; executions per
  # CPU second (user and system time of the target) do not.
  cpu=$(awk -v u="${units:-}" '{ t = $1 + $2 } END { if (u == "" || t == 0) print "-"; else printf "%.0f", u / t }' \
    "$logs/$name.cpu" 2>/dev/null)
  printf '%-14s %5ss %8s exec/s %8s exec/CPU-s %6s MB  %s\n' "$name" "$took" "$rate" "${cpu:--}" "${rss:--}" "$result"
  if [ $rc -ne 0 ]; then
    echo "   log: $log (last lines below)"
    tail -n 30 "$log" | sed 's/^/   | /'
    return 1
  fi
}

printf '%-14s %6s %15s %19s %9s  %s\n' target time rate "CPU rate" "peak RSS" result
failed=0
running=0
for name in "${names[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  # Each target's lines are printed at once, so that parallel runs do not mix them.
  (out=$(run_one "$name"); rc=$?; printf '%s\n' "$out"; exit $rc) &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
