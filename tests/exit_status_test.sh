#!/usr/bin/env bash
# The built program's exit status for every outcome, with its output
# redirected as a script has it: what it prints, where, and that nothing but a
# recorded call changes a file.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"

sums() { folder_sums "$scratch/mailer"; }

# check STATUS CHANGES LAST-LINE [env assignments...] -- ARGUMENTS...: runs
# telvix in the folder; CHANGES is "changed" or "unchanged"; LAST-LINE is the
# last line of standard output, CR LF taken off ("" for none).
check() {
  local want_status=$1 changes=$2 last_line=$3
  shift 3
  local assignments=()
  while [ "$1" != -- ]; do
    assignments+=("$1")
    shift
  done
  shift
  fresh_mailer
  local before status=0
  before=$(sums)
  (cd "$scratch/mailer" && env "${assignments[@]}" "$telvix" "$@" > ../out 2> ../err) || status=$?
  local what="telvix $* (${assignments[*]})"
  [ "$status" = "$want_status" ] || fail "$what: exit status $status, expected $want_status"
  local got
  got=$(tail -n 1 "$scratch/out" | tr -d '\r')
  [ "$got" = "$last_line" ] || fail "$what: last line \"$got\", expected \"$last_line\""
  if [ "$changes" = unchanged ]; then
    [ "$(sums)" = "$before" ] || fail "$what changed a file"
  else
    [ "$(sums)" != "$before" ] || fail "$what changed no file"
  fi
}

check 0 changed "         Log" DSZLOG=DSZ.LOG -- HARBOUR B
check 0 changed "         Log" DSZLOG=DSZ.LOG -- harbour d
check 1 unchanged "Other ERROR % 52  at  0 " -u DSZLOG -- HARBOUR B
check 1 unchanged "NOWHERE.LOG not found" DSZLOG=NOWHERE.LOG -- HARBOUR B
check 2 unchanged "\"AB\" is an incorrect commandline" DSZLOG=DSZ.LOG -- AB
check 2 unchanged "\"HARBOUR X\" is an incorrect commandline" DSZLOG=DSZ.LOG -- HARBOUR X
check 2 unchanged "\"\" is an incorrect commandline" DSZLOG=DSZ.LOG --
check 3 unchanged "Network not found" DSZLOG=DSZ.LOG -- HARBOR B
check 4 unchanged "     No .QWK stats found for FIDOQWK via HUB42" DSZLOG=DSZ.LOG -- FIDOQWK U

# Each stop tells its cause on standard error; a call recorded tells nothing.
check 0 changed "         Log" DSZLOG=DSZ.LOG -- HARBOUR B
[ ! -s "$scratch/err" ] || fail "a call recorded told: $(cat "$scratch/err")"
check 1 unchanged "Other ERROR % 52  at  0 " -u DSZLOG -- HARBOUR B
grep -q '^telvix: error 52 at 0 .*DSZLOG is not set' "$scratch/err" || fail "52: $(cat "$scratch/err")"
check 2 unchanged "\"AB\" is an incorrect commandline" DSZLOG=DSZ.LOG -- AB
grep -q '^telvix: usage: telvix ' "$scratch/err" || fail "AB: $(cat "$scratch/err")"

# A failure once a mailer file holds the call: 5, and standard error says
# which files hold it. The mailer log cannot be written: LASTCALL.1 and
# OUTBOUND.HIS hold the call.
fresh_mailer
chmod a-w "$scratch/mailer/FD.LOG"
status=0
(cd "$scratch/mailer" && DSZLOG=DSZ.LOG "$telvix" HARBOUR B > ../out 2> ../err) || status=$?
chmod u+w "$scratch/mailer/FD.LOG"
[ "$status" = 5 ] || fail "FD.LOG read-only: exit status $status, expected 5"
[ "$(tail -n 1 "$scratch/out" | tr -d '\r')" = "Other ERROR % 75  at  300 " ] \
  || fail "FD.LOG read-only: $(cat "$scratch/out")"
