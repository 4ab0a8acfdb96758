#!/usr/bin/env bash
# Runs each fuzz target for a time box on a scratch copy of its corpus, so the
# committed corpus stays as it is. Fails when any target finds a crash or a
# broken property; the input that did it is kept in <build>/fuzz-artifacts,
# to be added to fuzz/corpus/<target>/ once the fault is mended.
#
#   fuzz/run_fuzzers.sh <build folder> <seconds per target> [<target>...]
#
# Without targets it runs every one: fuzz/<target>_fuzz.cc names each.
set -euo pipefail
build=$1
seconds=$2
shift 2
here="$(cd "$(dirname "$0")" && pwd)"
if [ $# -eq 0 ]; then
  for source in "$here"/*_fuzz.cc; do
    name=$(basename "$source" .cc)
    set -- "$@" "${name%_fuzz}"
  done
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

status=0
for target in "$@"; do
  corpus="$scratch/$target"
  mkdir -p "$corpus"
  cp "$here/corpus/$target/"* "$corpus/"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$artifacts/$target-")
  [ -f "$here/$target.dict" ] && options+=(-dict="$here/$target.dict")
  log="$build/fuzz-$target.log"
  if "$build/fuzz_$target" "${options[@]}" "$corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz_$target: $runs executions, corpus of $(ls "$corpus" | wc -l) inputs, no crash"
  else
    echo "fuzz_$target: FAILED (log $log, input in $artifacts)"
    tail -n 40 "$log"
    status=1
  fi
done
exit $status
