#!/usr/bin/env bash
# telvix-dump --summary on histories packed here: its CSV read back by a CSV
# reader and checked against sums formed here, the filters, bad dates, damaged
# files and usage errors; the chart within 80 columns on a redirected output
# (ASCII) and in real 80x25 terminals (block characters with a UTF-8 locale,
# ASCII on a plain one); --brief on a real LASTCALL file.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
source_dir=$(cd "$source_dir" && pwd)
dump=$build/telvix-dump
[ -x "$dump" ] || fatal "telvix-dump is not built: $dump"
need_programs python3 tmux
cd "$scratch"

# pack.py OUT: packs the records given on standard input, one a line
# "YEAR MONTH DAY NETWORK VIA RECEIVED SENT", as 102-byte history records.
cat > pack.py << 'PYTHON'
import struct, sys
with open(sys.argv[1], "wb") as out:
    for line in sys.stdin:
        year, month, day, network, via, received, sent = line.split()
        network, via = network.replace("_", " ").encode(), via.encode()
        record = struct.pack("<6H8x", int(year), int(month), int(day), 12, 30, 0)
        record += bytes([len(network)]) + network.ljust(30, b"\0")
        record += bytes([len(via)]) + via.ljust(38, b"\0")
        record += struct.pack("<2xii2x", int(received), int(sent))
        assert len(record) == 102
        out.write(record)
PYTHON
# sums.py PERIOD SINCE UNTIL NETWORK FILE...: the rows the summary must give,
# formed from the records' lines ("-" for no filter), one CSV row each.
cat > sums.py << 'PYTHON'
import calendar, collections, csv, sys
period, since, until, network = sys.argv[1:5]
rows = collections.OrderedDict()
for name in sys.argv[5:]:
    for line in open(name):
        year, month, day, net, via, received, sent = line.split()
        net = net.replace("_", " ")
        if network != "-" and net.upper() != network.upper():
            continue
        y, m, d = int(year), int(month), int(day)
        real = 1 <= y <= 9999 and 1 <= m <= 12 and 1 <= d <= calendar.monthrange(y, m)[1]
        if real:
            date = "%04d-%02d-%02d" % (y, m, d)
            if (since != "-" and date < since) or (until != "-" and date > until):
                continue
            key = {"day": date, "month": date[:7], "year": date[:4]}[period]
        else:
            key = "bad date"
        sums = rows.setdefault((net, via, key), [0, 0, 0])
        sums[0] += 1
        sums[1] += int(received)
        sums[2] += int(sent)
writer = csv.writer(sys.stdout, lineterminator="\n")
for (net, via, key), sums in sorted(rows.items(), key=lambda item: (item[0][0].encode(), item[0][1].encode(), item[0][2])):
    writer.writerow([net, via, key] + sums)
PYTHON
# readback.py: the summary CSV on standard input read by Python's CSV reader,
# written out again one row a line; the header must be the expected one.
cat > readback.py << 'PYTHON'
import csv, sys
rows = list(csv.reader(sys.stdin, strict=True))
assert rows[0] == ["network_name", "via_name", "period", "calls", "received_bytes",
                   "sent_bytes"], rows[0]
writer = csv.writer(sys.stdout, lineterminator="\n")
for row in rows[1:]:
    assert len(row) == 6, row
    writer.writerow(row)
PYTHON

