#!/usr/bin/env bash
# Every message, report and log line that the README and the manual pages
# quote stands there byte for byte as the program prints it, every blank
# included: each quote is looked for among the lines that the program printed
# (its output redirected, CR LF taken off) in the cases that the documents
# describe. The exit status tables of the README, telvix(1) and --help list
# the program's statuses, and the README's quotes each status's messages.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"

printed=$scratch/printed    # every screen line printed
with_status=$scratch/status # each of them after the exit status of its run and a tab
logged=$scratch/logged      # every mailer log line written, its time masked
: > "$printed"
: > "$with_status"
: > "$logged"
mask_time() { sed -E 's/^Q [0-9]{2}:[0-9]{2}:[0-9]{2}  /Q HH:MM:SS  /'; }

# print_case [NAME=VALUE | -u NAME]... -- ARGUMENTS...: telvix in the folder,
# its screen lines added to the printed ones.
print_case() {
  local assignments=()
  while [ "$1" != -- ]; do
    assignments+=("$1")
    shift
  done
  shift
  local status=0
  (cd "$scratch/mailer" && env "${assignments[@]}" "$telvix" "$@" > ../screen 2> /dev/null) \
    || status=$?
  add_printed "$status"
}
add_printed() {  # the exit status of the run whose screen is in $scratch/screen
  sed 's/\r$//' "$scratch/screen" >> "$printed"
  sed -e 's/\r$//' -e "s/^/$1\t/" "$scratch/screen" >> "$with_status"
}

# The calls of the example, in each direction, with their log lines.
for direction in B D U; do
  fresh_mailer
  lines=$(wc -l < "$scratch/mailer/FD.LOG")
  print_case DSZLOG=DSZ.LOG -- HARBOUR "$direction"
  tail -n +$((lines + 1)) "$scratch/mailer/FD.LOG" | sed 's/\r$//' | mask_time >> "$logged"
done
# Each early stop.
fresh_mailer
print_case DSZLOG=DSZ.LOG -- AB
print_case DSZLOG=DSZ.LOG -- HARBOR B
printf 'Z  39424 19200 bps 1702 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK 1230\r\n' \
  > "$scratch/mailer/OTHER.LOG"
print_case DSZLOG=OTHER.LOG -- HARBOUR B
printf '1\r\nFD.LOG\r\n0\r\n' > "$scratch/mailer/TELVIX.DAT"
print_case DSZLOG=DSZ.LOG -- HARBOUR B
# Counts of networks that are failure reports: 9999, and one beyond the rows.
for count in 9999 3; do
  printf '1\r\nFD.LOG\r\n%s\r\nHARBOUR\r\nRelayNode\r\nharb\r\nFIDOQWK\r\nHub42\r\nHUB42\r\n' "$count" \
    > "$scratch/mailer/TELVIX.DAT"
  print_case DSZLOG=DSZ.LOG -- HARBOUR B
done
# The failures of the README's table.
fresh_mailer
print_case -u DSZLOG -- HARBOUR B                       # 52 at 0
print_case DSZLOG='D:\DSZ.LOG' -- HARBOUR B             # 68 at 0
print_case DSZLOG='NOWHERE\DSZ.LOG' -- HARBOUR B        # 76 at 0
# A transfer log of a long name, not there: the name fills the line and
# " not found" goes to the next.
long_folder=$(printf 'FOLDER%02d\\' $(seq 9))
mkdir -p "$scratch/mailer/$(tr '\\' / <<< "$long_folder")"
print_case DSZLOG="${long_folder}DSZ.LOG" -- HARBOUR B
rm "$scratch/mailer/TELVIX.DAT"
print_case DSZLOG=DSZ.LOG -- HARBOUR B                  # TELVIX.DAT not found
fresh_mailer
sed -i 's/\r$//' "$scratch/mailer/TELVIX.DAT"
print_case DSZLOG=DSZ.LOG -- HARBOUR B                  # 62 at 0
fresh_mailer
printf '\r\n' >> "$scratch/mailer/DSZ.LOG"
print_case DSZLOG=DSZ.LOG -- HARBOUR B                  # 5 at 0
fresh_mailer
chmod a-w "$scratch/mailer/LASTCALL.1"
print_case DSZLOG=DSZ.LOG -- HARBOUR B                  # 75 at 100
chmod u+w "$scratch/mailer/LASTCALL.1"
# Another program's lock on LASTCALL.1 (struct flock as 64-bit Linux lays it
# out): 70 at 100.
perl -MFcntl -e '
  open(my $file, "+<", $ARGV[0]) or die "open: $!";
  my $lock = pack("s s x4 q q i x4", F_WRLCK, 0, 0, 0, 0);
  fcntl($file, F_SETLK, $lock) or die "lock: $!";
  open(my $ready, ">", $ARGV[1]) or die; close($ready);
  sleep 30;' "$scratch/mailer/LASTCALL.1" "$scratch/locked" &
