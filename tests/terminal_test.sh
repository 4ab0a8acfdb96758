#!/usr/bin/env bash
# Runs telvix in real 80x25 terminals (detached tmux sessions, one per case)
# and checks what each terminal shows, where the cursor ends and the exit
# status: one case for every status. On a terminal whose TERM is unset, empty
# or "dumb" telvix must send exactly the bytes it writes to a file, without a
# single escape sequence.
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
# the screen alone.
cases=()
start_case() {
  local name=$1 term=$2
  shift 2
  local work="$scratch/$name"
  fresh_mailer "$work"
  {
    echo '#!/bin/sh'
    echo 'while [ ! -e go ]; do sleep 0.05; done'
    # No output processing: the terminal gets the program's bytes unchanged.
    echo 'stty -opost'
    if [[ $term == - ]]; then echo 'unset TERM'; else printf 'export TERM=%q\n' "$term"; fi
    printf '%q ' "$@"
    echo '2> stderr'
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
# Plain terminals.
start_case term-dumb dumb env DSZLOG=DSZ.LOG "$telvix" HARBOUR B
start_case term-empty "" env DSZLOG=DSZ.LOG "$telvix" HARBOUR B
start_case term-unset - env DSZLOG=DSZ.LOG "$telvix" HARBOUR B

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

finish "PASS: every exit status on an 80x25 terminal; plain terminals get the redirected form"