# Two histories: several networks (one named with a comma, a double quote and
# blanks), months and years, sums beyond 32 bits, negative counts, bad dates.
cat > one.txt << 'RECORDS'
2026 1 5 HARBOUR RELAYNODE 51200 2048
2026 1 9 FIDOQWK HUB42 39424 0
2026 1 31 harbour RELAYNODE 1000 24
2026 2 1 HARBOUR RELAYNODE 2147483647 2147483647
2026 2 28 HARBOUR RELAYNODE 2147483647 -2147483648
2026 2 29 HARBOUR RELAYNODE 7 7
2025 12 31 FIDOQWK HUB42 0 512
2026 3 1 _A"B,C_ HUB 100 -5
RECORDS
cat > two.txt << 'RECORDS'
2026 2 14 HARBOUR RELAYNODE 2147483647 1
2024 2 29 FIDOQWK HUB42 300 30
2026 13 1 FIDOQWK HUB42 11 1
0 0 0 FIDOQWK HUB42 22 2
2026 3 2 HARBOUR RELAYNODE 5 5
RECORDS
python3 pack.py ONE.HIS < one.txt
python3 pack.py OUTBOUND.HIS < two.txt
cat one.txt two.txt > all.txt

# summary_case PERIOD SINCE UNTIL NETWORK: the CSV, read back, against sums.py.
summary_case() {
  local args=(--summary --csv --history --by "$1")
  [ "$2" = - ] || args+=(--since "$2")
  [ "$3" = - ] || args+=(--until "$3")
  [ "$4" = - ] || args+=(--network "$4")
  local status=0
  "$dump" "${args[@]}" ONE.HIS OUTBOUND.HIS > summary.csv 2> summary.err || status=$?
  expect_eq "status of --summary $*" 0 "$status"
  local got want
  got=$(python3 readback.py < summary.csv) || fail "--summary $*: the CSV does not read back"
  want=$(python3 sums.py "$@" all.txt)
  [ "$got" = "$want" ] || fail "--summary $*: the CSV rows"$'\n'"$got"$'\n'"expected"$'\n'"$want"
}
# period since until network
summary_case month - - -
summary_case day - - -
summary_case year - - -
summary_case month 2026-01-31 2026-02-14 -
summary_case day 2026-02-01 2026-02-01 -
summary_case month - 2025-12-31 -
summary_case month 2027-01-01 - -
summary_case year - - harbour
summary_case day 2026-01-01 - FIDOQWK
summary_case month - - ' a"b,c '
summary_case month - - NOWHERE
# A network that no record names is told, with the networks the files hold.
"$dump" --summary --history --network NOWHERE ONE.HIS OUTBOUND.HIS > /dev/null 2> summary.err
grep -qxF 'telvix-dump: note: no record names the network "NOWHERE"; the files hold " A\x22B,C ", "FIDOQWK", "HARBOUR" and "harbour"' \
  summary.err || fail "no word of the networks held: $(cat summary.err)"
"$dump" --summary --history --network HARBOUR --since 2030-01-01 ONE.HIS > /dev/null 2> summary.err
grep -q "no record names" summary.err && fail "a network that records name, told as none: $(cat summary.err)"
"$dump" --summary --csv --history ONE.HIS OUTBOUND.HIS > /dev/null 2> summary.err
grep -qF 'ONE.HIS: 1 record has a date that is not a real date; summed under "bad date"' \
  summary.err || fail "no note of the bad date in ONE.HIS: $(cat summary.err)"
grep -qF 'OUTBOUND.HIS: 2 records have dates that are not real dates' summary.err \
  || fail "no note of the bad dates in OUTBOUND.HIS: $(cat summary.err)"

# The columns on a redirected output: the totals, and an ASCII chart whose
# lines fit 80 columns.
"$dump" --summary --history ONE.HIS OUTBOUND.HIS > columns.txt 2> /dev/null
grep -qx '== summary by month of ONE.HIS, OUTBOUND.HIS: 13 of 13 records' columns.txt \
  || fail "the summary heading: $(head -n 1 columns.txt)"
grep -qxE 'total +6 +6442502153 +2060' columns.txt \
  || fail "HARBOUR's total row:"$'\n'"$(cat columns.txt)"
grep -qxE 'total +13 +6442543010 +2624' columns.txt \
  || fail "the total of all:"$'\n'"$(cat columns.txt)"
