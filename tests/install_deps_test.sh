#!/usr/bin/env bash
# scripts/install-deps --check: one line that says so, with status 0, when all
# is there (make test has just run the script), and one line naming every missing Debian
# package once, with status 1, on a machine whose PATH holds none of the
# programs it looks for.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
script=$source_dir/scripts/install-deps

status=0
output=$("$script" --check build test 2>&1) || status=$?
[ "$status" -eq 0 ] && [ "$output" = "install-deps: everything for build test is present" ] ||
  fail "with everything there: status $status, said: $output"
# Without --check, nothing to do is done silently.
status=0
output=$("$script" build 2>&1) || status=$?
[ "$status" -eq 0 ] && [ -z "$output" ] || fail "installing with everything there: status $status, said: $output"

# A PATH with bash alone: every package found by a program is missing.
mkdir "$scratch/bin"
ln -s "$(command -v bash)" "$scratch/bin/bash"
status=0
output=$(PATH=$scratch/bin bash "$script" --check build test 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "with nothing on PATH: status $status"
[ "$(wc -l <<< "$output")" -eq 1 ] || fail "with nothing on PATH it said more than one line:"$'\n'"$output"
grep -q "^install-deps: missing Debian packages: " <<< "$output" || fail "with nothing on PATH: $output"
named=$(sed -e 's/^install-deps: missing Debian packages: //' -e 's/ (.*//' <<< "$output" | tr ' ' '\n')
for package in cmake g++ make tmux groff-base mandoc lintian git strace dosbox nasm; do
  [ "$(grep -cxF -- "$package" <<< "$named")" -eq 1 ] || fail "'$package' is not named once in: $output"
done

status=0
"$script" --check nonsense > /dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "an unknown group: status $status"

finish "install-deps: fine"
