#!/usr/bin/env bash
# Runs telvix in a real 80x25 terminal (a detached tmux session) with the bad
# command line AB and checks what the terminal shows: the banner on row 1, an
# empty row 2, the command-line error on row 3, every other row blank, and the
# cursor on row 4, column 1.
#
# Usage: bash tests/terminal_test.sh <telvix executable> <source dir>
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 <telvix executable> <source dir>" >&2
  exit 2
fi
exe="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
source_dir=$2

banner=$(sed -n '/kBannerText =/{n;s/^ *"\(.*\)";$/\1/p;}' "$source_dir/src/console/messages.cc")
if [[ -z $banner ]]; then
  echo "FAIL: banner text not found in $source_dir/src/console/messages.cc" >&2
  exit 1
fi

socket="telvix-terminal-test-$$"
session=telvix
work=$(mktemp -d)
socket_path=
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  [[ -n $socket_path ]] && rm -f "$socket_path"
  rm -rf "$work"
}
trap cleanup EXIT

# The pane waits for "go" until the window has its final size, runs the
# program, notes its exit status and then stays open (quietly) to be read.
cat >"$work/run.sh" <<RUN
#!/bin/sh
while [ ! -e go ]; do sleep 0.05; done
'$exe' AB
echo \$? > status
exec sleep 60
RUN

unset TMUX
tmux -L "$socket" -f /dev/null new-session -d -s "$session" -x 80 -y 25 -c "$work" \
  "sh '$work/run.sh'"
socket_path=$(tmux -L "$socket" display-message -p '#{socket_path}')
tmux -L "$socket" set-option -t "$session" status off >/dev/null
tmux -L "$socket" resize-window -t "$session" -x 80 -y 25 >/dev/null 2>&1 || true
size=$(tmux -L "$socket" display-message -p -t "$session" '#{pane_width}x#{pane_height}')
if [[ $size != 80x25 ]]; then
  echo "FAIL: the terminal is $size, not 80x25" >&2
  exit 1
fi
touch "$work/go"

for _ in $(seq 200); do
  [[ -s $work/status ]] && break
  sleep 0.05
done
if [[ ! -s $work/status ]]; then
  echo "FAIL: telvix did not finish within 10 seconds" >&2
  exit 1
fi

mapfile -t rows < <(tmux -L "$socket" capture-pane -p -t "$session")
cursor=$(tmux -L "$socket" display-message -p -t "$session" '#{cursor_y},#{cursor_x}')

expected=("$banner" "" "\"AB\" is an incorrect commandline")
failures=0
for row in $(seq 1 25); do
  want=${expected[row - 1]:-}
  got=${rows[row - 1]:-}
  if [[ $got != "$want" ]]; then
    echo "FAIL: row $row is \"$got\", expected \"$want\"" >&2
    failures=$((failures + 1))
  fi
done
if [[ $cursor != 3,0 ]]; then
  echo "FAIL: cursor at row,column (from 0) $cursor, expected 3,0" >&2
  failures=$((failures + 1))
fi
status=$(cat "$work/status")
if [[ $status != 2 ]]; then
  echo "FAIL: exit status $status, expected 2" >&2
  failures=$((failures + 1))
fi

if [[ $failures -ne 0 ]]; then
  echo "--- the terminal showed:" >&2
  printf '%s\n' "${rows[@]}" >&2
  exit 1
fi
echo "PASS: banner, empty line and the command-line error on an 80x25 terminal"
