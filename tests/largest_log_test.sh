#!/usr/bin/env bash
# The largest transfer log that the text store holds: 16,383 lines of 4,096
# bytes (64 MiB of line text, less what the network table keeps). telvix
# loads it, records the call and stays well inside the memory of a small
# machine; its peak memory is printed. Where memory runs out (an address-space
# limit below what the log needs) it fails with RunError 7; a log with one byte
# of line text more fails with RunError 14, and one of 16,384 lines with
# RunError 9; none of them touches a mailer file. A log of 64 MiB of NULs
# before its lines is recorded in a small part of that memory.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
examples=$source_dir/examples/mailer

# Peak memory may grow this far before the test calls it a regression; an
# AddressSanitizer build keeps freed memory aside for a while and gets more.
asan=false
sanitized "$telvix" && asan=true
limit_kib=$((256 * 1024))
$asan && limit_kib=$((1024 * 1024))
lines=16383
width=4096
store=$((64 * 1024 * 1024))
cp "$examples/TELVIX.DAT" "$scratch/"
table_text=$(tr -d '\r\n' <"$examples/TELVIX.DAT" | wc -c)

# Writes a log of `count` lines of `width` bytes, CR LF after each, whose
# oldest line is `extra` bytes longer; the two newest lines are the packets
# of HARBOUR (packet id HARB), the others transfers of other files.
make_log() {
  awk -v count="$1" -v width="$width" -v extra="$2" 'BEGIN {
    filler = "Z  1024 19200 bps 1700 cps   0 errors     0  1024 C:\\FILES\\OTHER.ZIP 1"
    sent = "Z  1843 19200 bps 1229 cps   0 errors     0  1024 C:\\PKT\\HARB.REP 1233"
    received = "Z  48213 19200 bps 1605 cps   0 errors     0  1024 C:\\PKT\\HARB.QWK 1234"
    pad = sprintf("%*s", width + extra, "")
    for (i = 1; i <= count; i++) {
      line = i == count ? received : i == count - 1 ? sent : filler
      size = i == 1 ? width + extra : width
      printf "%s%s\r\n", line, substr(pad, 1, size - length(line))
    }
  }' >"$scratch/DSZ.LOG"
}

# Runs telvix in the scratch folder with its output redirected, within an address
# space of $1 KiB ("unlimited" for none); sets `output` and `peak_kib`.
run_telvix() {
  (cd "$scratch" && ulimit -v "$1" && DSZLOG=DSZ.LOG /usr/bin/time -f %M -o "$scratch/peak" "$telvix" \
    HARBOUR B >"$scratch/out") || true
  output=$(tr -d '\r' <"$scratch/out")
  peak_kib=$(tail -n 1 "$scratch/peak")
}

# A failed check shows the run's screen too; the test goes no further.
run_failed() {
  fatal "$*"$'\n'"$output"
}

# The largest log.
make_log "$lines" 0
run_telvix unlimited
[[ $(wc -c <"$scratch/DSZ.LOG") -eq $((lines * (width + 2))) ]] || run_failed "log not built as meant"
[[ $output == *"Adding 48213 bytes to outbound stats"* ]] || run_failed "the largest log was not recorded"
[[ $(tail -n 1 <<<"$output") == "         Log" ]] || run_failed "the run did not complete"
[[ $(wc -c <"$scratch/LASTCALL.1") -eq 224 ]] || run_failed "LASTCALL.1 not written"
((peak_kib < limit_kib)) || run_failed "peak memory ${peak_kib} KiB passes ${limit_kib} KiB"
echo "largest transfer log ($lines lines of $width bytes): peak memory ${peak_kib} KiB"

# The same log where memory runs out. AddressSanitizer reserves far more
# address space than any such limit allows, so its builds leave this out.
rm -f "$scratch/LASTCALL.1" "$scratch/OUTBOUND.HIS" "$scratch/FD.LOG"
if ! $asan; then
  run_telvix $((40 * 1024))
  [[ $(tail -n 1 <<<"$output") == "Other ERROR % 7  at  0 " ]] || run_failed "expected RunError 7"
  [[ ! -e $scratch/LASTCALL.1 ]] || run_failed "LASTCALL.1 was touched"
fi

# One byte of line text more than the store holds.
make_log "$lines" $((store - table_text - lines * width + 1))
run_telvix unlimited
[[ $(tail -n 1 <<<"$output") == "Other ERROR % 14  at  0 " ]] || run_failed "expected RunError 14"
[[ ! -e $scratch/LASTCALL.1 && ! -e $scratch/OUTBOUND.HIS && ! -e $scratch/FD.LOG ]] ||
  run_failed "a mailer file was touched"

# A log of 64 MiB of NULs before the example's lines: one line, the NULs
# dropped, and their memory given back as the run passes them.
{
  head -c $((64 * 1024 * 1024)) /dev/zero
  cat "$examples/DSZ.LOG"
} >"$scratch/DSZ.LOG"
rm -f "$scratch/LASTCALL.1" "$scratch/OUTBOUND.HIS" "$scratch/FD.LOG"
run_telvix unlimited
[[ $output == *"Adding 48213 bytes to outbound stats"* ]] || run_failed "the log of NULs was not recorded"
nul_limit_kib=$((16 * 1024))
$asan && nul_limit_kib=$limit_kib
((peak_kib < nul_limit_kib)) || run_failed "peak memory ${peak_kib} KiB on 64 MiB of NULs"
echo "64 MiB of NULs, then the example's lines: peak memory ${peak_kib} KiB"
rm -f "$scratch/LASTCALL.1" "$scratch/OUTBOUND.HIS" "$scratch/FD.LOG"

# One line more than the table takes.
width=80
make_log $((lines + 1)) 0
run_telvix unlimited
[[ $(tail -n 1 <<<"$output") == "Other ERROR % 9  at  0 " ]] || run_failed "expected RunError 9"
[[ ! -e $scratch/LASTCALL.1 ]] || run_failed "LASTCALL.1 was touched"
finish "PASS"
