#!/usr/bin/env bash
# One whole call in a scratch copy of the example mailer folder: the folder,
# what TELVIX shows, then what it changed in the mailer's files, each part
# explained. Every line fits 80 columns.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
[[ $build == /* ]] || build="$root/$build"
telvix="$build/telvix"
dump="$build/telvix-dump"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$root"/examples/mailer/* "$scratch"/
chmod u+w "$scratch"/*
cd "$scratch"
say() { printf '%s\n' "$@"; }
indent() { sed 's/^/  /'; }

say "TELVIX records a call that fetched or sent QWK mail packets in the FD" \
  "mailer's own files. Here it records one call on a scratch copy of" \
  "examples/mailer." ""

say "== TELVIX.DAT, the network table, one item a line:"
mapfile -t table < <(tr -d '\r' < TELVIX.DAT)
printf '  %-12s %s\n' \
  "${table[0]}" "the last-call file is LASTCALL followed by this: LASTCALL.1" \
  "${table[1]}" "the mailer log" \
  "${table[2]}" "networks follow, three lines each:" \
  "${table[3]}" "  the network's name, as the command line gives it" \
  "${table[4]}" "  the system it is reached through, its via name" \
  "${table[5]}" "  its packet id: its packets are HARB.QWK and HARB.REP"
for line in "${table[@]:6}"; do printf '  %s\n' "$line"; done
say "" "== DSZ.LOG, the transfer log that DSZLOG names, newest line last:"
tr -d '\r' < DSZ.LOG | indent
say "Each Z line is a completed transfer: bytes, speed, throughput (cps), file." \
  "TELVIX takes the newest Z lines of HARB.QWK and HARB.REP." ""

"$dump" LASTCALL.1 > lastcall.before
log_lines=$(wc -l < FD.LOG)

say "== \$ DSZLOG=DSZ.LOG telvix HARBOUR B"
say "B records both packets: the received one (HARB.QWK, fetched from the" \
  "network) and the sent one (HARB.REP, the replies). The screen, as written" \
  "to a file (trailing blanks left off here):"
status=0
DSZLOG=DSZ.LOG "$telvix" HARBOUR B > screen.txt || status=$?
tr -d '\r' < screen.txt | sed -e 's/ *$//' -e 's/^/| /' -e 's/^| $/|/'
say "exit status $status: the call was recorded (1 to 4: nothing, or not all of it)"
say "" "What the screen says:"
indent << 'TEXT'
The third line, 79 blanks, covers the search line on a terminal's row 5.
"Adding call to" names the network and its via name, as record 1 keeps them.
"Received" is the packet fetched from the network (.QWK), "sent" the reply
packet (.REP). "outbound stats" is the screen's name for the byte total of
received packets, "inbound stats" the one for sent packets: the words name
the two totals of record 1, not which way the bytes went. TELVIX adds each
packet's bytes to its total and never resets it.
"Outbound" in OUTBOUND.HIS means the calls this system makes, as this one.
"Updating" comes before the history record is appended, "Log" before the
mailer log is written.
TEXT

say "" "== LASTCALL.1, record 1: the fields that changed (from telvix-dump)"
"$dump" LASTCALL.1 > lastcall.after
printf '%-29s%-17s%s\n' "offset  field" "before" "after"
paste -d '\n' <(sed -n '3,11p' lastcall.before) <(sed -n '3,11p' lastcall.after) | awk '
  NR % 2 == 1 { old = substr($0, 30); next }
  { new = substr($0, 30); if (old != new) printf "%s%-17s%s\n", substr($0, 1, 29), old, new }'
indent << 'TEXT'
network name, via name: the call's network and the system it is reached by
  (not shown: the record named HARBOUR via RELAYNODE already).
cleared words: four words that TELVIX sets to 0 on every call.
first and second call counter: both count every call.
received counter, sent counter: the calls that recorded such a packet.
received byte total, sent byte total: the bytes of those packets, the
  screen's "outbound stats" and "inbound stats".
Its other bytes are the mailer's own: TELVIX writes them back as it read
them, and telvix-dump shows them in hex as "unused by TELVIX".
TEXT

say "" "== OUTBOUND.HIS, the outbound-call history: the record appended"
"$dump" OUTBOUND.HIS | sed -n '2p;$p'
indent << 'TEXT'
One record per call: its date and time, the network and via names, and the
bytes of the received packet and of the sent one (0 for one not recorded).
TEXT

say "" "== FD.LOG, the mailer log: the lines appended"
tail -n +$((log_lines + 1)) FD.LOG | tr -d '\r' | indent
indent << 'TEXT'
Q: the call, at its time of day, with the network and via names.
Qu: the sent packet; Qd: the received packet; each with bytes and cps.
TEXT

say "" "To see what a call would record without recording it:" \
  "  DSZLOG=DSZ.LOG telvix --dry-run HARBOUR B"

say "" "== \$ telvix-dump --summary OUTBOUND.HIS: the traffic per network and month" \
  "Calls, received and sent bytes summed per network and month (--by day or" \
  "year for other periods), with a chart: each bar the received bytes, then" \
  "the sent (# and + here; block characters on a UTF-8 terminal)." ""
"$dump" --summary OUTBOUND.HIS
exit "$status"