holder=$!
for _ in $(seq 100); do [ -e "$scratch/locked" ] && break; sleep 0.05; done
[ -e "$scratch/locked" ] || fail "no lock could be taken on LASTCALL.1"
print_case DSZLOG=DSZ.LOG TELVIX_LOCK_WAIT=0 -- HARBOUR B
kill "$holder" 2> /dev/null || true
wait "$holder" 2> /dev/null || true
# A DSZLOG with a drive letter whose file is missing.
fresh_mailer
mkdir -p "$scratch/drive_c/fd"
cp "$scratch"/mailer/{TELVIX.DAT,LASTCALL.1,OUTBOUND.HIS,FD.LOG} "$scratch/drive_c/fd/"
status=0
(cd "$scratch/drive_c/fd" && TELVIX_DRIVES="C=$scratch/drive_c" DSZLOG='C:\FD\DSZ.LOG' \
  "$telvix" HARBOUR B > "$scratch/screen" 2> /dev/null) || status=$?
add_printed "$status"
# Two host names for the mailer log in the drive folder: 75 at 300, and the
# line on standard error that the README quotes.
mkdir -p "$scratch/clash/FD"
cp "$scratch"/mailer/{TELVIX.DAT,LASTCALL.1,OUTBOUND.HIS,FD.LOG,DSZ.LOG} "$scratch/clash/FD/"
cp "$scratch/clash/FD/FD.LOG" "$scratch/clash/FD/fd.log"
status=0
(cd "$scratch/clash/FD" && TELVIX_DRIVES="C=$scratch/clash" DSZLOG='C:\FD\DSZ.LOG' \
  "$telvix" HARBOUR B > "$scratch/screen" 2> "$scratch/errors") || status=$?
add_printed "$status"
grep -qxF 'telvix: C:\FD\FD.LOG matches FD.LOG and fd.log; keep one' "$scratch/errors" \
  || fail "a name clash is told as: $(cat "$scratch/errors")"

# A mailer log in a folder that does not exist: 76 at 300, and what standard
# error tells, which the README quotes whole, ending in the command that
# records the rest (telvix found on the PATH, as the README runs it).
fresh_mailer
printf '1\r\nLOGS\\FD.LOG\r\n2\r\nHARBOUR\r\nRelayNode\r\nharb\r\nFIDOQWK\r\nHub42\r\nHUB42\r\n' \
  > "$scratch/mailer/TELVIX.DAT"
status=0
(cd "$scratch/mailer" && PATH="$build:$PATH" DSZLOG=DSZ.LOG telvix HARBOUR B > ../screen \
  2> ../errors) || status=$?
add_printed "$status"
quoted_errors=$(sed -n '/^telvix: error 76 at 300 (the mailer log): a folder/,/^```/p' \
  "$source_dir/README.md" | sed '$d')
[ -n "$quoted_errors" ] || fail "README.md quotes no stop at 300 for a missing log folder"
[ "$quoted_errors" = "$(cat "$scratch/errors")" ] \
  || fail "README.md quotes standard error as \"$quoted_errors\", the program tells \"$(cat "$scratch/errors")\""