grep -qF '== bytes per month (# received, + sent)' columns.txt || fail "no ASCII chart heading"
grep -qE '^2026-02 +#{20,} +[0-9.]+ GiB' columns.txt || fail "no bar for HARBOUR's February"
# wider FILE: the lines of FILE (UTF-8) wider than 80 columns.
wider() {
  python3 -c 'import sys
for number, line in enumerate(open(sys.argv[1], encoding="utf-8"), 1):
    if len(line.rstrip("\n")) > 80: print(number, len(line.rstrip("\n")))' "$1"
}
wide=$(wider columns.txt)
[ -z "$wide" ] || fail "lines wider than 80 columns: $wide"
LC_ALL=C grep -q $'[\x80-\xff]' columns.txt && fail "a redirected chart holds bytes beyond ASCII"
LANG=C.UTF-8 TERM=xterm "$dump" --summary --history ONE.HIS OUTBOUND.HIS 2> /dev/null \
  | cmp -s - columns.txt || fail "a UTF-8 locale changed the redirected chart"

# A damaged file is summed over its whole records, and says so.
head -c 700 ONE.HIS > DAMAGED.HIS
head -c 612 ONE.HIS > WHOLE.HIS
status=0
"$dump" --summary --csv --history DAMAGED.HIS > damaged.csv 2> damaged.err || status=$?
expect_eq "status for a damaged history" 1 "$status"
grep -qF "telvix-dump: DAMAGED.HIS: 88 stray bytes at offset 612, after 6 whole records; the file is damaged" \
  damaged.err || fail "the damage: $(cat damaged.err)"
expect_eq "a damaged history's sums" "$("$dump" --summary --csv --history WHOLE.HIS)" \
  "$(cat damaged.csv)"
# A missing file is told; the others are still summed.
status=0
"$dump" --summary --csv --history ONE.HIS missing/OUTBOUND.HIS > partial.csv 2> partial.err || status=$?
expect_eq "status with a missing file" 1 "$status"
grep -qF "missing/OUTBOUND.HIS: no such file" partial.err || fail "missing: $(cat partial.err)"
expect_eq "the sums of the file that is there" "$("$dump" --summary --csv --history ONE.HIS)" \
  "$(cat partial.csv)"

# The summary that the manual page shows is the one printed for the example.
expect_eq "the summary in telvix-dump(1)" \
  "$(cd "$source_dir/examples/mailer" && "$dump" --summary OUTBOUND.HIS)" \
  "$(sed -n '/^\$ telvix\\-dump \\-\\-summary OUTBOUND.HIS$/,/^\.EE$/p' \
    "$source_dir/docs/telvix-dump.1.in" | sed -e '1d' -e '$d' -e 's/\\-/-/g')"

# Usage errors: status 2 and nothing on standard output.
cp "$source_dir/examples/mailer/LASTCALL.1" .
usage_case() {  # expected message part, then the arguments
  local message=$1 status=0
  shift
  "$dump" "$@" > out.txt 2> err.txt || status=$?
  expect_eq "status of telvix-dump $*" 2 "$status"
  grep -qF -- "$message" err.txt || fail "telvix-dump $*: $(cat err.txt)"
  [ ! -s out.txt ] || fail "telvix-dump $* wrote to standard output"
}
usage_case "LASTCALL.1 is a LASTCALL file" --summary OUTBOUND.HIS LASTCALL.1
usage_case "not LASTCALL files" --summary --lastcall OUTBOUND.HIS
usage_case "'2026-02-29' is not a real date" --summary --since 2026-02-29 OUTBOUND.HIS
usage_case "'2026-1-1' is not a real date" --summary --until=2026-1-1 OUTBOUND.HIS
usage_case "--since is after --until" --summary --since 2026-03-01 --until 2026-02-28 OUTBOUND.HIS
usage_case "unknown period 'week'" --summary --by week OUTBOUND.HIS
usage_case "--by needs" --summary OUTBOUND.HIS --by
usage_case "--network goes with --summary" --network HARBOUR OUTBOUND.HIS
usage_case "--since goes with --summary" --since 2026-01-01 OUTBOUND.HIS
usage_case "--brief is for LASTCALL files" --summary --brief OUTBOUND.HIS
usage_case "give --kind" --summary - < OUTBOUND.HIS
"$dump" --summary --csv --history - < OUTBOUND.HIS > stdin.csv \
  || fail "--summary of standard input"
