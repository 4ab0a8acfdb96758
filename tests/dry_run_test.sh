#!/usr/bin/env bash
# telvix --dry-run on real files: every file byte for byte as it was, none
# created; the same screen and exit status as the real run that follows; and
# what it tells on standard error is what that real run writes, as telvix-dump
# shows it (the date and time of the call aside, which differ between the two).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
dump=$build/telvix-dump

# Every entry of the folder with its bytes and times.
state() { (cd "$scratch/mailer" && ls -A && md5sum -- * && stat -c '%n %s %Y %Z' -- *); }
# The date and time of a call, masked.
unclocked() {
  sed -E -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2}  [0-9]{2}:[0-9]{2}:[0-9]{2}/DATE  TIME/' \
    -e 's/^(  )?Q [0-9]{2}:[0-9]{2}:[0-9]{2}  /\1Q TIME  /'
}

# dry_then_real WHAT ARGUMENTS...: the dry run, then the real run, in the
# folder as it is; leaves lastcall.before, dry.out, dry.err and real.out.
dry_then_real() {
  local what=$1
  shift
  cd "$scratch/mailer"
  # A missing LASTCALL.1 reads as a record of zeros.
  if [ -e LASTCALL.1 ]; then "$dump" LASTCALL.1; else "$dump" --lastcall - < /dev/null 2> /dev/null; fi \
    > ../lastcall.before
  local before dry_status=0 real_status=0
  before=$(state)
  DSZLOG=DSZ.LOG "$telvix" --dry-run "$@" > ../dry.out 2> ../dry.err || dry_status=$?
  [ "$(state)" = "$before" ] || fail "$what: the dry run changed the folder"
  DSZLOG=DSZ.LOG "$telvix" "$@" > ../real.out 2> ../real.err || real_status=$?
  cd - > /dev/null
  [ "$dry_status" = "$real_status" ] \
    || fail "$what: the dry run ends with $dry_status, the real run with $real_status"
  cmp -s "$scratch/dry.out" "$scratch/real.out" || fail "$what: the screens differ"
}

# The example call, and a first run on a folder without the mailer's files.
for case in example first-run; do
  failed_before=$failed
  fresh_mailer
  if [ "$case" = first-run ]; then
    rm "$scratch"/mailer/{LASTCALL.1,OUTBOUND.HIS,FD.LOG}
  else
    log_lines=$(wc -l < "$scratch/mailer/FD.LOG")
  fi
  dry_then_real "$case" HARBOUR B
  [ "$case" = first-run ] && log_lines=0
  told=$(unclocked < "$scratch/dry.err")

  # Each field of record 1 that the real run changed, with both values.
  (cd "$scratch/mailer" && "$dump" LASTCALL.1) > "$scratch/lastcall.after"
  expected=$(paste -d '\n' <(sed -n '3,11p' "$scratch/lastcall.before") \
    <(sed -n '3,11p' "$scratch/lastcall.after") | awk '
      NR % 2 == 1 { old = substr($0, 30); next }
      { new = substr($0, 30); if (old != new) print substr($0, 1, 29) old " -> " new }')
  [ -n "$expected" ] || fail "$case: the real run changed no field of record 1"
  while IFS= read -r line; do
    grep -qxF -- "$line" <<< "$told" || fail "$case: the dry run does not tell \"$line\""
  done <<< "$expected"
  changed_fields=$(grep -cE '^ +[0-9]+  .* -> ' <<< "$told" || true)
  [ "$changed_fields" = "$(wc -l <<< "$expected")" ] \
    || fail "$case: the dry run tells $changed_fields fields, the real run changed $(wc -l <<< "$expected")"

  # The history record, as telvix-dump shows the last one.
  history=$( (cd "$scratch/mailer" && "$dump" OUTBOUND.HIS) | unclocked)
  title=$(sed -n 2p <<< "$history")
  record=$(tail -n 1 <<< "$history")
  grep -qxF -- "$title" <<< "$told" || fail "$case: the dry run does not tell \"$title\""
  grep -qxF -- "$record" <<< "$told" || fail "$case: the dry run does not tell the record \"$record\""

  # The lines appended to the mailer log.
  while IFS= read -r line; do
    grep -qxF -- "  $line" <<< "$told" || fail "$case: the dry run does not tell the log line \"$line\""
  done < <(tail -n +$((log_lines + 1)) "$scratch/mailer/FD.LOG" | tr -d '\r' | unclocked)
  if [ "$failed" != "$failed_before" ]; then
    echo "--- the dry run told:"
    cat "$scratch/dry.err"
  fi
done

# Outcomes that record nothing, and one that fails after record 1 is written:
# the same status, and nothing written by the dry run.
fresh_mailer
dry_then_real "no such network" HARBOR B
grep -qx "A real run would change no file." "$scratch/dry.err" || fail "no such network: $(cat "$scratch/dry.err")"
fresh_mailer
head -c 3342183 /dev/zero > "$scratch/mailer/OUTBOUND.HIS"  # a record number past 32767
dry_then_real "a history too long" HARBOUR B
grep -q "LASTCALL.1: record 1$" "$scratch/dry.err" || fail "history too long: record 1 not told"
if grep -q "OUTBOUND.HIS: record" "$scratch/dry.err"; then fail "history too long: a record told"; fi

finish "dry run: fine"
