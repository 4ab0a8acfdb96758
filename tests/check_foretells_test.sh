#!/usr/bin/env bash
# telvix --check HARBOUR against the real calls HARBOUR D, U and B, in real
# folders, each with one mistake: for each call, the check says how it ends
# ("would record", "would find no stats", or "would stop with" the report the
# call's screen ends with), and the call ends so; a call that would fail makes
# the check's status 1. The check changes no file; the whole table of 5,461
# networks against a log of 16,383 lines is checked too.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"

folder=$scratch/mailer
sums() { folder_sums "$folder"; }

# What the check says of "HARBOUR <letter>": the words after "HARBOUR X: ".
foretold() {
  grep "^HARBOUR $1: " "$scratch/check.out" | sed "s/^HARBOUR $1: //" | tr -d '\r'
}

# compare WHAT: the check, then each real call in the folder as it stands
# now, put back as it was after each.
compare() {
  local what=$1 check_status=0
  local before
  before=$(sums)
  (cd "$folder" && DSZLOG=DSZ.LOG "$telvix" --check HARBOUR > "$scratch/check.out" 2>&1) \
    || check_status=$?
  [ "$(sums)" = "$before" ] || fail "$what: the check changed a file"
  local failing=0 no_stats=0 letter
  rm -rf "$scratch/saved"
  cp -a "$folder" "$scratch/saved"
  for letter in D U B; do
    local status=0
    (cd "$folder" && DSZLOG=DSZ.LOG "$telvix" HARBOUR "$letter" > "$scratch/call.out" \
      2> "$scratch/call.err") || status=$?
    rm -rf "$folder"
    cp -a "$scratch/saved" "$folder"
    local words last
    words=$(foretold "$letter")
    last=$(tr -d '\r' < "$scratch/call.out" | tail -n 1)
    case $status in
      0) [ "$words" = "${words#would record }" ] && fail "$what, $letter: recorded, the check said: $words" ;;
      4)
        no_stats=$((no_stats + 1))
        [ "$words" = "would find no stats" ] || fail "$what, $letter: no stats, the check said: $words"
        ;;
      *)
        failing=1
        [ "$words" = "would stop with \"$last\"" ] \
          || fail "$what, $letter: status $status, \"$last\"; the check said: $words"
        ;;
    esac
    # The call's cause, the first line it told, is the check's for that call.
    local cause
    cause=$(head -n 1 "$scratch/call.err" | sed 's/^telvix: //')
    if [ "$status" != 0 ] && ! grep -qxF "  $cause" "$scratch/check.out"; then
      fail "$what, $letter: the call's cause \"$cause\" is not in the check's report"
    fi
  done
  # A call that would fail is a problem, and so is no stats in every Direction.
  local want=$failing
  [ "$no_stats" = 3 ] && want=1
  [ "$check_status" = "$want" ] || fail "$what: the check's status $check_status, expected $want"
}

fresh_mailer
compare "the example folder"

fresh_mailer
head -c 3342234 /dev/zero > "$folder/OUTBOUND.HIS"
compare "an OUTBOUND.HIS of 3,342,234 bytes"

fresh_mailer
for _ in $(seq 16381); do printf 'R  1 1 bps 1 cps   0 errors     0  1024 C:\\X 1\r\n'; done >> "$folder/DSZ.LOG"
compare "a transfer log of 16,384 lines"

fresh_mailer
head -c 40000 /dev/zero | tr '\0' x >> "$folder/DSZ.LOG"
compare "a last log line of 40,000 bytes"

fresh_mailer
printf '\xc0\xf2\xff\x7f' | dd of="$folder/LASTCALL.1" bs=1 seek=216 conv=notrunc status=none
compare "a received total of 2,147,480,000"

fresh_mailer
printf 'Z  1 19200 bps 1 cps   0 errors     0  1024 C:\\PKT\\OTHER.QWK 1\r\n' > "$folder/DSZ.LOG"
compare "a log that names none of the packets"

fresh_mailer
printf '1\r\nLOGS\\FD.LOG\r\n1\r\nHARBOUR\r\nRelayNode\r\nharb\r\n' > "$folder/TELVIX.DAT"
compare "a mailer log in a folder that does not exist"

fresh_mailer
chmod a-w "$folder/LASTCALL.1"
compare "a read-only LASTCALL"
chmod u+w "$folder/LASTCALL.1"

# A folder this user may not write into, without its mailer log: as a user
# other than root, whom the folder's permissions stop.
if [ "$(id -u)" = 0 ] && id nobody > /dev/null 2>&1 && command -v setpriv > /dev/null; then
  fresh_mailer
  rm "$folder/FD.LOG"
  chmod a+rwx "$scratch"
  chmod a+rw "$folder"/*
  chmod 0555 "$folder"
  as_root=$telvix
  telvix=$scratch/as-nobody
  printf '#!/bin/sh\nexec setpriv --reuid=nobody --regid=%s --clear-groups %s "$@"\n' \
    "$(id -g nobody)" "$as_root" > "$telvix"
  chmod a+rx "$telvix"
  compare "a folder this user may not write into, without its mailer log"
  telvix=$as_root
  chmod 0755 "$folder"
fi

# The whole table: 5,461 networks, each named by the log, 16,383 calls.
fresh_mailer
python3 - "$folder" << 'EOF'
import sys
folder = sys.argv[1]
n = 5461
lines = ["1", "FD.LOG", str(n)]
for i in range(n):
    lines += ["NET%04d" % i, "VIA%04d" % i, "P%04d" % i]
open(folder + "/TELVIX.DAT", "wb").write(("\r\n".join(lines) + "\r\n").encode())
log = []
for k in range(16383):
    name = "P%04d.%s" % (k % n, "QWK" if (k // n) % 2 == 0 else "REP")
    log.append("Z  %d 19200 bps 1750 cps   0 errors     0  1024 C:\\PKT\\%s %d" % (1000 + k, name, k))
open(folder + "/DSZ.LOG", "wb").write(("\r\n".join(log) + "\r\n").encode())
EOF
before=$(sums)
status=0
(cd "$folder" && DSZLOG=DSZ.LOG "$telvix" --check > "$scratch/check.out" 2>&1) || status=$?
[ "$(sums)" = "$before" ] || fail "the whole table: the check changed a file"
[ "$status" = 0 ] || fail "the whole table: status $status"
grep -q ': 16383 calls of 5461 networks, 16383 would record$' "$scratch/check.out" \
  || fail "the whole table: $(tail -n 1 "$scratch/check.out")"

finish "check_foretells_test: the check foretells each call"
