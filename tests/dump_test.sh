#!/usr/bin/env bash
# telvix-dump on the files that a real call wrote: the fields it shows in CSV
# and in columns agree with what the call showed on its screen, and its errors
# and exit statuses.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
dump=$build/telvix-dump
[ -x "$dump" ] || fatal "telvix-dump is not built: $dump"
# The value of a named column in a CSV data row (1 = the first row after the header).
field() {  # file, row, column name
  awk -F, -v row="$2" -v name="$3" '
    NR == 1 { for (i = 1; i <= NF; i++) if ($i == name) column = i; next }
    NR == row + 1 { if (column) print $column; else print "<no column " name ">" }' "$1"
}

fresh_mailer
cd "$scratch/mailer"

"$dump" --csv LASTCALL.1 > ../lastcall.before
"$dump" --csv OUTBOUND.HIS > ../history.before
days=" $(date +%F) "
DSZLOG=DSZ.LOG "$telvix" HARBOUR B > ../screen.txt
days+="$(date +%F) "
"$dump" --csv LASTCALL.1 > ../lastcall.after
"$dump" --csv OUTBOUND.HIS > ../history.after
"$dump" LASTCALL.1 OUTBOUND.HIS > ../columns.after
cd ..

# What the call itself reported: the bytes it added and the new totals.
screen=$(tr -d '\r' < screen.txt)
read -r received received_total < <(sed -n \
  's/^Adding \([0-9]*\) bytes to outbound stats, for a total of \([0-9-]*\) bytes today\.$/\1 \2/p' \
  <<< "$screen") || true
read -r sent sent_total < <(sed -n \
  's/^Adding \([0-9]*\) bytes to  inbound stats for a total of \([0-9-]*\) bytes today\.$/\1 \2/p' \
  <<< "$screen") || true
[ -n "${received:-}" ] && [ -n "${sent:-}" ] || fail "the call did not show both totals:"$'\n'"$screen"

# Record 1 of LASTCALL.1.
expect_eq "network name" HARBOUR "$(field lastcall.after 1 network_name)"
expect_eq "network name length" 7 "$(field lastcall.after 1 network_name_length)"
expect_eq "via name" RELAYNODE "$(field lastcall.after 1 via_name)"
expect_eq "via name length" 9 "$(field lastcall.after 1 via_name_length)"
for word in word_156 word_158 word_160 word_162; do
  expect_eq "$word" 0 "$(field lastcall.after 1 $word)"
done
for counter in first_call_counter received_counter sent_counter second_call_counter; do
  before=$(field lastcall.before 1 $counter)
  expect_eq "$counter" $(((before + 1) % 65536)) "$(field lastcall.after 1 $counter)"
done
expect_eq "received total" "$received_total" "$(field lastcall.after 1 received_total)"
expect_eq "received total, from before" $(($(field lastcall.before 1 received_total) + received)) \
  "$received_total"
expect_eq "sent total" "$sent_total" "$(field lastcall.after 1 sent_total)"
expect_eq "sent total, from before" $(($(field lastcall.before 1 sent_total) + sent)) "$sent_total"
for bytes in unused_0_83 unused_164_197 unused_200_201 unused_208_215; do
  expect_eq "$bytes" "$(field lastcall.before 1 $bytes)" "$(field lastcall.after 1 $bytes)"
done

# OUTBOUND.HIS: the old records as they were, and one more.
old_records=$(($(wc -l < history.before) - 1))
expect_eq "history records" $((old_records + 1)) $(($(wc -l < history.after) - 1))
expect_eq "old history records" "$(tail -n +2 history.before)" \
  "$(tail -n +2 history.after | head -n "$old_records")"