grep -q '^telvix: .*LASTCALL.1 and .*OUTBOUND.HIS hold this call; FD.LOG does not' "$scratch/err" \
  || fail "FD.LOG read-only: standard error: $(cat "$scratch/err")"
cmp -s "$scratch/mailer/FD.LOG" "$source_dir/examples/mailer/FD.LOG" || fail "FD.LOG changed"
# Its last line is the command that records the rest, ready to paste.
[ "$(tail -n 1 "$scratch/err")" = "telvix: once mended, record the rest in this folder, while the transfer log still holds this call's lines, with: DSZLOG=DSZ.LOG $(shell_word "$telvix") --only log HARBOUR B" ] \
  || fail "FD.LOG read-only: the last line of standard error: $(tail -n 1 "$scratch/err")"
# --dry-run foresees it, and offers no command.
fresh_mailer
status=0
printf '1\r\nNOWHERE\\FD.LOG\r\n1\r\nHARBOUR\r\nRelayNode\r\nharb\r\n' > "$scratch/mailer/TELVIX.DAT"
(cd "$scratch/mailer" && DSZLOG=DSZ.LOG "$telvix" --dry-run HARBOUR B > ../out 2> ../err) || status=$?
[ "$status" = 5 ] || fail "--dry-run with a mailer log in no folder: exit status $status, expected 5"
! grep -q 'record the rest' "$scratch/err" || fail "--dry-run offered a command: $(cat "$scratch/err")"

# --only: the files named are updated, no other changes; its statuses are a
# call's.
for files in lastcall history log lastcall,history history,log lastcall,log; do
  fresh_mailer
  before=$(sums)
  status=0
  (cd "$scratch/mailer" && DSZLOG=DSZ.LOG "$telvix" --only "$files" HARBOUR B > ../out 2> ../err) || status=$?
  [ "$status" = 0 ] || fail "--only $files: exit status $status: $(cat "$scratch/err")"
  for file in LASTCALL.1:lastcall OUTBOUND.HIS:history FD.LOG:log; do
    changed=no
    cmp -s "$scratch/mailer/${file%%:*}" "$source_dir/examples/mailer/${file%%:*}" || changed=yes
    want=no
    [[ ",$files," == *",${file##*:},"* ]] && want=yes
    [ "$changed" = "$want" ] || fail "--only $files: ${file%%:*} changed: $changed"
  done
done
check 4 unchanged "     No .QWK stats found for FIDOQWK via HUB42" DSZLOG=DSZ.LOG -- --only log FIDOQWK U
# The log-step line of a left-out log is an empty line.
check 0 unchanged "" DSZLOG=DSZ.LOG -- --dry-run --only history HARBOUR B
# A bad list, an empty one, a word twice, and --only with --check: status 2,
# nothing else happens.
for option in "--only bogus" "--only=" "--only log,log" "--only log --only history" \
  "--only log --check" "--check --only log" "--only"; do
  # shellcheck disable=SC2086
  check 2 unchanged "" DSZLOG=DSZ.LOG -- $option HARBOUR B
  grep -q "^telvix: '--only\|^telvix: '--check' cannot be given with '--only'" "$scratch/err" \
    || fail "$option: $(cat "$scratch/err")"
done

# A count of 0 in TELVIX.DAT.
fresh_mailer
printf '1\r\nFD.LOG\r\n0\r\n' > "$scratch/mailer/TELVIX.DAT"
status=0
(cd "$scratch/mailer" && DSZLOG=DSZ.LOG "$telvix" HARBOUR B > ../out) || status=$?
[ "$status" = 3 ] || fail "a count of 0: exit status $status, expected 3"
grep -q '^"0" is an incorrect Number of .QWK nets' "$scratch/out" || fail "a count of 0: $(cat "$scratch/out")"

# A setting that cannot be read: status 1, the problem on standard error and
# nothing on the screen.
check 1 unchanged "" DSZLOG=DSZ.LOG TELVIX_DRIVES=nonsense -- HARBOUR B
grep -q '^telvix: TELVIX_DRIVES' "$scratch/err" || fail "TELVIX_DRIVES: $(cat "$scratch/err")"

