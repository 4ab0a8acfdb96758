#!/usr/bin/env bash
# One whole call in a scratch copy of the example mailer folder: what TELVIX
# shows, then what it changed in the mailer's files.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
telvix="$root/$build/telvix"
dump="$root/$build/telvix-dump"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$root"/examples/mailer/* "$scratch"/
cd "$scratch"

echo "Example mailer folder (a scratch copy): $(ls | tr '\n' ' ')"
echo "TELVIX.DAT:"
tr -d '\r' < TELVIX.DAT | sed 's/^/    /'
echo "Transfer log DSZ.LOG (newest line last):"
tr -d '\r' < DSZ.LOG | sed 's/^/    /'
echo

"$dump" LASTCALL.1 > lastcall.before
"$dump" OUTBOUND.HIS > history.before
log_lines=$(wc -l < FD.LOG)

echo "\$ DSZLOG=DSZ.LOG telvix HARBOUR B"
status=0
DSZLOG=DSZ.LOG "$telvix" HARBOUR B > screen.txt || status=$?
tr -d '\r' < screen.txt | sed 's/^/    | /'
echo "exit status $status"
echo

echo "== LASTCALL.1, record 1: before -> after"
"$dump" LASTCALL.1 > lastcall.after
diff --side-by-side --width=150 lastcall.before lastcall.after || true
echo
echo "== OUTBOUND.HIS: the new entry is the last line"
"$dump" OUTBOUND.HIS
echo
echo "== FD.LOG: the lines appended"
tail -n +$((log_lines + 1)) FD.LOG | tr -d '\r' | sed 's/^/    /'
rm -f lastcall.before lastcall.after history.before screen.txt
exit "$status"