new=$((old_records + 1))
expect_eq "new record number" "$new" "$(field history.after $new record)"
expect_eq "new record network" HARBOUR "$(field history.after $new network_name)"
expect_eq "new record via" RELAYNODE "$(field history.after $new via_name)"
expect_eq "new record received bytes" "$received" "$(field history.after $new received_bytes)"
expect_eq "new record sent bytes" "$sent" "$(field history.after $new sent_bytes)"
expect_eq "new record bytes 12-19" 0000000000000000 "$(field history.after $new unused_12_19)"
expect_eq "new record bytes 90-91" 0000 "$(field history.after $new unused_90_91)"
expect_eq "new record bytes 100-101" 0000 "$(field history.after $new unused_100_101)"
date=$(field history.after $new date)
[[ "$days" == *" $date "* ]] || fail "new record date $date is not the day of the call ($days)"
[[ "$(field history.after $new time)" =~ ^([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$ ]] \
  || fail "new record time '$(field history.after $new time)'"

# The columns show the same values.
columns=$(cat columns.after)
for line in "    84  network name         \"HARBOUR\"" \
  "   115  via name             \"RELAYNODE\"" \
  "   216  received byte total  $received_total" \
  "   220  sent byte total      $sent_total"; do
  grep -qxF -- "$line" <<< "$columns" || fail "columns lack the line '$line'"
done
grep -qE "^ *$new  $date  [0-9:]{8}  \"HARBOUR\" +\"RELAYNODE\" +$received +$sent\$" \
  <<< "$columns" || fail "columns lack the new history record:"$'\n'"$columns"
grep -qx "== OUTBOUND.HIS: $new records of 102 bytes" <<< "$columns" || fail "history heading"

# Several files of one kind make one CSV table.
"$dump" --csv mailer/LASTCALL.1 mailer/LASTCALL.1 > two.csv
expect_eq "one header for two files" 3 "$(wc -l < two.csv)"
expect_eq "the second row names its file" mailer/LASTCALL.1 "$(field two.csv 2 file)"

# A LASTCALL file cut short reads as zeros from where it ends.
head -c 100 mailer/LASTCALL.1 > short.bin
status=0
"$dump" --csv --lastcall short.bin > short.csv 2> short.err || status=$?
expect_eq "status for a short LASTCALL file" 0 "$status"
grep -q "100 bytes, shorter than record 1" short.err || fail "no note for a short file"
expect_eq "name within the short file" HARBOUR "$(field short.csv 1 network_name)"
expect_eq "total beyond the short file" 0 "$(field short.csv 1 received_total)"

run() {  # expected status, then the command line
  local expected=$1
  shift
  local status=0
  "$dump" "$@" > out.txt 2> err.txt || status=$?
  expect_eq "status of telvix-dump $*" "$expected" "$status"
}

# A damaged history: its whole records, then where the stray bytes are.
head -c 150 mailer/OUTBOUND.HIS > damaged.his
run 1 --history damaged.his
expect_eq "damaged: the message" \
  "telvix-dump: damaged.his: 48 stray bytes at offset 102, after 1 whole record; the file is damaged" \
  "$(cat err.txt)"
head -c 102 mailer/OUTBOUND.HIS > whole.his
expect_eq "damaged: the whole record shown" "$("$dump" --csv --history whole.his | sed 's/^whole/damaged/')" \
  "$("$dump" --csv --history damaged.his 2> /dev/null)"
grep -qx "== damaged.his: 1 record of 102 bytes, then 48 stray bytes at offset 102" out.txt \
  || fail "damaged: the heading: $(head -n 1 out.txt)"

# Standard input, whose kind --kind tells.
"$dump" --csv --kind history - < mailer/OUTBOUND.HIS > stdin.csv
expect_eq "history from standard input" "$(sed 's/^OUTBOUND.HIS,/-,/' history.after)" \
  "$(cat stdin.csv)"
"$dump" --kind=lastcall - < mailer/LASTCALL.1 > stdin.txt
expect_eq "LASTCALL.1 from standard input" "$("$dump" mailer/LASTCALL.1 | tail -n +2)" \
  "$(tail -n +2 stdin.txt)"
run 1 --kind history - < damaged.his
grep -q "^telvix-dump: -: 48 stray bytes at offset 102" err.txt || fail "damaged input: $(cat err.txt)"
run 2 - < mailer/LASTCALL.1
grep -q "give --kind lastcall or --kind history" err.txt || fail "- without a kind: $(cat err.txt)"
run 2 --kind history - - < mailer/OUTBOUND.HIS
run 2 --kind outbound mailer/OUTBOUND.HIS
run 2 --kind

# CSV quotes as RFC 4180 does: a name with a comma and a double quote.
mkdir quoted
cp mailer/* quoted/
printf '1\r\nFD.LOG\r\n1\r\nA"B,C\r\nHUB\r\nHARB\r\n' > quoted/TELVIX.DAT
(cd quoted && DSZLOG=DSZ.LOG "$telvix" 'A"B,C' B > /dev/null)
expect_eq "a quoted CSV name" 'quoted/LASTCALL.1,"A""B,C",5,HUB,3,' \
  "$("$dump" --csv quoted/LASTCALL.1 | sed -n '2s/^\([^,]*,"[^"]*""[^"]*",[0-9]*,[^,]*,[0-9]*,\).*/\1/p')"

# One header per CSV stream: files of two kinds are a usage error.
run 2 --csv mailer/LASTCALL.1 mailer/OUTBOUND.HIS
grep -q "one kind of file" err.txt || fail "two kinds in CSV: $(cat err.txt)"
expect_eq "output after two kinds in CSV" "" "$(cat out.txt)"

# Standard output that cannot be written.
for args in "--help" "--version" "mailer/LASTCALL.1" "--csv mailer/OUTBOUND.HIS"; do
  status=0
  # shellcheck disable=SC2086
  "$dump" $args > /dev/full 2> err.txt || status=$?
  expect_eq "status of telvix-dump $args > /dev/full" 1 "$status"
  grep -q "cannot write to standard output" err.txt || fail "$args > /dev/full: $(cat err.txt)"
done

# A missing file, a folder, usage errors.
run 1 mailer/OUTBOUND.HIS nowhere/LASTCALL.1
grep -q "nowhere/LASTCALL.1: no such file" err.txt || fail "missing: $(cat err.txt)"
grep -q "^== mailer/OUTBOUND.HIS" out.txt || fail "the readable file was not shown beside the missing one"
run 1 --lastcall mailer
grep -q "mailer: is a folder" err.txt || fail "folder: $(cat err.txt)"
run 2
run 2 --bogus mailer/LASTCALL.1
run 2 --lastcall --history mailer/LASTCALL.1
cp mailer/LASTCALL.1 record.bin
run 2 mailer/LASTCALL.1 record.bin
grep -q "record.bin: the name is neither" err.txt || fail "unknown kind: $(cat err.txt)"
expect_eq "output after a usage error" "" "$(cat out.txt)"

# A file of neither kind is told for what it is: the mailer's log, as the
# TELVIX.DAT beside it names it (found as telvix finds both, and whatever its
# bytes), or a text file.
usage_line() {  # what the file is
  echo "telvix-dump: $1, read it with a pager: telvix-dump reads LASTCALL and OUTBOUND.HIS"
}
run 2 mailer/OUTBOUND.HIS mailer/FD.LOG
expect_eq "the mailer log" "$(usage_line "mailer/FD.LOG is the mailer's text log")" "$(cat err.txt)"
expect_eq "output after the mailer log" "" "$(cat out.txt)"
run 2 mailer/TELVIX.DAT
expect_eq "a text file" "$(usage_line "mailer/TELVIX.DAT is a text file")" "$(cat err.txt)"
mkdir binlog
sed 's/^FD\.LOG\r$/LOGS.BIN\r/' mailer/TELVIX.DAT > binlog/telvix.dat
printf '\001\002\000' > binlog/logs.bin
cp binlog/logs.bin binlog/other.bin
run 2 binlog/logs.bin
expect_eq "a mailer log of other bytes" "$(usage_line "binlog/logs.bin is the mailer's text log")" \
  "$(cat err.txt)"
run 2 binlog/other.bin
grep -q "other.bin: the name is neither" err.txt || fail "a file of other bytes: $(cat err.txt)"
run 0 --help
grep -q "^Usage: telvix-dump" out.txt || fail "--help: $(cat out.txt)"
run 0 --version
expect_eq "telvix-dump --version" "$("$telvix" --version | sed 's/^telvix /telvix-dump /')" \
  "$(cat out.txt)"

# Names as telvix finds them: another letter case, the kind told by the name
# in any case; in a drive folder two case matches are an error naming both.
fresh_mailer "$scratch/upper"
fresh_mailer "$scratch/lower"
(cd "$scratch/lower" && for name in *; do mv "$name" "$(tr 'A-Z' 'a-z' <<< "$name")"; done)
run 0 lower/LASTCALL.1 lower/OUTBOUND.HIS
expect_eq "names in another case" "$("$dump" upper/LASTCALL.1 upper/OUTBOUND.HIS | sed 's/upper/lower/')" \
  "$(sed 's/lastcall/LASTCALL/; s/outbound.his/OUTBOUND.HIS/' out.txt)"
grep -qF "note: lower/LASTCALL.1: no file of that spelling; reading lower/lastcall.1" err.txt \
  || fail "no note of the spelling found: $(cat err.txt)"
cp lower/outbound.his lower/OUTBOUND.HIS
TELVIX_DRIVES="C=$scratch" run 1 lower/Outbound.his lower/lastcall.1
grep -qF "lower/Outbound.his: C:\\lower\\OUTBOUND.HIS matches OUTBOUND.HIS and outbound.his; keep one" \
  err.txt || fail "a clash in a drive folder: $(cat err.txt)"
grep -q "^== lower/lastcall.1" out.txt || fail "the file beside the clash was not shown"

# A folder or a device is refused in every mode, named as given, and the
# file beside it is still shown; a device is never read, so /dev/zero ends.
mkdir adir
for mode in "" --csv --lastcall --history --brief --summary "--summary --csv"; do
  for refused in "adir:is a folder" "/dev/zero:is a device" "/dev/null:is a device"; do
    file=${refused%%:*}
    status=0
    # shellcheck disable=SC2086 # the mode is words
    timeout 10 "$dump" $mode "$file" mailer/OUTBOUND.HIS > out.txt 2> err.txt || status=$?
    expect_eq "status of telvix-dump $mode $file" 1 "$status"
    expect_eq "telvix-dump $mode $file" "telvix-dump: $file: ${refused#*:}, not a file" \
      "$(grep -v ' note: ' err.txt)"
    [ -s out.txt ] || fail "telvix-dump $mode $file did not show the file beside it"
  done
done

# Standard input and a FIFO are read as they come: record 1 alone of an
# endless stream, which then ends.
status=0
timeout 10 "$dump" --kind lastcall - < /dev/zero > out.txt 2> err.txt || status=$?
expect_eq "status of record 1 of /dev/zero" 0 "$status"
expect_eq "the note on record 1 of /dev/zero" \
  "telvix-dump: note: -: more than 224 bytes; only record 1 (bytes 0-223) is shown" "$(cat err.txt)"
grep -qx '== -: record 1 of 224 bytes' out.txt || fail "record 1 of /dev/zero: $(head -n 1 out.txt)"
mkfifo zero.fifo
(cat /dev/zero > zero.fifo 2> /dev/null &)
status=0
timeout 10 "$dump" --kind lastcall --csv zero.fifo > out.txt 2> err.txt || status=$?
expect_eq "status of record 1 of a FIFO" 0 "$status"
grep -q "^zero.fifo,,0,,0," out.txt || fail "record 1 of a FIFO: $(cat out.txt)"
# A stream shown in columns is the file shown in columns.
expect_eq "history from standard input in columns" \
  "$("$dump" mailer/OUTBOUND.HIS | tail -n +2)" "$("$dump" --history - < mailer/OUTBOUND.HIS | tail -n +2)"

# The blanks that end a name fall away, as telvix drops them.
run 0 "mailer/OUTBOUND.HIS "
expect_eq "a name with a trailing blank" "$("$dump" mailer/OUTBOUND.HIS)" "$(cat out.txt)"
grep -qF "note: mailer/OUTBOUND.HIS : no file of that spelling; reading mailer/OUTBOUND.HIS" err.txt \
  || fail "no note of the blank dropped: $(cat err.txt)"
run 0 --summary --csv "mailer/OUTBOUND.HIS  "
expect_eq "a summary of a name with trailing blanks" "$("$dump" --summary --csv mailer/OUTBOUND.HIS)" \
  "$(cat out.txt)"

# A name holding a line feed and an escape is shown escaped in the headings,
# the CSV file column and every message, never raw.
odd=$'esc\e[7m\nape'
mkdir "$odd"
cp "$source_dir/examples/mailer/OUTBOUND.HIS" "$source_dir/examples/mailer/LASTCALL.1" "$odd/"
shown_odd='esc\x1b[7m\nape'
no_raw_bytes() {  # what
  LC_ALL=C grep -q $'\e' out.txt err.txt && fail "$1: an escape byte went out raw"
  [ "$(wc -l < err.txt)" -le "${2:-1}" ] || fail "$1: a line feed went out raw: $(cat err.txt)"
}
run 0 "$odd/LASTCALL.1" "$odd/OUTBOUND.HIS"
grep -qxF "== $shown_odd/LASTCALL.1: record 1 of 224 bytes" out.txt || fail "the escaped LASTCALL heading"
grep -qxF "== $shown_odd/OUTBOUND.HIS: 2 records of 102 bytes" out.txt || fail "the escaped history heading"
no_raw_bytes "headings" 0
run 0 --csv "$odd/OUTBOUND.HIS"
expect_eq "the escaped CSV file column" "$shown_odd/OUTBOUND.HIS" "$(tail -n 1 out.txt | cut -d, -f1)"
no_raw_bytes "the CSV file column" 0
run 0 --summary "$odd/OUTBOUND.HIS"
grep -qF "== summary by month of $shown_odd/OUTBOUND.HIS: 2 of 2 records" out.txt \
  || fail "the escaped summary heading: $(head -n 1 out.txt)"
run 1 "$odd/LASTCALL.9"
expect_eq "the escaped missing file" "telvix-dump: $shown_odd/LASTCALL.9: no such file" "$(cat err.txt)"
no_raw_bytes "a missing file"
run 0 "$odd/outbound.his"
grep -qF "note: $shown_odd/outbound.his: no file of that spelling; reading $shown_odd/OUTBOUND.HIS" \
  err.txt || fail "the escaped note: $(cat err.txt)"
grep -qxF "== $shown_odd/OUTBOUND.HIS: 2 records of 102 bytes" out.txt || fail "the heading of a file found"
no_raw_bytes "a file found"
run 2 "$odd/notes"$'\e'
expect_eq "an escaped usage error" \
  "telvix-dump: $shown_odd/notes\\x1b: the name is neither LASTCALL* nor OUTBOUND.HIS; give --kind lastcall or --kind history" \
  "$(head -n 1 err.txt)"
run 2 --by=$'\e[2J' --summary "$odd/OUTBOUND.HIS"
expect_eq "an escaped option value" \
  "telvix-dump: unknown period '\\x1b[2J'; give day, month or year" "$(head -n 1 err.txt)"
no_raw_bytes "usage errors" 2

finish "telvix-dump: fine"