# --check: 0 without a problem, 1 with one; it never changes a file.
check 0 unchanged "no problems, no notes: 6 calls of 2 networks, 4 would record and 2 would find no stats" \
  DSZLOG=DSZ.LOG -- --check
check 0 unchanged "no problems, no notes: 3 calls of 1 network, 3 would record" \
  DSZLOG=DSZ.LOG -- --check harbour
check 1 unchanged "3 problems, no notes: 3 calls of 1 network, 3 would stop" DSZLOG=DSZ.LOG -- --check HAVEN
check 1 unchanged "1 problem, no notes" -u DSZLOG -- --check
grep -qx 'every call would stop with "Other ERROR % 52  at  0 "' "$scratch/out" \
  || fail "--check: $(cat "$scratch/out")"

# Options: a bad one is status 2 with a message on standard error, and nothing
# else happens.
for option in --bogus --HELP "--help HARBOUR" "--version B"; do
  # shellcheck disable=SC2086
  check 2 unchanged "" DSZLOG=DSZ.LOG -- $option
  [ -s "$scratch/err" ] || fail "$option: no message on standard error"
  [ ! -s "$scratch/out" ] || fail "$option: something on standard output"
done
grep -qx "Try 'telvix --help' for more information." "$scratch/err" || fail "no pointer to --help"
# Options stand before the call in any order; a bad one is a bad option
# wherever it stands there, and so is a second choice of what to do.
check 2 unchanged "" DSZLOG=DSZ.LOG -- --check --bogus
grep -qx "telvix: unknown option '--bogus'" "$scratch/err" || fail "--check --bogus: $(cat "$scratch/err")"
check 2 unchanged "" DSZLOG=DSZ.LOG -- --dry-run --check X B
grep -qx "telvix: '--check' cannot be given with '--dry-run'" "$scratch/err" \
  || fail "--dry-run --check: $(cat "$scratch/err")"
check 0 unchanged "         Log" DSZLOG=DSZ.LOG -- --quiet --dry-run HARBOUR B
check 0 unchanged "         Log" DSZLOG=DSZ.LOG -- --dry-run --quiet -- HARBOUR B
# "--" ends the options: what follows is a call as always.
check 3 unchanged "Network not found" DSZLOG=DSZ.LOG -- -- --NET B

# A working directory removed under the run: status 1, and standard error
# says so before anything is shown.
mkdir "$scratch/gone"
status=0
(cd "$scratch/gone" && rmdir "$scratch/gone" \
  && DSZLOG=DSZ.LOG "$telvix" HARBOUR B > "$scratch/out" 2> "$scratch/err") || status=$?
[ "$status" = 1 ] || fail "a removed working directory: exit status $status, expected 1"
grep -qx "telvix: the working directory was removed; change to the mailer folder and run telvix there" \
  "$scratch/err" || fail "a removed working directory: $(cat "$scratch/err")"
[ ! -s "$scratch/out" ] || fail "a removed working directory: something on the screen"

# --help and --version: 0, or 1 with a message when standard output fails.
for option in --help --version; do
  status=0
  "$telvix" "$option" > "$scratch/out" || status=$?
  [ "$status" = 0 ] || fail "$option: exit status $status"
  [ -s "$scratch/out" ] || fail "$option printed nothing"
  status=0
  "$telvix" "$option" > /dev/full 2> "$scratch/err" || status=$?
  [ "$status" = 1 ] || fail "$option > /dev/full: exit status $status, expected 1"
  grep -q "^telvix: cannot write to standard output" "$scratch/err" \
    || fail "$option > /dev/full: $(cat "$scratch/err")"
done

# The run's own screen reports no failure: a call recorded with its screen
# lost is still 0.
fresh_mailer
status=0
(cd "$scratch/mailer" && DSZLOG=DSZ.LOG "$telvix" HARBOUR B > /dev/full) || status=$?
[ "$status" = 0 ] || fail "a recorded call with a full standard output: exit status $status"
[ "$(stat -c %s "$scratch/mailer/OUTBOUND.HIS")" = 306 ] || fail "the call was not recorded"

finish "exit statuses: fine"
