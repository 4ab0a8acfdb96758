#!/usr/bin/env bash
# telvix reads a transfer log that another program keeps cutting short and
# writing again, as a log rotation might while a call is recorded. Every run
# must end as a run ends (the call recorded, status 0; a failure report,
# status 1; or the no-stats line, status 4), never by a signal, and the call it records
# must be the one in the log: HARBOUR's packets on its newest lines.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
examples=$source_dir/examples/mailer
cp "$examples/TELVIX.DAT" "$scratch/"

# About 8 MB of transfers of other files, then the example's lines.
awk 'BEGIN {
  line = "Z  1024 19200 bps 1700 cps   0 errors     0  1024 C:\\FILES\\OTHER.ZIP 1"
  pad = sprintf("%*s", 2000 - length(line) - 2, "")
  for (i = 0; i < 4000; i++) printf "%s%s\r\n", line, pad
}' >"$scratch/full.log"
cat "$examples/DSZ.LOG" >>"$scratch/full.log"
cp "$scratch/full.log" "$scratch/DSZ.LOG"

# The other program: cuts the log short, to nothing or to half, and writes it
# whole again, over and over, leaving it whole for a moment each time.
(
  while [[ -e $scratch/full.log ]]; do
    : >"$scratch/DSZ.LOG"
    cat "$scratch/full.log" >"$scratch/DSZ.LOG"
    sleep 0.01
    truncate -s 4000000 "$scratch/DSZ.LOG"
    cat "$scratch/full.log" >"$scratch/DSZ.LOG"
    sleep 0.01
  done
) 2>/dev/null &
cutter=$!
at_exit 'kill "$cutter" 2>/dev/null; wait "$cutter" 2>/dev/null'

runs=60
recorded=0
failures=0
no_stats=0
for ((run = 1; run <= runs; run++)); do
  rm -f "$scratch/LASTCALL.1" "$scratch/OUTBOUND.HIS" "$scratch/FD.LOG"
  status=0
  (cd "$scratch" && DSZLOG=DSZ.LOG "$telvix" HARBOUR B >"$scratch/out") || status=$?
  last=$(tr -d '\r' <"$scratch/out" | tail -n 1)
  case $status in
    0)
      [[ $last == "         Log" ]] || fail "run $run ended with status 0 after: $last"
      recorded=$((recorded + 1))
      grep -q "Received HARB.QWK : 48213 bytes, 1605 cps" "$scratch/FD.LOG" ||
        fail "run $run recorded another call: $(tr -d '\r' <"$scratch/FD.LOG")"
      ;;
    4)
      no_stats=$((no_stats + 1))
      [[ $last == *"No .QWK stats found for HARBOUR via RELAYNODE" ]] ||
        fail "run $run ended with status 4 after: $last"
      ;;
    1)
      failures=$((failures + 1))
      [[ $last == "Other ERROR % "*"  at  0 " || $last == *" not found" ]] ||
        fail "run $run failed without its report: $last"
      ;;
    *) fail "run $run ended with status $status (a signal?) after: $last" ;;
  esac
done
echo "$runs runs on a log cut short while read: $recorded recorded the call," \
  "$failures failed with a report, $no_stats found no stats"
((recorded > 0)) || fail "no run recorded the call"
finish "PASS"
