#!/usr/bin/env bash
# telvix-dump in bounded memory. A history of 1,000,000 records is listed, as
# columns and as CSV, and summed, each within a small address space and with a
# small peak of memory, every record shown or summed. Endless streams of
# /dev/zero, through standard input and through a FIFO, are read as cat reads
# them: the output flows while they run, and the memory does not grow, until
# they are stopped.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
dump=$build/telvix-dump
[ -x "$dump" ] || fatal "telvix-dump is not built: $dump"
need_programs python3 timeout
[ -x /usr/bin/time ] || fatal "/usr/bin/time is missing (scripts/install-deps installs it)"
cd "$scratch"

# An AddressSanitizer build reserves a vast address space and keeps freed
# memory aside for a while: there only the peak is bounded, more loosely, on
# fewer records, and memory that grows while a stream runs is not told apart.
asan=false
sanitized "$dump" && asan=true
records=1000000
space_kib=$((32 * 1024))
peak_limit_kib=$((16 * 1024))
if $asan; then
  records=100000
  peak_limit_kib=$((512 * 1024))
fi

# The history: three networks, a month in every 2,500 records.
python3 - "$records" << 'PYTHON'
import struct, sys
count = int(sys.argv[1])
networks = [(b"HARBOUR", b"RELAYNODE"), (b"FIDOQWK", b"HUB42"), (b"DOVENET", b"VERT")]
with open("OUTBOUND.HIS", "wb") as out:
    block = bytearray()
    for i in range(count):
        network, via = networks[i % 3]
        month = i // 2500
        block += struct.pack("<6H8x", 2000 + month // 12, 1 + month % 12, 1 + i % 28, 12, 30, i % 60)
        block += bytes([len(network)]) + network.ljust(30, b"\0")
        block += bytes([len(via)]) + via.ljust(38, b"\0")
        block += struct.pack("<2xii2x", i % 50000, i % 3000)
        if len(block) >= 1 << 20:
            out.write(block)
            block = bytearray()
    out.write(block)
PYTHON

# bounded WHAT ARGUMENTS...: telvix-dump within the address space, its peak
# memory measured; leaves out.txt.
bounded() {
  local what=$1 status=0
  shift
  (
    $asan || ulimit -v "$space_kib"
    exec /usr/bin/time -f %M -o peak.txt "$dump" "$@" > out.txt 2> err.txt
  ) || status=$?
  expect_eq "status of $what" 0 "$status"
  local peak
  peak=$(tail -n 1 peak.txt)
  [ "$peak" -le "$peak_limit_kib" ] || fail "$what: a peak of $peak KiB, above $peak_limit_kib KiB"
  echo "$what: peak $peak KiB"
}
bounded "the listing" OUTBOUND.HIS
expect_eq "lines of the listing" $((records + 2)) "$(wc -l < out.txt)"
expect_eq "the last record listed" "$records" "$(tail -n 1 out.txt | awk '{ print $1 }')"
bounded "the CSV" --csv OUTBOUND.HIS
expect_eq "lines of the CSV" $((records + 1)) "$(wc -l < out.txt)"
expect_eq "the last CSV row" "OUTBOUND.HIS,$records" "$(tail -n 1 out.txt | cut -d, -f1-2)"
bounded "the summary" --summary OUTBOUND.HIS
grep -qx "== summary by month of OUTBOUND.HIS: $records of $records records" out.txt \
  || fail "the summary's heading: $(head -n 1 out.txt)"
bounded "the summary's CSV" --summary --csv OUTBOUND.HIS
expect_eq "calls summed" "$records" "$(awk -F, 'NR > 1 { calls += $4 } END { print calls }' out.txt)"

# What /proc tells of a process: its resident memory in KiB, and the bytes it
# has read and written.
resident_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
io_bytes() { awk -v field="$2:" '$1 == field { print $2 }' "/proc/$1/io"; }

# streaming WHAT FILE ARGUMENTS...: telvix-dump reading FILE ("-" is /dev/zero
# on standard input) for 3 seconds: it must still run then, have read on and
# written on (unless it only sums) from the first second to the last, and
# hold no more memory than after the first.
streaming() {
  local what=$1 file=$2
  shift 2
  (
    $asan || ulimit -v "$space_kib"
    if [ "$file" = - ]; then
      exec "$dump" "$@" - < /dev/zero > /dev/null 2> err.txt
    else
      exec "$dump" "$@" "$file" > /dev/null 2> err.txt
    fi
  ) &
  local pid=$!
  sleep 1
  local first_kib first_read first_written
  first_kib=$(resident_kib "$pid") || fatal "$what: telvix-dump ended within a second: $(cat err.txt)"
  first_read=$(io_bytes "$pid" rchar)
  first_written=$(io_bytes "$pid" wchar)
  sleep 2
  local last_kib last_read last_written
  last_kib=$(resident_kib "$pid") || fatal "$what: telvix-dump ended within 3 seconds: $(cat err.txt)"
  last_read=$(io_bytes "$pid" rchar)
  last_written=$(io_bytes "$pid" wchar)
  kill "$pid"
  local status=0
  wait "$pid" || status=$?
  expect_eq "$what: stopped by the test" 143 "$status"
  [ "$last_read" -gt $((first_read + 1000000)) ] || fail "$what: read no further ($first_read, $last_read)"
  if [[ " $* " != *" --summary "* ]]; then
    [ "$last_written" -gt $((first_written + 1000000)) ] \
      || fail "$what: the output did not flow ($first_written, $last_written bytes)"
  fi
  if ! $asan; then
    [ "$last_kib" -le $((first_kib + 256)) ] \
      || fail "$what: the memory grew from $first_kib KiB to $last_kib KiB"
  fi
  echo "$what: $first_kib KiB after 1 s, $last_kib KiB after 3 s, $((last_read / 1048576)) MiB read"
}
streaming "columns of /dev/zero" - --kind history
streaming "CSV of /dev/zero" - --kind history --csv
streaming "the summary of /dev/zero" - --kind history --summary
mkfifo zero.fifo
for mode in "" --csv --summary; do
  (cat /dev/zero > zero.fifo 2> /dev/null &)
  # shellcheck disable=SC2086 # the mode is a word or none
  streaming "a FIFO of /dev/zero${mode:+, $mode}" zero.fifo --history $mode
done

finish "telvix-dump in bounded memory: fine"