# The quotes: in the README, code spans, code block lines and double-quoted
# texts; in the manual pages, the lines of example blocks (.EX to .EE), with
# the escapes that the page needs undone. A quote is checked when it holds a
# text of the program's messages.
looks_printed='ERROR %|not found$|stats found for|Searching for \.QWK|is an incorrect|^Adding |bytes today|^Updating$|OutBound history file|^ +Log$|TELVIX adds QWK'
looks_logged='^Q[ud ] '
readme_quotes() {
  awk '
    /^```/ { block = !block; next }
    block { print; next }
    {
      line = $0
      while (match(line, /`[^`]*`/)) {
        print substr(line, RSTART + 1, RLENGTH - 2)
        line = substr(line, RSTART + RLENGTH)
      }
      line = $0
      gsub(/`[^`]*`/, "", line)
      while (match(line, /"[^"]*"/)) {
        print substr(line, RSTART + 1, RLENGTH - 2)
        line = substr(line, RSTART + RLENGTH)
      }
    }' "$source_dir/README.md"
}
page_quotes() {
  sed -n '/^\.EX$/,/^\.EE$/{/^\.E[XE]$/d;p;}' "$1" \
    | sed -e 's/\\&//g' -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\(dq/"/g' -e 's/\\e/\\/g'
}

checked=0
check_quotes() {  # where; the quotes on standard input
  local quote
  while IFS= read -r quote; do
    if grep -qE -- "$looks_printed" <<< "$quote"; then
      checked=$((checked + 1))
      grep -qxF -- "$quote" "$printed" \
        || fail "$1 quotes \"$quote\", which the program does not print so"
    elif grep -qE -- "$looks_logged" <<< "$quote"; then
      checked=$((checked + 1))
      grep -qxF -- "$(mask_time <<< "$quote")" "$logged" \
        || fail "$1 quotes the log line \"$quote\", which the program does not write so"
    fi
  done
}
check_quotes README.md < <(readme_quotes)
readme_checked=$checked
for page in telvix.1 telvix-dump.1; do
  check_quotes "$page" < <(page_quotes "$build/$page")
done
# Finding few quotes means that they moved where this test does not look.
[ "$readme_checked" -ge 15 ] || fail "only $readme_checked quotes found in README.md"
[ $((checked - readme_checked)) -ge 10 ] || fail "only $((checked - readme_checked)) quotes found in the manual pages"

# The exit status tables. Each row of the README's table quotes messages of
# runs that end with that row's status; the README, telvix(1) and --help list
# the statuses that the program has.
statuses=$(grep -oE 'kExit[A-Za-z]+ = [0-9]+' "$source_dir/src/run/run_sequence.h" \
  | grep -oE '[0-9]+$' | sort -n | tr '\n' ' ')
table=$(sed -n '/^## Exit statuses/,/^## /p' "$source_dir/README.md" | grep -E '^\| [0-9]+ \|')
listed() { grep -oE "$1" | grep -oE '[0-9]+' | sort -n | tr '\n' ' '; }
for where in README.md telvix.1 --help; do
  case $where in
    README.md) got=$(listed '^\| [0-9]+ \|' <<< "$table") ;;
    telvix.1) got=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH [A-DF-Z]/p' "$build/telvix.1" | listed '^\.B [0-9]+$') ;;
    --help) got=$("$telvix" --help | sed -n '/^Exit status:/,/^$/p' | listed '^  [0-9]+  ') ;;
  esac
  [ "$got" = "$statuses" ] || fail "$where lists the exit statuses \"$got\", the program has \"$statuses\""
done
rows=0
while IFS= read -r row; do
  status=$(grep -oE '^\| [0-9]+' <<< "$row" | grep -oE '[0-9]+')
  while IFS= read -r quote; do
    grep -qE -- "$looks_printed" <<< "$quote" || continue
    rows=$((rows + 1))
    grep -qxF -- "$status"$'\t'"$quote" "$with_status" \
      || fail "the README's exit status $status quotes \"$quote\", which a run with another status prints"
  done < <(grep -oE '`[^`]*`' <<< "$row" | sed -e 's/^`//' -e 's/`$//')
done <<< "$table"
[ "$rows" -ge 5 ] || fail "only $rows messages found in the README's exit status table"

# A report with its numbers can only be quoted exactly in an example block of
# a manual page, where blanks are kept.
for page in telvix.1 telvix-dump.1; do
  if sed '/^\.EX$/,/^\.EE$/d' "$build/$page" | grep -nE 'ERROR % ?[0-9]'; then
    fail "$page quotes a report outside an example block"
  fi
done

finish "quoted output: $checked quotes, each as the program prints it"
