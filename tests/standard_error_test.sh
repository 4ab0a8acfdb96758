#!/usr/bin/env bash
# What the built program tells on standard error, redirected as a script
# reads it: one line a message, each beginning "telvix: ", whatever its
# length; every byte a terminal would not show, in a name, a path or a quoted
# line, escaped, never raw; and each file named as the sysop knows it:
# without TELVIX_DRIVES by its host path (relative to the mailer folder), never
# by a DOS path; with it by the DOS name, and the host path at its first
# mention.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"

mailer=$scratch/mailer
# told NAME COMMAND...: the command (telvix, as env runs it) in the mailer
# folder, its standard error kept as $scratch/NAME.err.
told() {
  local name=$1
  shift
  (cd "$mailer" && "$@" > /dev/null 2> "$scratch/$name.err") || true
  cat "$scratch/$name.err" >> "$scratch/all.err"
}
: > "$scratch/all.err"

# Names with a line feed and a terminal's escape: the packet id (the last
# line of TELVIX.DAT ended by LF alone) and the via name; and DSZLOG.
fresh_mailer
printf '1\r\nFD.LOG\r\n1\r\nHARBOUR\r\nRelay\e[31mNode\r\nha\e[2Jrb\n' > "$mailer/TELVIX.DAT"
told flawed env DSZLOG=DSZ.LOG "$telvix" HARBOUR B
grep -qF 'names neither HA\x1b[2JRB\n.QWK nor HA\x1b[2JRB\n.REP' "$scratch/flawed.err" \
  || fail "the packet id: $(cat -v "$scratch/flawed.err")"
grep -qF 'the via name "Relay\x1b[31mNode", holds a control character (\x1b)' \
  "$scratch/flawed.err" || fail "the via name: $(cat -v "$scratch/flawed.err")"
fresh_mailer
told dszlog env DSZLOG=$'dsz\n\e[31m.log' "$telvix" HARBOUR B
grep -qxF 'telvix: error 64 at 0 (TELVIX.DAT and the transfer log): "dsz\n\x1b[31m.log" breaks the DOS rules for a name (no * ? + , ; = [ ] | " or control character, one dot, 8.3 parts, at most 129 characters); correct DSZLOG' \
  "$scratch/dszlog.err" || fail "DSZLOG: $(cat -v "$scratch/dszlog.err")"

# Without TELVIX_DRIVES: failures and notes of every kind of file; a folder
# found on disk in lower case is named so.
fresh_mailer
told unset env -u DSZLOG "$telvix" HARBOUR B
fresh_mailer
rm "$mailer/LASTCALL.1" "$mailer/OUTBOUND.HIS" "$mailer/FD.LOG"
told first env DSZLOG=DSZ.LOG "$telvix" HARBOUR B
fresh_mailer
chmod a-w "$mailer/FD.LOG"
told read-only env DSZLOG=DSZ.LOG "$telvix" HARBOUR B
chmod u+w "$mailer/FD.LOG"
fresh_mailer
told no-log env DSZLOG=GONE.LOG "$telvix" HARBOUR B
told no-folder env DSZLOG='LOGS\DSZ.LOG' "$telvix" HARBOUR B
fresh_mailer
mkdir "$mailer/logs"
printf '1\r\nLOGS\\FD.LOG\r\n1\r\nHARBOUR\r\nRelayNode\r\nharb\r\n' > "$mailer/TELVIX.DAT"
told in-logs env DSZLOG=DSZ.LOG "$telvix" HARBOUR B
fresh_mailer
printf '\x1a....' >> "$mailer/FD.LOG"
head -c 100 "$source_dir/examples/mailer/LASTCALL.1" > "$mailer/LASTCALL.1"
told notes env DSZLOG=DSZ.LOG "$telvix" HARBOUR B

grep -qx "telvix: LASTCALL.1 and OUTBOUND.HIS hold this call; FD.LOG does not: running the call again would count it twice there" \
  "$scratch/read-only.err" || fail "FD.LOG read-only: $(cat "$scratch/read-only.err")"
grep -q "^telvix: note: logs/FD.LOG did not exist: the call creates it" "$scratch/in-logs.err" \
  || fail "a log in logs/: $(cat "$scratch/in-logs.err")"
grep -q "^telvix: error 53 at 0 (TELVIX.DAT and the transfer log): GONE.LOG does not exist;" \
  "$scratch/no-log.err" || fail "DSZLOG missing: $(cat "$scratch/no-log.err")"
for name in unset first read-only no-log no-folder in-logs notes; do
  [ -s "$scratch/$name.err" ] || fail "$name: nothing told"
done
# The example names of the remedies aside, no DOS path.
if grep -v '^telvix: the transfer program under DOS' "$scratch/all.err" \
  | sed -e "s/'C:\\\\FD\\\\DSZ.LOG'//g" -e 's/C:\\PKT\\HARB.QWK//g' | grep -F "C:\\"; then
  fail "a file named by its DOS path without TELVIX_DRIVES"
fi

# With TELVIX_DRIVES: the DOS name, and the host path once.
drive=$scratch/drive_c
mkdir -p "$drive/FD"
cp "$source_dir"/examples/mailer/* "$drive/FD/"
chmod u+w "$drive"/FD/*
chmod a-w "$drive/FD/FD.LOG"
mailer=$drive/FD
told mapped env TELVIX_DRIVES="C=$drive" DSZLOG='C:\FD\DSZ.LOG' "$telvix" HARBOUR B
expected="telvix: error 75 at 300 (the mailer log): C:\\FD\\FD.LOG ($drive/FD/FD.LOG) is read-only (it has no write permission); give it write permission (chmod u+w) if it is the mailer's own
telvix: C:\\FD\\LASTCALL.1 and C:\\FD\\OUTBOUND.HIS hold this call; C:\\FD\\FD.LOG does not: running the call again would count it twice there
telvix: once mended, record the rest in this folder, while the transfer log still holds this call's lines, with: TELVIX_DRIVES=$(shell_word "C=$drive") DSZLOG='C:\\FD\\DSZ.LOG' $(shell_word "$telvix") --only log HARBOUR B"
[ "$(cat "$scratch/mapped.err")" = "$expected" ] \
  || fail "with TELVIX_DRIVES: $(cat "$scratch/mapped.err")"

# Every message one line that begins "telvix: ", with no byte a terminal
# would not show (a tab, a control character, an escape) but its line feed.
if grep -v '^telvix: ' "$scratch/all.err"; then fail "a line without its lead"; fi
if LC_ALL=C grep -n $'[\x01-\x09\x0b-\x1f\x7f]' "$scratch/all.err"; then
  fail "a raw control byte on standard error"
fi
long=$(awk 'length > 160' "$scratch/all.err" | wc -l)
[ "$long" -gt 0 ] || fail "no message longer than two rows of 80: the one-line form is not shown"

finish "PASS: standard error is one escaped line a message, in the sysop's names"