expect_eq "the summary of standard input" "$("$dump" --summary --csv OUTBOUND.HIS 2> /dev/null)" \
  "$(cat stdin.csv)"

# --brief on a real LASTCALL file: the fields, no hex of the mailer's bytes.
"$dump" --brief LASTCALL.1 > brief.txt
expect_eq "--brief lines" "$("$dump" LASTCALL.1 | sed -n '1,4p;6,11p')" "$(cat brief.txt)"
"$dump" --brief --csv LASTCALL.1 > brief.csv
expect_eq "--brief CSV" "$("$dump" --csv LASTCALL.1 | cut -d, -f1-15)" "$(cat brief.csv)"

# In real 80x25 terminals (tmux): block characters where the terminal can be
# drawn on and the locale is UTF-8, ASCII on a dumb terminal.
unset TMUX
socket="telvix-dump-summary-test-$$"
at_exit 'tmux -L "$socket" kill-server 2> /dev/null' 
terminal_case() {  # name, TERM, LANG
  mkdir "$1"
  printf 'cd %q\nwhile [ ! -e %q/go ]; do sleep 0.05; done\nexport TERM=%q LANG=%q\nunset LC_ALL LC_CTYPE\n%q --summary --history ONE.HIS OUTBOUND.HIS 2> /dev/null\necho $? > %q/status\nexec sleep 60\n' \
    "$scratch" "$1" "$2" "$3" "$dump" "$1" > "$1/run.sh"
  tmux -L "$socket" -f /dev/null new-session -d -s "$1" -x 80 -y 25 "sh '$scratch/$1/run.sh'"
  tmux -L "$socket" set-option -t "$1" status off > /dev/null
  tmux -L "$socket" pipe-pane -t "$1" -o "cat > '$scratch/$1/bytes'"
  touch "$1/go"
  for _ in $(seq 200); do
    [ -s "$1/status" ] && break
    sleep 0.05
  done
  expect_eq "status in the terminal $1" 0 "$(cat "$1/status" 2> /dev/null)"
  # The recording catches up with the pane a little after the program ends.
  local size=-1
  for _ in $(seq 50); do
    sleep 0.1
    [ "$(wc -c < "$1/bytes")" = "$size" ] && [ "$size" -gt 0 ] && break
    size=$(wc -c < "$1/bytes")
  done
  tmux -L "$socket" capture-pane -p -t "$1" > "$1/screen"
}
terminal_case utf8 xterm C.UTF-8
terminal_case dumb dumb C.UTF-8
terminal_case latin xterm C
tr -d '\r' < utf8/bytes > utf8/text
grep -qF '== bytes per month (█ received, ▒ sent)' utf8/text \
  || fail "no block characters on a UTF-8 terminal:"$'\n'"$(cat utf8/screen)"
grep -qE '^2026-02 +█{20,}' utf8/screen || fail "no block bar on the terminal's screen"
grep -q '#' utf8/text && fail "ASCII bars on a UTF-8 terminal"
# The terminal wrapped no line: the screen's last rows are the chart's.
expect_eq "the chart's last line on the screen" "$(tail -n 1 utf8/text)" \
  "$(grep -v '^$' utf8/screen | tail -n 1)"
wide=$(wider utf8/text)
[ -z "$wide" ] || fail "terminal lines wider than 80 columns: $wide"
for plain in dumb latin; do
  tr -d '\r' < $plain/bytes | cmp -s - columns.txt \
    || fail "the $plain terminal did not get the ASCII chart:"$'\n'"$(cat $plain/screen)"
done

finish "telvix-dump --summary: fine"
