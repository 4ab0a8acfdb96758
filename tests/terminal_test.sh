#!/usr/bin/env bash
# Runs telvix in real 80x25 terminals (detached tmux sessions, one per case)
# and checks what each terminal shows, where the cursor ends and the exit
# status: one case for every status. On a terminal whose TERM is unset, empty
# or "dumb" telvix must send exactly the bytes it writes to a file, without a
# single escape sequence. With standard error on the terminal too, what it
# tells (the cause of a failure, notes on a call, the ids a root run took)
# stands after the screen, each message broken at blanks into rows of 80.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"

banner=$(sed -n '/kBannerText =/{n;s/^ *"\(.*\)";$/\1/p;}' "$source_dir/src/console/messages.cc")
[[ -n $banner ]] || fatal "banner text not found in $source_dir/src/console/messages.cc"

socket="telvix-terminal-test-$$"
socket_path=
stop_terminals() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  [[ -z $socket_path ]] || rm -f "$socket_path"
}
at_exit stop_terminals
unset TMUX

# start_case NAME TERM-SETTING COMMAND...: a copy of the example mailer folder
# and a session whose pane waits for "go" (once the window has its size and
# its output is being recorded), runs the command there with TERM as given
# ("-" for unset), notes its exit status and stays open to be read. What it
# tells on standard error goes to the file stderr, so that the terminal shows
# the screen alone; unless `errors_shown` is 1, when it goes to the terminal
# too, as the terminal's own output processing has it, and the same call runs
# once more beforehand with standard error redirected (into NAME.redirected,
# in a folder of its own), to compare with. `prepare`, when set, is run in
# the case's folder first.
cases=()
errors_shown=0
prepare=
start_case() {
  local name=$1 term=$2
  shift 2
  local work="$scratch/$name"
  fresh_mailer "$work"
  [[ -z $prepare ]] || (cd "$work" && eval "$prepare")
  if [[ $errors_shown == 1 ]]; then
    local apart="$scratch/$name.folder"
    fresh_mailer "$apart"
    [[ -z $prepare ]] || (cd "$apart" && eval "$prepare")
    (cd "$apart" && "$@" > /dev/null 2> "$scratch/$name.redirected") || true
  fi
  {
    echo '#!/bin/sh'
    echo 'while [ ! -e go ]; do sleep 0.05; done'
    # No output processing: the terminal gets the program's bytes unchanged.
    [[ $errors_shown == 1 ]] || echo 'stty -opost'
    if [[ $term == - ]]; then echo 'unset TERM'; else printf 'export TERM=%q\n' "$term"; fi
    printf '%q ' "$@"
    if [[ $errors_shown == 1 ]]; then echo; else echo '2> stderr'; fi
    echo 'echo $? > status'
    echo 'exec sleep 60'
  } > "$work/run.sh"
  if [[ ${#cases[@]} -eq 0 ]]; then
    tmux -L "$socket" -f /dev/null new-session -d -s "$name" -x 80 -y 25 -c "$work" \
      "sh '$work/run.sh'"
    socket_path=$(tmux -L "$socket" display-message -p '#{socket_path}')
  else
    tmux -L "$socket" new-session -d -s "$name" -x 80 -y 25 -c "$work" "sh '$work/run.sh'"
  fi
  tmux -L "$socket" set-option -t "$name" status off > /dev/null
  tmux -L "$socket" resize-window -t "$name" -x 80 -y 25 > /dev/null 2>&1 || true
  local size
  size=$(tmux -L "$socket" display-message -p -t "$name" '#{pane_width}x#{pane_height}')
  [[ $size == 80x25 ]] || fatal "the terminal of $name is $size, not 80x25"
  tmux -L "$socket" pipe-pane -t "$name" -o "cat > '$work/bytes'"
  touch "$work/go"
  cases+=("$name")
}

# check_screen NAME STATUS CURSOR ROW...: the exit status, the cursor (row,
# column from 0) and rows 1 to 25 (those not given must be blank).
check_screen() {
  local name=$1 want_status=$2 want_cursor=$3
  shift 3
  local expected=("$@") rows cursor status row want got
  mapfile -t rows < <(tmux -L "$socket" capture-pane -p -t "$name")
  cursor=$(tmux -L "$socket" display-message -p -t "$name" '#{cursor_y},#{cursor_x}')
  status=$(cat "$scratch/$name/status")
  local before=$failed
  for row in $(seq 1 25); do
    want=${expected[row - 1]:-}
    got=${rows[row - 1]:-}
    [[ $got == "$want" ]] || fail "$name: row $row is \"$got\", expected \"$want\""
  done
  [[ $cursor == "$want_cursor" ]] || fail "$name: cursor at $cursor (from 0), expected $want_cursor"
  [[ $status == "$want_status" ]] || fail "$name: exit status $status, expected $want_status"
  if [[ $failed != "$before" ]]; then
    echo "--- the terminal of $name showed:"
    printf '%s\n' "${rows[@]}"
  fi
}

# One case for each exit status, on a drawn screen.
start_case bad-command-line tmux "$telvix" AB
start_case recorded tmux env DSZLOG=DSZ.LOG "$telvix" HARBOUR B
start_case failure tmux env -u DSZLOG "$telvix" HARBOUR B
start_case no-network tmux env DSZLOG=DSZ.LOG "$telvix" ELSEWHERE B
start_case no-stats tmux env DSZLOG=DSZ.LOG "$telvix" FIDOQWK U
# A call of some files: the rows of the steps left out stay blank.
start_case only-log tmux env DSZLOG=DSZ.LOG "$telvix" --only log HARBOUR B
start_case only-lastcall tmux env DSZLOG=DSZ.LOG "$telvix" --only lastcall HARBOUR B
# Plain terminals.
start_case term-dumb dumb env DSZLOG=DSZ.LOG "$telvix" HARBOUR B
start_case term-empty "" env DSZLOG=DSZ.LOG "$telvix" HARBOUR B
start_case term-unset - env DSZLOG=DSZ.LOG "$telvix" HARBOUR B
# What is told, on the terminal: a failure's cause, notes on a first call,
# and the ids a root run took in a folder of another user's.
errors_shown=1
start_case failure-told tmux env -u DSZLOG "$telvix" HARBOUR B
prepare='rm LASTCALL.1 OUTBOUND.HIS FD.LOG'
start_case notes-told tmux env DSZLOG=DSZ.LOG "$telvix" HARBOUR B
prepare=
root_run=0
owner=tvt$$
if [[ $(id -u) == 0 ]] && command -v useradd > /dev/null && ! getent passwd "$owner" > /dev/null \
  && ! getent group "$owner" > /dev/null; then
  at_exit "userdel $owner 2> /dev/null; groupdel $owner 2> /dev/null"
  useradd -M -U -d /nonexistent -s /usr/sbin/nologin "$owner"
  chmod 755 "$scratch"
  prepare="chown -R $owner:$owner ."
  start_case root-told tmux env DSZLOG=DSZ.LOG "$telvix" HARBOUR B
  prepare=
  root_run=1
fi
errors_shown=0

for name in "${cases[@]}"; do
  for _ in $(seq 200); do
    [[ -s $scratch/$name/status ]] && break
    sleep 0.05
  done
  [[ -s $scratch/$name/status ]] || fatal "telvix did not finish within 10 seconds in $name"
done

check_screen bad-command-line 2 3,0 "$banner" "" "\"AB\" is an incorrect commandline"
check_screen recorded 0 13,0 "$banner" "" "" "" \
  "Adding call to HARBOUR via RELAYNODE" "" \
  "Adding 48213 bytes to outbound stats, for a total of 198213 bytes today." "" \
  "Adding 1843 bytes to  inbound stats for a total of 10843 bytes today." "" \
  "Updating" "         OutBound history file" "         Log"
# The report's trailing blank does not show on a terminal.
check_screen failure 1 1,0 "Other ERROR % 52  at  0"
check_screen no-network 3 2,0 "$banner" "Network not found"
check_screen no-stats 4 5,0 "$banner" "" "" "" "     No .QWK stats found for FIDOQWK via HUB42"
check_screen only-log 0 13,0 "$banner" "" "" "" "" "" "" "" "" "" "" "" "         Log"
check_screen only-lastcall 0 13,0 "$banner" "" "" "" \
  "Adding call to HARBOUR via RELAYNODE" "" \
  "Adding 48213 bytes to outbound stats, for a total of 198213 bytes today." "" \
  "Adding 1843 bytes to  inbound stats for a total of 10843 bytes today."

# Each stop's cause on standard error; nothing for a call recorded.
told() {
  local name=$1 want=$2
  grep -q -- "^telvix: $want" "$scratch/$name/stderr" \
    || fail "$name: standard error \"$(cat "$scratch/$name/stderr")\", expected a line \"telvix: $want...\""
}
told bad-command-line "usage: telvix"
told failure "error 52 .*DSZLOG is not set"
told no-network 'no network "ELSEWHERE" in TELVIX.DAT'
told no-stats "the transfer log .* names no HUB42.REP"
[[ ! -s $scratch/recorded/stderr ]] || fail "recorded: standard error \"$(cat "$scratch/recorded/stderr")\""

# told_rows NAME FIRST-ROW: the messages the terminal of NAME shows from row
# FIRST-ROW on must be those of the same call redirected (in the file
# NAME.redirected), each broken only at blanks: every row begins "telvix: ",
# a message's later rows "telvix:   ", and joined with single blanks they give
# its one line back.
told_rows() {
  local name=$1 first=$2 rows row joined=() before=$failed
  mapfile -t rows < <(tmux -L "$socket" capture-pane -p -t "$name")
  for row in "${rows[@]:first-1}"; do
    [[ -n $row ]] || continue
    if [[ $row == "telvix:   "* && ${#joined[@]} -gt 0 ]]; then
      joined[-1]+=" ${row#telvix:   }"
    elif [[ $row == "telvix: "* ]]; then
      joined+=("$row")
    else
      fail "$name: a row of what is told without its lead: \"$row\""
    fi
  done
  [[ ${#joined[@]} -gt 0 ]] || fail "$name: nothing told on the terminal"
  [[ "$(printf '%s\n' "${joined[@]}")" == "$(cat "$scratch/$name.redirected")" ]] \
    || fail "$name: the rows do not give back the lines told redirected"
  if [[ $failed != "$before" ]]; then
    echo "--- the terminal of $name showed:"
    printf '%s\n' "${rows[@]}"
    echo "--- redirected, it told:"
    cat "$scratch/$name.redirected"
  fi
}

check_screen failure-told 1 6,0 "Other ERROR % 52  at  0" \
  "telvix: error 52 at 0 (TELVIX.DAT and the transfer log): DSZLOG is not set, or" \
  "telvix:   empty; export it, naming the transfer log, in the script that runs" \
  "telvix:   TELVIX: export DSZLOG='C:\\FD\\DSZ.LOG'" \
  "telvix: the transfer program under DOS needs its own setting, in the batch file" \
  "telvix:   that runs it: SET DSZLOG=C:\\FD\\DSZ.LOG"
told_rows failure-told 2
told_rows notes-told 14
[[ $(tmux -L "$socket" capture-pane -p -t notes-told | sed -n 13p) == "         Log" ]] \
  || fail "notes-told: the screen's last line is not above the notes"
if [[ $root_run == 1 ]]; then
  grep -q '^telvix: running as the owner of the mailer folder: user ' "$scratch/root-told.redirected" \
    || fail "root-told: no identity line: $(cat "$scratch/root-told.redirected")"
  told_rows root-told 14
else
  echo "SKIP: a root run on a terminal needs root and useradd"
fi

# The same call redirected to a file, for the plain terminals' bytes.
fresh_mailer "$scratch/file"
(cd "$scratch/file" && DSZLOG=DSZ.LOG "$telvix" HARBOUR B > "$scratch/redirected") || true
for name in term-dumb term-empty term-unset; do
  status=$(cat "$scratch/$name/status")
  [[ $status == 0 ]] || fail "$name: exit status $status, expected 0"
  # The recording catches up with the pane a little after the program ends.
  for _ in $(seq 100); do
    cmp -s "$scratch/redirected" "$scratch/$name/bytes" && break
    sleep 0.05
  done
  if ! cmp -s "$scratch/redirected" "$scratch/$name/bytes"; then
    fail "$name: the terminal got other bytes than a file does"
    echo "--- to a file:"
    od -c "$scratch/redirected" | head -20
    echo "--- to the terminal:"
    od -c "$scratch/$name/bytes" | head -20
  fi
  if grep -q $'\e' "$scratch/$name/bytes"; then fail "$name: an escape sequence was sent"; fi
done

finish "PASS: every exit status on an 80x25 terminal; plain terminals get the redirected form; what is told stands after the screen, broken at blanks"
